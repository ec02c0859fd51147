/*
 * Builds the texts and values that the diagnostics records show: a grouping warning's message, the
 * coordinates of a state index, and the counter ranges of a repeated syntax error, which meet
 * widens pass by pass and repeatText prints.
 */
#include "run/Diagnostics.h"

#include <algorithm>

std::string GroupingWarning::message() const
{
    return "'" + written + "' is read as " + readAs + "; write " + leftGrouped + " if that is meant";
}

std::vector<int> state_coordinates(int64_t index, const std::vector<int>& dims)
{
    std::vector<int> c;
    c.reserve(dims.size());
    // Each coordinate is the remainder by its size and the index is then divided by that size,
    // e.g. index 7 with dims {4, 2} gives 7 % 4 = 3, then 1 % 2 = 1, so {3, 1}.
    for (const int size : dims) {
        c.push_back(static_cast<int>(index % size));
        index /= size;
    }
    return c;
}

void RepeatedSyntaxError::meet(const std::vector<std::pair<std::string, long long>>& values)
{
    // The first meeting makes each counter a range of one value; count grows on every call.
    if (count++ == 0) {
        for (const auto& value : values)
            counters.push_back(CounterRange{value.first, value.second, value.second});
        return;
    }
    std::size_t kept = 0;
    for (const CounterRange& range : counters) {
        // Ranges are matched by position and name; the first counter that is missing or named
        // differently ends the match, and resize drops it with all that follow it.
        if (kept >= values.size() || values[kept].first != range.name)
            break;
        CounterRange& widened = counters[kept];
        widened.low = std::min(widened.low, values[kept].second);
        widened.high = std::max(widened.high, values[kept].second);
        ++kept;
    }
    counters.resize(kept);
}

std::string RepeatedSyntaxError::repeatText() const
{
    // With count 10 and i met from 0 to 9 this gives "x10, i = 0..9"; with count 1 the text starts
    // with the first counter.
    std::string text = count > 1 ? "x" + std::to_string(count) : "";
    for (const CounterRange& range : counters) {
        text += text.empty() ? "" : ", ";
        text += range.name + " = " + std::to_string(range.low);
        if (range.high != range.low)
            text += ".." + std::to_string(range.high);
    }
    return text;
}
