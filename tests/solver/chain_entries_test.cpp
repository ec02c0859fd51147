// The chain's entries in their two layouts: single precision beside an exact diagonal
// while every off-diagonal entry is a float, double precision otherwise. Either way
// entry() gives the numbers a chain kept wholly in double would hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "solver/chain.h"

namespace {

struct Transition {
    int32_t from, to;
    double rate;
};

MATRIX build(int32_t n, const std::vector<Transition>& transitions, bool doublePrecision)
{
    MATRIX m;
    m.options.doublePrecision = doublePrecision;
    start_columns(&m, n, static_cast<int64_t>(transitions.size()));
    ChainBuilder builder(m);
    for (int32_t s = 0; s < n; ++s) {
        for (const Transition& t : transitions)
            if (t.from == s)
                builder.add(t.to, t.rate);
        builder.endRow();
    }
    return m;
}

struct LayoutCase {
    std::string name;
    std::vector<Transition> transitions;
    bool narrow;  // kept in single precision
};

class ChainEntries : public testing::TestWithParam<LayoutCase> { };

TEST_P(ChainEntries, ReadAsTheDoublePrecisionChainOfTheSameRates)
{
    const LayoutCase& c = GetParam();
    const int32_t n = 4;
    const MATRIX kept = build(n, c.transitions, false);
    const MATRIX wide = build(n, c.transitions, true);
    EXPECT_EQ(kept.narrow.empty(), !c.narrow);
    EXPECT_EQ(kept.value.empty(), c.narrow);
    EXPECT_EQ(kept.diagonal.size(), c.narrow ? size_t(n) : 0u);
    ASSERT_EQ(kept.colStart, wide.colStart);
    ASSERT_EQ(kept.rowIndex, wide.rowIndex);
    EXPECT_EQ(kept.entries(), static_cast<int64_t>(wide.value.size()));
    for (int64_t col = 0; col < n; ++col) {
        double sum = 0;
        for (int64_t p = kept.colStart[col]; p < kept.colStart[col + 1]; ++p) {
            EXPECT_EQ(kept.entry(col, p), wide.entry(col, p)) << "column " << col << ", row " << kept.rowIndex[p];
            sum += kept.entry(col, p);
        }
        EXPECT_EQ(sum, 0.0) << "column " << col;
    }
}

// The rates are floats (0.1f and so on) so that both builds hold the same numbers. The
// diagonal of a row with 0.1f and 0.7f out is their sum, which is no float.
const float a = 0.1f, b = 0.7f, c3 = 0.2f;
INSTANTIATE_TEST_SUITE_P(
    Layouts, ChainEntries,
    testing::Values(
        LayoutCase{"FloatRates", {{0, 1, a}, {0, 2, b}, {1, 3, c3}, {2, 0, a}, {3, 0, b}}, true},
        // Two transitions to one target adding up to a float (0.5 + 0.25).
        LayoutCase{"RepeatedTargetSummingToAFloat", {{0, 1, 0.5}, {0, 1, 0.25}, {1, 2, a}, {2, 3, b}, {3, 0, a}}, true},
        // In the third row, 0.1f + 0.2f is no float: the rows before it move to
        // double precision, the rest follow.
        LayoutCase{"RepeatedTargetSummingToNoFloat",
                   {{0, 1, b}, {1, 2, a}, {2, 3, a}, {2, 3, c3}, {2, 0, b}, {3, 0, a}},
                   false},
        // The very first row: nothing to move.
        LayoutCase{"FirstRowSummingToNoFloat", {{0, 1, a}, {0, 1, c3}, {1, 2, b}, {2, 3, a}, {3, 0, b}}, false},
        // Self-transitions leave the chain as it is.
        LayoutCase{"SelfTransitions", {{0, 0, b}, {0, 1, a}, {1, 1, a}, {1, 2, b}, {2, 3, a}, {3, 0, c3}}, true}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

TEST(ChainEntriesFreed, WithTheChain)
{
    MATRIX m = build(3, {{0, 1, 0.5}, {1, 2, 0.5}, {2, 0, 0.5}}, false);
    ASSERT_FALSE(m.narrow.empty());
    free_matrix(&m);
    EXPECT_EQ(m.narrow.capacity(), 0u);
    EXPECT_EQ(m.diagonal.capacity(), 0u);
    EXPECT_EQ(m.entries(), 0);
}

}  // namespace
