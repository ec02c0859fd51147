// Transient distributions through the core API. Strategy: the Poisson window against
// the weights computed directly, for means from below 1 to 10^10; whole runs on small
// models in a scratch directory checked against closed forms (the two-state chain) and
// a dense matrix exponential computed here (M/M/1/K), both with the rates as the model
// stores them (floats); a long horizon against the steady-state solve; the usage errors
// and the chains refused; a cancel in the middle of the products; absorbing states, whose
// rows come after the others (the files checked to the byte), against the exponential.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Transient.h"
#include "solver/transient.h"
#include "support/Files.h"
#include "support/ScratchCwd.h"

namespace fs = std::filesystem;

namespace {

TEST(PoissonWindow, WeightsMatchThePoissonDistributionAndLeaveAtMostTheBoundOutside)
{
    for (double lambda : {0.3, 7.0, 250.0, 1e6, 1e10}) {
        const double epsilon = 1e-11;
        const PoissonWindow window = poisson_window(lambda, epsilon);
        const int64_t right = window.left + int64_t(window.weights.size()) - 1;
        EXPECT_LE(double(window.left), lambda) << lambda;
        EXPECT_GE(double(right), lambda) << lambda;
        // The window is normalised (each weight grows by at most the mass left out), and
        // the reference is only as exact as its logarithm, whose terms grow with lambda.
        const double tolerance = epsilon + 1e-13 + 4e-16 * lambda * std::log(lambda + 2);
        double inside = 0;
        for (std::size_t i = 0; i < window.weights.size(); ++i) {
            const double k = double(window.left) + double(i);
            const double exact = std::exp(-lambda + k * std::log(lambda) - std::lgamma(k + 1));
            ASSERT_TRUE(std::isfinite(window.weights[i])) << lambda;
            ASSERT_NEAR(window.weights[i], exact, tolerance * exact + 1e-300) << lambda << " k=" << k;
            inside += exact;
        }
        EXPECT_GE(inside, 1 - tolerance) << lambda;
        // About 2 * 7 standard deviations, not more.
        EXPECT_LT(double(window.weights.size()), 16 * std::sqrt(lambda) + 40) << lambda;
    }
}

// A model number as the model stores it.
double asFloat(double value)
{
    return double(float(value));
}

const char* const kTwoStates = "module two [2];\n#define lambda 0.9\n#define mu 2.3\n"
                               "[0]->lambda [1];\n[1]->mu [0];\n";
const char* const kTwoStatesQuery = "load \"two\" as m\nselect p[0] as p0, p[1] as p1 from m";

// M/M/1/K with K = 10, one row per state.
const char* const kMm1k = "module mm1k [11];\n#define K 10\n#define lambda 0.7\n#define mu 1.3\n\n"
                          "for (i; 0; K-1){\n    [i]->lambda [i+1];\n}\n"
                          "for (i; 0; K-1){\n    [i+1]->mu [i];\n}\n";
const char* const kMm1kQuery = "load \"mm1k\" as q\nselect i, p[i] as p from q for i := 0 to 10";

// exp(A) of a small dense matrix (row-major n x n) by scaling and squaring with a Taylor
// series: A / 2^s has a norm below 1/2, where 30 terms are exact to the last bit.
std::vector<double> expm(std::vector<double> a, int n)
{
    double norm = 0;
    for (int i = 0; i < n; ++i) {
        double row = 0;
        for (int j = 0; j < n; ++j)
            row += std::fabs(a[i * n + j]);
        norm = std::max(norm, row);
    }
    int s = 0;
    while (norm > 0.5) {
        norm /= 2;
        ++s;
    }
    for (double& x : a)
        x = std::ldexp(x, -s);
    auto multiply = [n](const std::vector<double>& x, const std::vector<double>& y) {
        std::vector<double> z(n * n, 0.0);
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < n; ++k)
                for (int j = 0; j < n; ++j)
                    z[i * n + j] += x[i * n + k] * y[k * n + j];
        return z;
    };
    std::vector<double> result(n * n, 0.0), term(n * n, 0.0);
    for (int i = 0; i < n; ++i)
        result[i * n + i] = term[i * n + i] = 1;
    for (int k = 1; k <= 30; ++k) {
        term = multiply(term, a);
        for (double& x : term)
            x /= k;
        for (int i = 0; i < n * n; ++i)
            result[i] += term[i];
    }
    for (int i = 0; i < s; ++i)
        result = multiply(result, result);
    return result;
}

