// The preconditioned operators of the iteration against the same products computed
// densely from their definition: the split operator L^-1 A U^-1 (L = I + A_L D^-1,
// U = D + A_U from the rows kept in the blocks, D the pivots) and the right-preconditioned
// A M^-1 (M the incomplete LU), each with the matrix whole or cut into blocks (the
// entries between blocks belong to A but not to the factors), and each under row
// weights W (W Ahat W^-1, W bhat, post of W^-1 yhat).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "solver/ilu0.h"
#include "solver/iterative_operators.h"

namespace {

using Dense = std::vector<std::vector<double>>;

// A chain on a 7 × 6 grid with float rates to the four neighbours; `extra` adds
// transitions two states ahead and a row and one ahead, whose fill lands on off-diagonal
// entries (the general operator then); `oneWay` keeps only the transitions to the right
// and down, and one from the last state to the first, so that no two states lead to each
// other and the incomplete LU leaves the diagonal as it is. Columns hold each state's
// outflows and its diagonal, as the solver stores a chain: in double precision, or,
// `narrow`, built as a chain of single-precision rates is (its entries in floats beside
// an exact diagonal).
MATRIX gridChain(bool extra, bool narrow, bool oneWay)
{
    const int width = 7, height = 6, n = width * height;
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> rate(0.1f, 2.0f);
    MATRIX m;
    m.order = n;
    m.colStart.push_back(0);
    std::optional<ChainBuilder> builder;
    if (narrow) {
        start_columns(&m, n, -1);
        builder.emplace(m);
    }
    for (int s = 0; s < n; ++s) {
        const int x = s % width, y = s / width;
        std::vector<std::pair<int32_t, double>> out;
        auto to = [&](int t) { out.emplace_back(t, static_cast<double>(rate(random))); };
        if (x > 0 && !oneWay)
            to(s - 1);
        if (x + 1 < width)
            to(s + 1);
        if (y > 0 && !oneWay)
            to(s - width);
        if (y + 1 < height)
            to(s + width);
        if (oneWay && s == n - 1)
            to(0);
        if (extra && s + 2 < n)
            to(s + 2);
        if (extra && s + width + 1 < n)
            to(s + width + 1);
        if (builder) {
            for (const auto& [t, r] : out)
                builder->add(t, r);
            builder->endRow();
            continue;
        }
        double total = 0;
        for (const auto& [t, r] : out)
            total += r;
        out.emplace_back(s, -total);
        std::sort(out.begin(), out.end());
        for (const auto& [t, r] : out) {
            m.rowIndex.push_back(t);
            m.value.push_back(r);
        }
        m.colStart.push_back(static_cast<int64_t>(m.rowIndex.size()));
    }
    EXPECT_EQ(narrow, !m.narrow.empty());
    return m;
}

// The chain's matrix without row and column `fixed`, as the reduced system has it.
Dense reducedOf(const MATRIX& chain, int32_t fixed)
{
    const int64_t n = chain.order - 1;
    auto reduced = [fixed](int64_t state) { return state < fixed ? state : state - 1; };
    Dense a(n, std::vector<double>(n, 0.0));
    for (int64_t c = 0; c <= n; ++c)
        for (int64_t p = chain.colStart[c]; p < chain.colStart[c + 1]; ++p)
            if (c != fixed && chain.rowIndex[p] != fixed)
                a[reduced(chain.rowIndex[p])][reduced(c)] = chain.entry(c, p);
    return a;
}

Dense denseOf(const iterative::RowMatrix& m, bool withCoupling)
{
    Dense a(m.n, std::vector<double>(m.n, 0.0));
    for (int64_t i = 0; i < m.n; ++i)
        for (int64_t p = m.rowStart[i]; p < m.rowStart[i + 1]; ++p)
            a[i][m.col[p]] += m.at(i, p);
    if (withCoupling)
        for (size_t k = 0; k < m.coupling.row.size(); ++k)
            a[m.coupling.row[k]][m.coupling.col[k]] += m.coupling.value[k];
    return a;
}

std::vector<double> times(const Dense& a, const std::vector<double>& x)
{
    std::vector<double> y(a.size(), 0.0);
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < a.size(); ++j)
            y[i] += a[i][j] * x[j];
    return y;
}

// Solves with a triangular matrix (lower: forward, else backward).
std::vector<double> solveTriangle(const Dense& t, std::vector<double> b, bool lowerTriangle)
{
    const int64_t n = static_cast<int64_t>(t.size());
    for (int64_t k = 0; k < n; ++k) {
        const int64_t i = lowerTriangle ? k : n - 1 - k;
        for (int64_t j = 0; j < n; ++j)
            if (j != i && t[i][j] != 0)
                b[i] -= t[i][j] * b[j];
        b[i] /= t[i][i];
    }
    return b;
}

double worstRelative(const std::vector<double>& got, const std::vector<double>& want)
{
    double scale = 0, worst = 0;
    for (double v : want)
        scale = std::max(scale, std::fabs(v));
    for (size_t i = 0; i < want.size(); ++i)
        worst = std::max(worst, std::fabs(got[i] - want[i]) / scale);
    return worst;
}

struct OperatorCase {
    std::string name;
    bool extra;  // transitions whose fill updates off-diagonal entries
    int blocks;  // 1: whole
    bool weighted;
    double tolerance;     // the general operator's factors are single precision
    bool narrow = false;  // the chain's entries in single precision
    // The fixed state first, and the operator reading the chain's diagonal in place.
    bool inPlace = false;
    bool oneWay = false;  // no two states lead to each other (gridChain)
};

void PrintTo(const OperatorCase& c, std::ostream* os)
{
    *os << c.name;
}

