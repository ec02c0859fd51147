#include "solver/method_choice.h"

#include <algorithm>
#include <cmath>

#include "solver/aggregation.h"

namespace {

// The neighbourhoods stop growing at this many states: enough for a radius of a few
// dozen on a grid of three dimensions, a few milliseconds whatever the chain's size.
constexpr int64_t kBallStates = 20000;
// Growth from which a chain counts as having two or more dimensions, and three or more.
constexpr double kSeveralDimensions = 1.5;
constexpr double kManyDimensions = 2.5;
// Growth up to which a chain is a path, a cycle or a ladder at every scale. (A strip, a
// grid far longer than wide, grows as a square up to its width and as a path beyond: its
// measure lies between the two, and its LU fills with the width.)
constexpr double kOneDimension = 1.15;

double outflow(const MATRIX& m, int64_t c)
{
    return std::fabs(m.diagonalEntry(c));
}

// The exponent d of |ball(r)| ~ r^d for the states reached from `start` in at most r
// transitions (strong ones only when asked), between the half and the whole of the first
// radius whose ball holds kBallStates states, or of the whole ball when it is smaller
// (whose edges then slow the growth). 1 for a path or a cycle, about 2 from the corner of
// a square grid.
double neighbourhoodGrowth(const MATRIX& m, int32_t start, bool strongOnly)
{
    std::vector<int32_t> seen{start}, frontier{start}, next;
    std::vector<bool> visited(static_cast<size_t>(m.order), false);
    visited[start] = true;
    std::vector<int64_t> ball{1};
    while (!frontier.empty() && static_cast<int64_t>(seen.size()) < kBallStates) {
        next.clear();
        for (int32_t c : frontier) {
            const double least = strongOnly ? kWeakCoupling * outflow(m, c) : 0;
            for (int64_t p = m.colStart[c]; p < m.colStart[c + 1]; ++p) {
                const int32_t to = m.rowIndex[p];
                if (to != c && m.rate(p) > 0 && m.rate(p) >= least && !visited[to]) {
                    visited[to] = true;
                    next.push_back(to);
                }
            }
        }
        if (next.empty())
            break;
        seen.insert(seen.end(), next.begin(), next.end());
        ball.push_back(static_cast<int64_t>(seen.size()));
        frontier.swap(next);
    }
    const int64_t radius = static_cast<int64_t>(ball.size()) - 1;
    if (radius < 2)
        return radius == 0 ? 0 : 1;
    const int64_t half = radius / 2;
    const double growth = std::log(static_cast<double>(ball[radius]) / static_cast<double>(ball[half])) /
                          std::log(static_cast<double>(radius + 1) / static_cast<double>(half + 1));
    if (static_cast<int64_t>(seen.size()) >= kBallStates)
        return growth;
    // The whole class within the ball: its growth slows at the edges (a hypercube of a few
    // thousand states is crossed in a dozen steps), while its size against its radius
    // still tells the dimensions.
    return std::max(growth, std::log(static_cast<double>(ball[radius])) / std::log(static_cast<double>(radius + 1)));
}

bool severalDimensionBlocks(const ChainFeatures& f)
{
    return f.weakBlocks >= 2 && f.blockDimensions >= kSeveralDimensions;
}

bool narrowBand(const ChainFeatures& f)
{
    return f.band > 0 && f.band <= kMaxGthBand;
}

// Whether the LU in the default ordering goes before the iteration, unless the estimate
// rises beyond a double above the fixed state: a small chain of fewer than three
// dimensions (its LU is as fast as the iteration whenever its analysis finds it
// affordable; in three and more the LU fills as n^(4/3) and beyond, and the analysis that
// says so takes a third of the iteration's time), or a path, a cycle or a ladder with a
// wide band, whose LU has linear fill at any size while the iteration's ILU(0) in the
// chain's order may be far from it (a cycle stepping 10,007 states at a time: 1,100
// iterations without converging). Within a narrow band the ILU(0) is the LU already.
bool luBeforeIteration(const ChainFeatures& f)
{
    const bool large = f.rows - 1 >= kIterativeFirstRows;
    return (!large && f.dimensions < kManyDimensions) || (f.dimensions <= kOneDimension && !narrowBand(f));
}

}  // namespace

std::vector<MethodStep> method_order(const ChainFeatures& f)
{
    using S = MethodStep;
    std::vector<MethodStep> order;
    if (narrowBand(f))
        order.push_back(S::BandedGth);
    const bool large = f.rows - 1 >= kIterativeFirstRows;
    std::vector<MethodStep> rest;
    if (severalDimensionBlocks(f)) {
        // Blocks left only rarely, each of two or more dimensions: the ILU(0) is far from
        // exact within a block, and the iteration settles the blocks' masses last if at
        // all (the aggregation after it needs each block's distribution right first). The
        // LU first: in the default ordering while the chain is small, otherwise in a
        // nested-dissection ordering, without the default ordering's fill analysis, whose
        // answer on a chain of several dimensions and this size is known (too large).
        rest = large ? std::vector<MethodStep>{S::NestedDissection, S::Iteration}
                     : std::vector<MethodStep>{S::SparseLu, S::NestedDissection, S::Iteration};
    } else if (f.decades >= kDoubleRangeDecades) {
        // Against the fixed state the others overflow a double: the iteration, which
        // starts again from its largest state and scales its passes by its own answer.
        rest = {S::Iteration, S::Direct};
    } else if (luBeforeIteration(f)) {
        rest = {S::SparseLu, S::Iteration, S::Direct};
    } else {
        // Large chains of several dimensions, small ones of three and more, chains within
        // a narrow band: the iteration, in a third of the LU's memory, and with a narrow
        // envelope its incomplete LU is nearly exact.
        rest = {S::Iteration, S::Direct};
    }
    order.insert(order.end(), rest.begin(), rest.end());
    return order;
}