// The total of |p(t) - exp(Q t)[start, .]| over the n rows (t, i, p(t) of state i) from
// `row` on, which it passes; checks each row's t and i on the way.
template <typename Row>
double distanceFromExponential(Row& row, const std::vector<double>& q, int n, double t, int start)
{
    std::vector<double> qt = q;
    for (double& x : qt)
        x *= t;
    const std::vector<double> e = expm(qt, n);
    double error = 0;
    for (int j = 0; j < n; ++j, ++row) {
        EXPECT_EQ((*row)[0].getDouble(), t);
        EXPECT_EQ((*row)[1].getDouble(), j);
        error += std::fabs((*row)[2].getDouble() - e[start * n + j]);
    }
    return error;
}

class TransientRun : public testsupport::ScratchCwdTest {
protected:
    void SetUp() override
    {
        testsupport::writeFile(path("two.mdl"), kTwoStates);
        testsupport::writeFile(path("mm1k.mdl"), kMm1k);
        ScratchCwdTest::SetUp();
    }
    static chainwell::TransientRequest request(std::vector<int> from, std::vector<double> times)
    {
        chainwell::TransientRequest r;
        r.from = std::move(from);
        r.times = std::move(times);
        return r;
    }
};

TEST_F(TransientRun, TwoStatesFollowTheClosedFormInTheOrderOfTheTimes)
{
    const double lambda = asFloat(0.9), mu = asFloat(2.3);
    for (int start : {0, 1}) {
        const std::vector<double> times = {3, 0, 0.1, 0.5, 1, 1, 10};
        const chainwell::TransientOutcome outcome =
            chainwell::runTransient("two.mdl", kTwoStatesQuery, request({start}, times));
        ASSERT_TRUE(outcome.ok()) << outcome.usageError << outcome.error << outcome.queryFailure;
        EXPECT_EQ(outcome.columns, (std::vector<std::string>{"t", "p0", "p1"}));
        ASSERT_EQ(outcome.rows.size(), times.size());
        auto row = outcome.rows.begin();
        for (double t : times) {
            const double p0 = start == 0 ? 1.0 : 0.0;
            const double limit = mu / (lambda + mu);
            const double expected = limit + (p0 - limit) * std::exp(-(lambda + mu) * t);
            EXPECT_EQ((*row)[0].getDouble(), t);
            EXPECT_NEAR((*row)[1].getDouble(), expected, 1e-10) << "t=" << t << " from " << start;
            EXPECT_NEAR((*row)[2].getDouble(), 1 - expected, 1e-10) << "t=" << t << " from " << start;
            ++row;
        }
        // Nothing beside the model, nothing left in the scratch place.
        EXPECT_FALSE(fs::exists(path("two.pbt")));
        EXPECT_FALSE(scratchLeft());
    }
}

TEST_F(TransientRun, MM1KMatchesTheMatrixExponential)
{
    const int n = 11;
    const double lambda = asFloat(0.7), mu = asFloat(1.3);
    std::vector<double> q(n * n, 0.0);
    for (int i = 0; i + 1 < n; ++i) {
        q[i * n + i + 1] = lambda;
        q[(i + 1) * n + i] = mu;
    }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (j != i)
                q[i * n + i] -= q[i * n + j];

    const std::vector<double> times = {0.25, 2, 7, 40};
    for (double bound : {1e-6, 1e-10, 1e-13})
        for (bool squaring : {false, true}) {
            chainwell::TransientRequest r = request({3}, times);
            r.bound = bound;
            r.squaring = squaring;
            const chainwell::TransientOutcome outcome = chainwell::runTransient("mm1k.mdl", kMm1kQuery, r);
            ASSERT_TRUE(outcome.ok()) << outcome.usageError << outcome.error << outcome.queryFailure;
            EXPECT_EQ(outcome.denseProducts > 0, squaring);
            ASSERT_EQ(outcome.rows.size(), times.size() * n);
            auto row = outcome.rows.begin();
            for (double t : times)
                EXPECT_LE(distanceFromExponential(row, q, n, t, 3), bound + 1e-13)
                    << "t=" << t << " bound " << bound << " squaring " << squaring;
        }
}

// The steady state of the model at `model` (stem `stem`) state by state, as solve writes it.
std::vector<double> steadyState(const std::string& model, const std::string& query)
{
    chainwell::SolveRequest solve;
    solve.options.precision = 17;
    EXPECT_TRUE(chainwell::solveModel(model, solve).ok());
    const chainwell::QueryOutcome steady = chainwell::runQuery(query);
    EXPECT_TRUE(steady.ok);
    std::vector<double> p;
    if (steady.ok)
        for (const std::vector<Variant>& row : *steady.rows)
            p.push_back(row[1].getDouble());
    return p;
}