class Operators : public testing::TestWithParam<OperatorCase> { };

TEST_P(Operators, MatchTheirDenseDefinition)
{
    const OperatorCase& c = GetParam();
    const MATRIX chain = gridChain(c.extra, c.narrow, c.oneWay);
    const int32_t fixed = c.inPlace ? 0 : 5;
    iterative::RowMatrix m;
    iterative::toRows(chain, fixed, m);
    const int64_t n = m.n;
    const Dense a = denseOf(m, false);
    ASSERT_EQ(a, reducedOf(chain, fixed));
    if (c.blocks > 1)
        iterative::splitBlocks(m, c.blocks);
    EXPECT_EQ(c.blocks > 1, !m.coupling.row.empty());
    ASSERT_TRUE(iterative::factorise(m));
    ASSERT_EQ(c.extra, m.offDiagonalUpdates);

    // The factors as defined: from the rows the blocks kept and the pivots, or the
    // general factors themselves.
    Dense lower(n, std::vector<double>(n, 0.0)), upper = lower;
    for (int64_t i = 0; i < n; ++i) {
        lower[i][i] = 1;
        for (int64_t p = m.rowStart[i]; p < m.rowStart[i + 1]; ++p) {
            const int64_t j = m.col[p];
            if (c.extra)
                (j < i ? lower : upper)[i][j] = m.lu[p];
            else if (j < i)
                lower[i][j] = m.at(i, p) / m.pivot[j];
            else
                upper[i][j] = j == i ? m.pivot[i] : m.at(i, p);
        }
    }
    const double* diagonal = nullptr;
    if (c.inPlace) {
        diagonal = chain.diagonal.data() + 1;
        // Which of the pivots or the excess is read from the chain's diagonal.
        bool unchanged = true;
        for (int64_t i = 0; i < n; ++i)
            unchanged = unchanged && m.pivot[i] == diagonal[i];
        EXPECT_EQ(c.oneWay, unchanged);
    }
    std::unique_ptr<iterative::Operator> op = iterative::makeOperator(m, diagonal);

    std::mt19937 random(7);
    std::uniform_real_distribution<double> any(-1.0, 1.0), positive(0.5, 4.0);
    std::vector<double> w(n), weights(n, 1.0);
    for (double& v : w)
        v = any(random);
    if (c.weighted) {
        for (double& v : weights)
            v = positive(random);
        op->weigh(std::vector<double>(weights), 3.0);
    }
    auto unweigh = [&](std::vector<double> v) {
        for (int64_t i = 0; i < n; ++i)
            v[i] /= weights[i];
        return v;
    };
    auto weigh = [&](std::vector<double> v) {
        for (int64_t i = 0; i < n; ++i)
            v[i] *= weights[i];
        return v;
    };

    // apply: W Ahat W^-1 w, with Ahat = L^-1 A U^-1 (split) or A (LU)^-1 (general).
    const std::vector<double> v = unweigh(w);
    const std::vector<double> ahat = c.extra ? times(a, solveTriangle(upper, solveTriangle(lower, v, true), false))
                                             : solveTriangle(lower, times(a, solveTriangle(upper, v, false)), true);
    const std::vector<double> want = weigh(ahat);
    // The output starts out holding garbage (the product may work in it): nothing of it
    // may reach the result.
    std::vector<double> got(n, std::nan(""));
    double dots[2];
    op->apply(w, got, dots);
    EXPECT_LE(worstRelative(got, want), c.tolerance);
    double oo = 0, oi = 0;
    for (int64_t i = 0; i < n; ++i) {
        oo += got[i] * got[i];
        oi += got[i] * w[i];
    }
    EXPECT_NEAR(dots[0], oo, 1e-12 * oo);
    EXPECT_NEAR(dots[1], oi, 1e-12 * std::fabs(oo));

    // rhs: W b (general) or W L^-1 b (split); post: the unscaled solution of W^-1 yhat.
    std::vector<double> bHat(n), y(n);
    op->rhs(w, bHat);
    EXPECT_LE(worstRelative(bHat, weigh(c.extra ? w : solveTriangle(lower, w, true))), c.tolerance);
    std::vector<double> inPlace = w;
    op->rhs(inPlace, inPlace);
    EXPECT_EQ(inPlace, bHat);
    op->post(w, y);
    const std::vector<double> wantPost =
        c.extra ? solveTriangle(upper, solveTriangle(lower, v, true), false) : solveTriangle(upper, v, false);
    EXPECT_LE(worstRelative(y, wantPost), c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(Blocks, Operators,
                         testing::Values(OperatorCase{"SplitWhole", false, 1, false, 1e-13},
                                         OperatorCase{"SplitTwoBlocks", false, 2, false, 1e-13},
                                         OperatorCase{"SplitThreeBlocksWeighted", false, 3, true, 1e-13},
                                         OperatorCase{"SplitTwoBlocksWeighted", false, 2, true, 1e-13},
                                         OperatorCase{"GeneralWhole", true, 1, false, 1e-5},
                                         OperatorCase{"GeneralTwoBlocksWeighted", true, 2, true, 1e-5},
                                         OperatorCase{"SplitTwoBlocksWeightedNarrow", false, 2, true, 1e-13, true},
                                         OperatorCase{"GeneralTwoBlocksNarrow", true, 2, false, 1e-5, true},
                                         OperatorCase{"SplitTwoBlocksWeightedDiagonalInPlace", false, 2, true, 1e-13,
                                                      true, true},
                                         OperatorCase{"SplitOneWayTwoBlocksWeightedDiagonalInPlace", false, 2, true,
                                                      1e-13, true, true, true}),
                         [](const testing::TestParamInfo<OperatorCase>& info) { return info.param.name; });

}  // namespace
