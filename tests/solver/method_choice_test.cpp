// The automatic choice of the sparse methods' order: the rule from features to order on a
// table of chains' features, and the features measured on small chains whose shape is
// known (a path, a cycle, grids, blocks coupled weakly, a solution of many decades).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "solver/chain.h"
#include "solver/method_choice.h"

namespace {

using S = MethodStep;

std::string text(const std::vector<MethodStep>& order)
{
    std::string s;
    for (MethodStep step : order)
        s += std::string(s.empty() ? "" : ", ") + method_step_name(step);
    return s;
}

TEST(MethodOrder, FollowsTheChainsFeatures)
{
    const struct {
        const char* chain;
        ChainFeatures features;  // rows, band, dimensions, weak blocks, block dimensions, decades
        std::vector<MethodStep> order;
        bool estimate;  // whether the range estimate can change the order
    } cases[] = {
        // Within a narrow band: the elimination in the band, then the iteration, whose
        // ILU(0) there is the LU.
        {"birth-death chain", {1000000, 1, 1.0, 1, 1.0, -1}, {S::BandedGth, S::Iteration, S::Direct}, false},
        {"stiff periods with weak links", {999999, 1, 1.0, 2, 1.0, -1}, {S::BandedGth, S::Iteration, S::Direct}, false},
        {"small birth-death chain",
         {5000, 1, 1.0, 1, 1.0, 3},
         {S::BandedGth, S::SparseLu, S::Iteration, S::Direct},
         true},
        {"long cycle", {210000, 10007, 1.0, 1, 1.0, 5}, {S::SparseLu, S::Iteration, S::Direct}, true},
        {"tandem of two queues, large", {1000405, 2000, 2.0, 1, 2.0, -1}, {S::Iteration, S::Direct}, false},
        {"tandem of three queues, large", {1021384, 33000, 2.9, 1, 2.9, -1}, {S::Iteration, S::Direct}, false},
        {"polling system, large", {737280, 300000, 4.5, 1, 4.5, -1}, {S::Iteration, S::Direct}, false},
        {"small tandem", {45150, 300, 2.0, 1, 2.0, 40}, {S::SparseLu, S::Iteration, S::Direct}, true},
        // Three dimensions and more fill the LU beyond use even when small.
        {"small tandem of three queues", {125000, 2500, 2.7, 1, 2.7, -1}, {S::Iteration, S::Direct}, false},
        {"polling system, small", {15360, 7954, 3.6, 1, 3.6, -1}, {S::Iteration, S::Direct}, false},
        // Blocks coupled weakly, each a path: the iteration solves each block exactly and
        // the aggregation sets their masses.
        {"a strip 100 states wide, large", {1000000, 10000, 1.4, 1, 1.4, -1}, {S::Iteration, S::Direct}, false},
        {"blocks that are paths, large", {1000000, 10000, 2.0, 100, 1.0, -1}, {S::Iteration, S::Direct}, false},
        // Blocks of two dimensions: the LU first, in a nested-dissection ordering when large.
        {"two loads, large", {981090, 1980, 2.0, 2, 2.0, -1}, {S::NestedDissection, S::Iteration}, false},
        {"two loads, small", {80000, 500, 2.0, 2, 2.0, -1}, {S::SparseLu, S::NestedDissection, S::Iteration}, false},
        // A solution beyond the range of a double: the iteration, large or small.
        {"Coxian server tandem", {130816, 513, 2.0, 1, 2.0, 650}, {S::Iteration, S::Direct}, true},
        {"a long ladder of that range", {500000, 300000, 1.0, 1, 1.0, 400}, {S::Iteration, S::Direct}, true},
        {"just within the range", {130816, 513, 2.0, 1, 2.0, 299}, {S::SparseLu, S::Iteration, S::Direct}, true},
        {"at the size where the iteration goes first",
         {200001, 600, 2.0, 1, 2.0, -1},
         {S::Iteration, S::Direct},
         false},
        {"just below it", {200000, 600, 2.0, 1, 2.0, 10}, {S::SparseLu, S::Iteration, S::Direct}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text(c.order), text(method_order(c.features))) << c.chain;
        EXPECT_EQ(c.estimate, needs_range_estimate(c.features)) << c.chain;
    }
}

// A chain of n states from a list of (from, to, rate), stored as the solver stores it.
MATRIX chainOf(int32_t n, const std::function<void(int32_t, const std::function<void(int32_t, double)>&)>& out)
{
    MATRIX m;
    start_columns(&m, n, -1);
    ChainBuilder builder(m);
    for (int32_t s = 0; s < n; ++s) {
        out(s, [&](int32_t to, double rate) { builder.add(to, rate); });
        builder.endRow();
    }
    return m;
}

// A grid of w × h states, x fastest, with rates to the four neighbours: `across` along y.
MATRIX grid(int w, int h, double along, double across)
{
    return chainOf(w * h, [=](int32_t s, const std::function<void(int32_t, double)>& to) {
        const int x = s % w, y = s / w;
        if (x > 0)
            to(s - 1, along);
        if (x + 1 < w)
            to(s + 1, along);
        if (y > 0)
            to(s - w, across);
        if (y + 1 < h)
            to(s + w, across);
    });
}

TEST(ChainFeatures, DimensionsOfPathsCyclesAndGrids)
{
    // A cycle that steps 37 states at a time has a wide band and one dimension.
    MATRIX cycle = chainOf(
        5000, [](int32_t s, const std::function<void(int32_t, double)>& to) { to((s + 37) % 5000, 1.0 + s % 7); });
    ChainFeatures f = measure_features(cycle, 0);
    EXPECT_EQ(4963, f.band);
    EXPECT_NEAR(1.0, f.dimensions, 0.05);
    EXPECT_EQ(1, f.weakBlocks);
    EXPECT_EQ(S::SparseLu, method_order(f).front());

    MATRIX square = grid(500, 500, 1.0, 1.0);
    f = measure_features(square, 0);
    EXPECT_EQ(500, f.band);
    EXPECT_NEAR(2.0, f.dimensions, 0.2);

    // Three dimensions: a 60^3 cube through its transitions along each axis.
    MATRIX cube = chainOf(60 * 60 * 60, [](int32_t s, const std::function<void(int32_t, double)>& to) {
        const int stride[] = {1, 60, 3600};
        for (int axis = 0; axis < 3; ++axis) {
            const int c = s / stride[axis] % 60;
            if (c > 0)
                to(s - stride[axis], 1.0);
            if (c + 1 < 60)
                to(s + stride[axis], 1.0);
        }
    });
    f = measure_features(cube, 0);
    EXPECT_NEAR(3.0, f.dimensions, 0.35);

    // A hypercube of 2^12 states is crossed in 12 steps: its size against that radius
    // shows its many dimensions where the growth at its edges does not.
    MATRIX hypercube = chainOf(1 << 12, [](int32_t s, const std::function<void(int32_t, double)>& to) {
        for (int bit = 0; bit < 12; ++bit)
            to(s ^ (1 << bit), 1.0);
    });
    f = measure_features(hypercube, 0);
    EXPECT_GT(f.dimensions, 3.0);
    EXPECT_EQ(S::Iteration, method_order(f).front());
}

// Blocks joined by rates below 1e-4 of their states' outflow: counted, and measured
// within a block by the strong transitions alone.
TEST(ChainFeatures, WeakBlocksAndTheirOwnDimensions)
{
    // Paths along x, coupled across at 1e-6: blocks of one dimension.
    MATRIX paths = grid(300, 300, 1.0, 1e-6);
    ChainFeatures f = measure_features(paths, 0);
    EXPECT_EQ(300, f.weakBlocks);
    EXPECT_NEAR(2.0, f.dimensions, 0.2);
    EXPECT_NEAR(1.0, f.blockDimensions, 0.05);

    // Two square grids coupled at 1e-6 state by state: blocks of two dimensions.
    const int w = 300;
    MATRIX squares = chainOf(2 * w * w, [=](int32_t s, const std::function<void(int32_t, double)>& to) {
        const int block = s / (w * w), in = s % (w * w), x = in % w, y = in / w;
        const int32_t base = block * w * w;
        if (x > 0)
            to(base + in - 1, 1.0);
        if (x + 1 < w)
            to(base + in + 1, 0.9);
        if (y > 0)
            to(base + in - w, 1.1);
        if (y + 1 < w)
            to(base + in + w, 1.0);
        to((1 - block) * w * w + in, 1e-6);
    });
    f = measure_features(squares, 0);
    EXPECT_EQ(2, f.weakBlocks);
    EXPECT_NEAR(2.0, f.blockDimensions, 0.2);
    EXPECT_EQ(S::SparseLu, method_order(f).front());

    // Rates that are small but not against their source's outflow join no blocks.
    MATRIX slow = grid(300, 300, 1e-6, 1e-6);
    EXPECT_EQ(1, measure_features(slow, 0).weakBlocks);
}

// The estimate is exact on a birth-death chain: the decades of its law above the start
// (none when the start is the most likely state, however far the tail falls). A solution
// that rises beyond a double's range sends the chain to the iteration.
TEST(ChainFeatures, RangeEstimateOfABirthDeathChain)
{
    const struct {
        double up, down;
        double decades;
    } cases[] = {{1.0, 1000.0, 0}, {1000.0, 1.0, 399 * 3}, {1.0, 1.1, 0}, {1.1, 1.0, 399 * std::log10(1.1)}};
    for (const auto& c : cases) {
        MATRIX path = chainOf(400, [&](int32_t s, const std::function<void(int32_t, double)>& to) {
            if (s > 0)
                to(s - 1, c.down);
            if (s + 1 < 400)
                to(s + 1, c.up);
        });
        ChainFeatures f = measure_features(path, 0);
        measure_range(path, 0, f);
        EXPECT_NEAR(c.decades, f.decades, 1e-6) << c.up;
        EXPECT_EQ(f.decades >= kDoubleRangeDecades, method_order(f)[1] == S::Iteration) << c.up;
    }
}

// On a grid fed at one corner much faster than it drains, the estimate spans the decades
// of its law within a tenth: far beyond a double.
TEST(ChainFeatures, RangeEstimateOfAGridFedFasterThanItDrains)
{
    // Up in x and y at 100, down at 1: the law is 100^(x+y), 2·199·2 decades.
    MATRIX fed = chainOf(200 * 200, [](int32_t s, const std::function<void(int32_t, double)>& to) {
        const int x = s % 200, y = s / 200;
        if (x > 0)
            to(s - 1, 1.0);
        if (x + 1 < 200)
            to(s + 1, 100.0);
        if (y > 0)
            to(s - 200, 1.0);
        if (y + 1 < 200)
            to(s + 200, 100.0);
    });
    ChainFeatures f = measure_features(fed, 0);
    measure_range(fed, 0, f);
    EXPECT_NEAR(796, f.decades, 80);
}

}  // namespace