TEST_F(TransientRun, LongHorizonsEndOnTheSteadyState)
{
    // A birth-death chain of 2500 states (past squaring: its products stop at the steady
    // state, and later times are the steady state itself) and M/M/1/K (squared); q*t up
    // to 10^7.
    std::string bd = "module bd [2500];\n";
    bd += "for (i; 0; 2498){\n    [i]->0.5 [i+1];\n}\nfor (i; 0; 2498){\n    [i+1]->1 [i];\n}\n";
    testsupport::writeFile(path("bd.mdl"), bd);
    const struct {
        const char* model;
        const char* query;
        bool squared;
    } cases[] = {
        {"bd.mdl", "load \"bd\" as q\nselect i, p[i] as p from q for i := 0 to 2499", false},
        {"mm1k.mdl", kMm1kQuery, true},
    };
    for (const auto& c : cases) {
        const std::vector<double> times = {1000, 1e5, 5e6};
        const chainwell::TransientOutcome outcome = chainwell::runTransient(c.model, c.query, request({0}, times));
        ASSERT_TRUE(outcome.ok()) << outcome.usageError << outcome.error << outcome.queryFailure;
        if (c.squared) {
            // Every step squared: no products for the steady state to save.
            EXPECT_FALSE(outcome.steadySolved);
            EXPECT_EQ(outcome.products, 0);
            EXPECT_GT(outcome.denseProducts, 0);
        } else {
            EXPECT_TRUE(outcome.steadySolved);
            EXPECT_EQ(outcome.steadyFrom, 1e5);
            EXPECT_LT(outcome.products, 20000);
            EXPECT_EQ(outcome.denseProducts, 0);
        }
        const std::vector<double> steady = steadyState(c.model, c.query);
        ASSERT_EQ(outcome.rows.size(), times.size() * steady.size());
        auto row = outcome.rows.begin();
        for (double t : times) {
            double error = 0;
            for (double expected : steady) {
                EXPECT_EQ((*row)[0].getDouble(), t);
                error += std::fabs((*row)[2].getDouble() - expected);
                ++row;
            }
            EXPECT_LE(error, 1e-10) << c.model << " t=" << t;
        }
    }
}

TEST_F(TransientRun, WrongRequestsAreUsageErrorsAndWriteNothing)
{
    testsupport::writeFile(path("gap.mdl"), "module gap [3];\n[0]->1 [1];\n[1]->1 [0];\n");
    const struct {
        const char* model;
        std::vector<int> from;
        std::vector<double> times;
        double bound;
        DefineValues defines;
        const char* problem;
    } cases[] = {
        {"mm1k.mdl", {0}, {}, 1e-10, {}, "No times given"},
        {"mm1k.mdl", {0}, {1, -2}, 1e-10, {}, "A time is negative or no finite number: -2"},
        {"mm1k.mdl", {0}, {1}, 0, {}, "The bound must lie between 0 and 1, not 0"},
        {"mm1k.mdl", {}, {1}, 1e-10, {}, "No start state given"},
        {"mm1k.mdl", {0, 0}, {1}, 1e-10, {}, "The start state 0,0 has 2 coordinates; the model has 1 dimension [11]"},
        {"mm1k.mdl", {11}, {1}, 1e-10, {}, "The start state 11 lies outside the model's states [11]"},
        {"mm1k.mdl", {-1}, {1}, 1e-10, {}, "The start state -1 lies outside the model's states [11]"},
        {"gap.mdl", {2}, {1}, 1e-10, {}, "The start state 2 has no transitions: it is not in the chain"},
        {"mm1k.mdl", {0}, {1}, 1e-10, {{"nu", "1"}}, "No #define nu in the model"},
        {"mm1k.mdl", {0}, {1}, 1e-10, {{"mu", "fast"}}, "Not a number for mu: \"fast\""},
    };
    for (const auto& c : cases) {
        chainwell::TransientRequest r = request(c.from, c.times);
        r.bound = c.bound;
        r.defines = c.defines;
        const chainwell::TransientOutcome outcome = chainwell::runTransient(c.model, kMm1kQuery, r);
        EXPECT_EQ(outcome.usageError, c.problem);
        EXPECT_TRUE(outcome.rows.empty());
    }
    EXPECT_FALSE(scratchLeft());
    EXPECT_FALSE(fs::exists(path("mm1k.map")));
}