bool needs_range_estimate(const ChainFeatures& f)
{
    return !severalDimensionBlocks(f) && luBeforeIteration(f);
}

ChainFeatures measure_features(const MATRIX& m, int32_t start)
{
    ChainFeatures f;
    f.rows = m.order;
    // The band and whether any transition is weak, in one pass.
    bool weak = false;
    for (int64_t c = 0; c < m.order; ++c) {
        const double least = kWeakCoupling * outflow(m, c);
        for (int64_t p = m.colStart[c]; p < m.colStart[c + 1]; ++p) {
            const int64_t to = m.rowIndex[p];
            f.band = std::max(f.band, to > c ? to - c : c - to);
            weak = weak || (to != c && m.rate(p) > 0 && m.rate(p) < least);
        }
    }
    f.dimensions = neighbourhoodGrowth(m, start, false);
    f.blockDimensions = f.dimensions;
    if (weak) {
        const WeakBlocks blocks = weak_blocks(m);
        // Too many blocks to aggregate come back as 0.
        f.weakBlocks = blocks.count == 0 ? m.order : blocks.count;
        if (f.weakBlocks >= 2)
            f.blockDimensions = neighbourhoodGrowth(m, start, true);
    }
    return f;
}

void measure_range(const MATRIX& m, int32_t start, ChainFeatures& f)
{
    // The layers of a breadth-first search from `start` along the transitions taken both
    // ways (so that a state's layer counts the steps that change it, as the customers of
    // a queue, not the moves that shift them around), lumped into a birth-death chain:
    // layer l passes mass up at the mean rate of its states into layer l+1 and down at the
    // mean rate of its states into the layers below. With the mass spread evenly within a
    // layer, its balance gives each layer's value per state. Exact for a birth-death
    // chain; where a layer mixes likely and unlikely states it can be far off (a queue
    // whose server breaks down rarely mixes the queue's states with the broken ones, and
    // the estimate rises where the law falls), in either direction.
    const int64_t n = m.order;
    // The transitions into each state (the chain's columns hold those out of it).
    std::vector<int64_t> inStart(static_cast<size_t>(n) + 1, 0);
    for (int64_t c = 0; c < n; ++c)
        for (int64_t p = m.colStart[c]; p < m.colStart[c + 1]; ++p)
            ++inStart[m.rowIndex[p] + 1];
    for (int64_t r = 0; r < n; ++r)
        inStart[r + 1] += inStart[r];
    std::vector<int32_t> inFrom(static_cast<size_t>(inStart[n]));
    {
        std::vector<int64_t> next(inStart.begin(), inStart.end() - 1);
        for (int64_t c = 0; c < n; ++c)
            for (int64_t p = m.colStart[c]; p < m.colStart[c + 1]; ++p)
                inFrom[next[m.rowIndex[p]]++] = static_cast<int32_t>(c);
    }
    // States outside the closed class (of probability 0) are left out: -2.
    std::vector<int32_t> layer(static_cast<size_t>(n), -1), order{start};
    for (int32_t row : m.classes.transient)
        layer[row] = -2;
    std::vector<int64_t> layerStart{0};
    layer[start] = 0;
    auto reach = [&](int32_t from, int32_t to) {
        if (layer[to] == -1) {
            layer[to] = layer[from] + 1;
            order.push_back(to);
        }
    };
    for (size_t head = 0; head < order.size(); ++head) {
        const int32_t c = order[head];
        if (layer[c] == static_cast<int32_t>(layerStart.size()))
            layerStart.push_back(static_cast<int64_t>(head));
        for (int64_t p = m.colStart[c]; p < m.colStart[c + 1]; ++p)
            if (m.rowIndex[p] != c && m.rate(p) > 0)
                reach(c, m.rowIndex[p]);
        for (int64_t p = inStart[c]; p < inStart[c + 1]; ++p)
            reach(c, inFrom[p]);
    }
    const size_t layers = layerStart.size();
    layerStart.push_back(static_cast<int64_t>(order.size()));
    // The rates out of each layer: up into the next one, down into those below.
    struct Flow {
        double up = 0, down = 0;
    };
    std::vector<Flow> flow(layers);
    for (int32_t c : order) {
        const int32_t l = layer[c];
        for (int64_t p = m.colStart[c]; p < m.colStart[c + 1]; ++p) {
            const int32_t to = m.rowIndex[p];
            if (to == c || !(m.rate(p) > 0) || layer[to] < 0)
                continue;
            if (layer[to] > l)
                flow[l].up += m.rate(p);
            else if (layer[to] < l)
                flow[l].down += m.rate(p);
        }
    }
    double value = 0, highest = 0;
    for (size_t l = 1; l < layers; ++l) {
        const double below = static_cast<double>(layerStart[l] - layerStart[l - 1]);
        const double here = static_cast<double>(layerStart[l + 1] - layerStart[l]);
        // A layer with no way down says nothing of the ratio: taken as 1.
        if (flow[l - 1].up > 0 && flow[l].down > 0)
            value += std::log10(flow[l - 1].up / below) - std::log10(flow[l].down / here);
        highest = std::max(highest, value);
    }
    f.decades = highest;
}

const char* method_step_name(MethodStep step)
{
    switch (step) {
    case MethodStep::BandedGth:
        return "banded GTH";
    case MethodStep::SparseLu:
        return "sparse LU";
    case MethodStep::NestedDissection:
        return "nested dissection LU";
    case MethodStep::Iteration:
        return "iteration";
    case MethodStep::Direct:
        return "LU after the iteration";
    }
    return "?";
}
