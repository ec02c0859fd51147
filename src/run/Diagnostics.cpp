#include "run/Diagnostics.h"

std::string GroupingWarning::message() const
{
    return "'" + written + "' is read as " + readAs + "; write " + leftGrouped + " if that is meant";
}

std::vector<int> state_coordinates(int64_t index, const std::vector<int>& dims)
{
    std::vector<int> c;
    c.reserve(dims.size());
    for (const int size : dims) {
        c.push_back(static_cast<int>(index % size));
        index /= size;
    }
    return c;
}