TEST_F(TransientRun, ChainsItCannotTakeAreRefusedWithTheirReason)
{
    const chainwell::TransientOutcome missing = chainwell::runTransient("none.mdl", kMm1kQuery, request({0}, {1}));
    EXPECT_TRUE(missing.modelUnreadable);

    testsupport::writeFile(path("bad.mdl"), "module bad [2];\n[0]->1 [1;\n");
    const chainwell::TransientOutcome bad = chainwell::runTransient("bad.mdl", kMm1kQuery, request({0}, {1}));
    EXPECT_FALSE(bad.translation.ok());
    EXPECT_FALSE(bad.translation.syntaxErrors.empty());

    const chainwell::TransientOutcome query =
        chainwell::runTransient("mm1k.mdl", "load \"mm1k\" as q\nselect p[ from q", request({0}, {1}));
    EXPECT_NE(query.queryFailure, "");
    EXPECT_TRUE(query.rows.empty());
}

// A birth-death chain on 1..5 whose lower end 0 absorbs; state 6 is in no transition.
// State 0 comes first in index order but takes the last row, so the query reads p[0]
// only if the map's rows are followed.
const char* const kDrain = "module drain [7];\n#define lambda 0.8\n#define mu 1.5\n"
                           "for (i; 1; 4){\n    [i]->lambda [i+1];\n}\n"
                           "for (i; 1; 5){\n    [i]->mu [i-1];\n}\n";
const char* const kDrainQuery = "load \"drain\" as m\nselect i, p[i] as p from m for i := 0 to 5";

TEST_F(TransientRun, AbsorbingStatesGetRowsAfterTheOthersOnlyWhenAsked)
{
    testsupport::writeFile(path("drain.mdl"), kDrain);
    // Rows 2 to 5, the same in both.
    const std::string later = "2 3,0.800000 1,1.500000\n"
                              "2 4,0.800000 2,1.500000\n"
                              "2 5,0.800000 3,1.500000\n"
                              "1 4,1.500000\n";
    chainwell::SolveRequest asked;
    asked.absorbingRows = true;
    asked.echoSolverErrors = false;
    const chainwell::SolveOutcome translated = chainwell::translateModel("drain.mdl", asked);
    ASSERT_TRUE(translated.ok()) << translated.errorText();
    EXPECT_EQ(testsupport::readFile(path("drain.map")), "module drain[7];\n6\n1\n2\n3\n4\n5\n0\n");
    EXPECT_EQ(testsupport::readFile(path("drain.mtx")),
              "module drain[6];\n2 2,0.800000 6,1.500000\n" + later + "1 6,0.000000\n");

    // A plain solve: the files as ever, and code 12.
    chainwell::SolveRequest plain;
    plain.echoSolverErrors = false;
    const chainwell::SolveOutcome solved = chainwell::solveModel("drain.mdl", plain);
    EXPECT_EQ(solved.code, 12);
    EXPECT_EQ(solved.absorbingState, std::vector<int>{0});
    EXPECT_EQ(testsupport::readFile(path("drain.map")), "module drain[7];\n0\n1\n2\n3\n4\n5\n0\n");
    EXPECT_EQ(testsupport::readFile(path("drain.mtx")), "module drain[5];\n2 2,0.800000 0,1.500000\n" + later);
}

TEST_F(TransientRun, AbsorptionOfABirthDeathChainMatchesTheMatrixExponential)
{
    testsupport::writeFile(path("drain.mdl"), kDrain);
    const int n = 6;  // states 0..5; 6 is outside the chain
    const double lambda = asFloat(0.8), mu = asFloat(1.5);
    std::vector<double> q(n * n, 0.0);
    for (int i = 1; i < n; ++i) {
        if (i + 1 < n)
            q[i * n + i + 1] = lambda;
        q[i * n + i - 1] = mu;
    }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (j != i)
                q[i * n + i] -= q[i * n + j];

    // Uniformization alone to t = 5000 takes enough products to solve for the steady state
    // first (the absorbing state alone is its one closed class).
    const std::vector<double> times = {0, 0.5, 3, 20, 200, 5000};
    for (int start : {0, 2, 5})
        for (bool squaring : {false, true}) {
            chainwell::TransientRequest r = request({start}, times);
            r.squaring = squaring;
            const chainwell::TransientOutcome outcome = chainwell::runTransient("drain.mdl", kDrainQuery, r);
            ASSERT_TRUE(outcome.ok()) << outcome.usageError << outcome.error << outcome.queryFailure;
            EXPECT_EQ(outcome.rowsOfChain, 6);
            EXPECT_EQ(outcome.steadySolved, !squaring);
            ASSERT_EQ(outcome.rows.size(), times.size() * n);
            auto row = outcome.rows.begin();
            for (double t : times)
                EXPECT_LE(distanceFromExponential(row, q, n, t, start), 1e-10 + 1e-13)
                    << "t=" << t << " from " << start << " squaring " << squaring;
            // Absorbed by t = 5000 from anywhere, to every digit the bound leaves.
            EXPECT_NEAR(std::prev(outcome.rows.end(), n)->at(2).getDouble(), 1.0, 1e-10);
        }

    // The state in no transition has no row: it still cannot be a start.
    const chainwell::TransientOutcome outside = chainwell::runTransient("drain.mdl", kDrainQuery, request({6}, {1}));
    EXPECT_EQ(outside.usageError, "The start state 6 has no transitions: it is not in the chain");
}

