// ChainWalk: the counters' ranges, the reads that name the combination's state, and the
// combinations of the chain's states in the counters' order.
#include "ecta/select/ChainWalk.h"

#include <algorithm>
#include <cmath>
#include <limits>

ChainWalk::ChainWalk(std::vector<std::string> names, const int* visiting) : visiting(visiting)
{
    counters.resize(names.size());
    for (std::size_t m = 0; m < names.size(); ++m)
        counters[m].name = std::move(names[m]);
}

void ChainWalk::setRange(std::size_t m, int start, int stop)
{
    counters[m].start = start;
    counters[m].stop = stop;
    counters[m].ranged = true;
    // Every counter before m has a stride that includes m's length, so all strides are recomputed
    // whenever any range is set.
    computeStrides();
}

void ChainWalk::computeStrides()
{
    std::uint64_t stride = 1;
    // Walks from the last counter to the first, so the last varies fastest with stride 1, as the
    // innermost loop; an unranged counter adds no factor. Ranges 0..2 then 5..8 give strides 4 and
    // 1.
    for (std::size_t m = counters.size(); m-- > 0;) {
        counters[m].stride = stride;
        if (counters[m].ranged)
            stride *= static_cast<std::uint64_t>(static_cast<std::int64_t>(counters[m].stop) - counters[m].start + 1);
    }
}

double ChainWalk::counterBound(const std::string& name) const
{
    for (const Counter& counter : counters) {
        if (counter.name != name)
            continue;
        if (!counter.ranged)
            return std::numeric_limits<double>::infinity();
        // The larger magnitude of the two ends: a range -5..3 gives 5.
        return std::max(std::fabs(static_cast<double>(counter.start)), std::fabs(static_cast<double>(counter.stop)));
    }
    return -1;
}

bool ChainWalk::namesState(const Model& model, const std::vector<std::string>& indexNames)
{
    const std::vector<int>& dims = model.getDims();
    // A read must index every dimension, each with exactly one counter.
    if (indexNames.size() != counters.size() || dims.size() != counters.size())
        return false;
    std::vector<std::size_t> order(dims.size());
    std::vector<bool> taken(counters.size());
    for (std::size_t k = 0; k < dims.size(); ++k) {
        std::size_t m = 0;
        while (m < counters.size() && counters[m].name != indexNames[k])
            ++m;
        // Rejects a name that is no counter, a counter used twice, an unranged counter, or a range
        // reaching outside 0..dims[k]-1.
        if (m == counters.size() || taken[m] || !counters[m].ranged || counters[m].start < 0 ||
            counters[m].stop >= dims[k])
            return false;
        taken[m] = true;
        order[k] = m;
    }
    // Once a read has been accepted, later ones must use the same model and the same counter for
    // each dimension, so that one iteration number always stands for one state.
    if (chainModel)
        return chainModel == &model && counterOfDimension == order;
    chainModel = &model;
    counterOfDimension = std::move(order);
    return true;
}

std::uint64_t ChainWalk::combinations() const
{
    if (counters.empty())
        return 0;
    const Counter& first = counters.front();
    return first.stride * (static_cast<std::uint64_t>(first.stop - first.start) + 1);
}

std::vector<ChainWalk::Visit> ChainWalk::chainVisits() const
{
    std::vector<Visit> iterations;
    if (!chainModel)
        return iterations;
    const int states = chainModel->getCount();
    iterations.reserve(static_cast<std::size_t>(states));
    std::vector<int> coords;
    for (int position = 0; position < states; ++position) {
        // Positions for which coordsFoundAt gives false are skipped.
        if (!chainModel->coordsFoundAt(position, coords))
            continue;
        std::uint64_t iteration = 0;
        bool inside = true;
        // The iteration number is the sum over dimensions of (coordinate - start) * stride of that
        // dimension's counter; with starts 0 and 5, strides 4 and 1, coordinates (2, 6) give 2*4 +
        // 1*1 = 9. A coordinate outside its counter's range drops the state.
        for (std::size_t k = 0; k < coords.size() && inside; ++k) {
            const Counter& counter = counters[counterOfDimension[k]];
            inside = coords[k] >= counter.start && coords[k] <= counter.stop;
            iteration += static_cast<std::uint64_t>(coords[k] - counter.start) * counter.stride;
        }
        if (inside)
            iterations.push_back(Visit{iteration, position});
    }
    const auto earlier = [](const Visit& a, const Visit& b) { return a.iteration < b.iteration; };
    // The model's positions often come in iteration order already, so the sort is skipped then.
    if (!std::is_sorted(iterations.begin(), iterations.end(), earlier))
        std::sort(iterations.begin(), iterations.end(), earlier);
    return iterations;
}

int ChainWalk::valueAt(std::uint64_t iteration, std::size_t m) const
{
    const Counter& counter = counters[m];
    const std::uint64_t length = static_cast<std::uint64_t>(counter.stop - counter.start) + 1;
    // Undoes the sum in chainVisits: iteration 9 gives (9/4)%3 = 2 for a counter of stride 4 over
    // 0..2, and 5 + 9%4 = 6 for one of stride 1 over 5..8.
    return counter.start + static_cast<int>((iteration / counter.stride) % length);
}
