/*
 * Frees solver chains, maps chain rows and state indices both ways, and turns start coordinates
 * into a row. RowStates either lists each row's state or keeps one bit per state, counting set
 * bits to find rows; startRow folds coordinates into an index and asks it for the row.
 */
#include "core/BuiltChain.h"

#include <algorithm>

#include "core/Transient.h"

namespace chainwell {

void ReleaseChain::operator()(MATRIX* m) const
{
    // The arrays go first, while m is still valid; then the MATRIX itself.
    free_matrix(m);
    delete m;
}

int32_t RowStates::state(int32_t row) const
{
    if (row < 0)
        return -1;
    if (hasRow.empty())
        return size_t(row) < states.size() ? states[size_t(row)] : -1;
    // Each set bit uses up one row; with bits {1,0,1,1}, row 2 reaches 0 at s = 3.
    for (size_t s = 0; s < hasRow.size(); ++s)
        if (hasRow[s] && row-- == 0)
            return int32_t(s);
    return -1;
}

int32_t RowStates::row(int64_t index) const
{
    if (index < 0)
        return 0;
    if (hasRow.empty()) {
        const auto found = std::find(states.begin(), states.end(), index);
        // Rows count from 1, so 0 can mean no row.
        return found == states.end() ? 0 : int32_t(found - states.begin()) + 1;
    }
    if (size_t(index) >= hasRow.size() || !hasRow[size_t(index)])
        return 0;
    // The set bits before `index`, plus one.
    return int32_t(std::count(hasRow.begin(), hasRow.begin() + index, true)) + 1;
}

namespace {

// "1 coordinate", "2 coordinates".
std::string counted(std::size_t n, const std::string& noun)
{
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

}  // namespace

std::string BuiltChain::startRow(const std::vector<int>& from, int32_t& row) const
{
    if (from.size() != dims.size())
        return "The start state " + coordinatesText(from) + " has " + counted(from.size(), "coordinate") +
               "; the model has " + counted(dims.size(), "dimension") + " [" + coordinatesText(dims) + "]";
    int64_t index = 0;
    // The first coordinate varies fastest: dims [3,4], from [2,1] gives 1*3+2 = 5.
    for (std::size_t d = dims.size(); d-- > 0;) {
        if (from[d] < 0 || from[d] >= dims[d])
            return "The start state " + coordinatesText(from) + " lies outside the model's states [" +
                   coordinatesText(dims) + "]";
        index = index * dims[d] + from[d];
    }
    row = rowStates.row(index);
    if (row == 0)
        return "The start state " + coordinatesText(from) + " has no transitions: it is not in the chain";
    return "";
}

}  // namespace chainwell