const char* const kPairs = "module pairs [4];\n[0]->1 [1];\n[1]->1 [0];\n[2]->1 [3];\n[3]->1 [2];\n";
const char* const kPairsQuery = "load \"pairs\" as m\nselect i, p[i] from m for i := 0 to 3";

TEST_F(TransientRun, SquaringOverAHugeHorizonKeepsEveryDigitThatMatters)
{
    // Two closed classes (no steady state to stop at) at q*t = 2*10^12: 42 squarings.
    testsupport::writeFile(path("pairs.mdl"), kPairs);
    const chainwell::TransientOutcome outcome =
        chainwell::runTransient("pairs.mdl", kPairsQuery, request({1}, {1e12, 1e12 + 0.75}));
    ASSERT_TRUE(outcome.ok()) << outcome.usageError << outcome.error << outcome.queryFailure;
    EXPECT_FALSE(outcome.steadySolved);
    EXPECT_GT(outcome.denseProducts, 40);
    ASSERT_EQ(outcome.rows.size(), 8u);
    const double expected[4] = {0.5, 0.5, 0, 0};
    auto row = outcome.rows.begin();
    for (int t = 0; t < 2; ++t)
        for (int i = 0; i < 4; ++i, ++row)
            EXPECT_NEAR((*row)[2].getDouble(), expected[i], 1e-12) << "state " << i;
}

TEST_F(TransientRun, CancelStopsTheProducts)
{
    // Two closed classes: no steady state to stop at, 10^7 products to the end.
    testsupport::writeFile(path("pairs.mdl"), kPairs);
    std::atomic<bool> cancel{false};
    chainwell::TransientRequest r = request({0}, {1e7});
    r.squaring = false;
    r.cancel = &cancel;
    r.progress = [&cancel](const ProgressEvent& event) {
        if (event.phase == "transient")
            cancel = true;
    };
    const chainwell::TransientOutcome outcome = chainwell::runTransient("pairs.mdl", kPairsQuery, r);
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_FALSE(outcome.steadySolved);
    EXPECT_TRUE(outcome.rows.empty());
    EXPECT_GT(outcome.products, 0);
    EXPECT_LT(outcome.products, 1000000);
    EXPECT_FALSE(scratchLeft());
}

TEST(TransientTimes, RangesAndListsAndWhatIsNeither)
{
    std::vector<double> times;
    std::string error;
    ASSERT_TRUE(chainwell::parseTransientTimes("0:1:0.25", times, error)) << error;
    EXPECT_EQ(times, (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
    ASSERT_TRUE(chainwell::parseTransientTimes("5,1e3,0", times, error)) << error;
    EXPECT_EQ(times, (std::vector<double>{5, 1000, 0}));
    ASSERT_TRUE(chainwell::parseTransientTimes("2", times, error)) << error;
    EXPECT_EQ(times, (std::vector<double>{2}));

    const struct {
        const char* text;
        const char* problem;
    } bad[] = {
        {"1,-2", "--times 1,-2: the time -2 is negative"},
        {"-1:1:1", "--times -1:1:1: the time -1 is negative"},
        {"0:1", "--times 0:1: expected FROM:TO:STEP or T1,T2,..."},
        {"0:1:0", "Range of t: STEP is 0"},
        {"1,,2", "--times 1,,2: not a number: \"\""},
        {"a", "--times a: not a number: \"a\""},
    };
    for (const auto& c : bad) {
        EXPECT_FALSE(chainwell::parseTransientTimes(c.text, times, error)) << c.text;
        EXPECT_EQ(error, c.problem);
    }

    std::vector<int> coordinates;
    ASSERT_TRUE(chainwell::parseStateCoordinates("0,12,-1", coordinates, error));
    EXPECT_EQ(coordinates, (std::vector<int>{0, 12, -1}));
    for (const char* no : {"", "1,", "a", "1.5", "1 2", "99999999999"})
        EXPECT_FALSE(chainwell::parseStateCoordinates(no, coordinates, error)) << no;
}

}  // namespace
