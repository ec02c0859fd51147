// The long run from a start state through the core API, on small models in a scratch
// directory: gambler's ruin (two absorbing ends) against its closed-form ruin probability
// and mean duration, from every start; two closed classes of two states each, entered
// from a transient state or started in; the start states that are usage errors; the
// expected times before absorption of a birth-death chain against the closed form.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/LongRun.h"
#include "core/Transient.h"
#include "support/Files.h"
#include "support/ScratchCwd.h"

namespace fs = std::filesystem;

namespace {

// A model number as the model stores it.
double asFloat(double value)
{
    return double(float(value));
}

// The probabilities p[0] .. p[n-1] of the solved model `stem`.
std::vector<double> probabilities(const std::string& stem, int n)
{
    const chainwell::QueryOutcome q =
        chainwell::runQuery("load \"" + stem + "\" as m\nselect i, p[i] from m for i := 0 to " + std::to_string(n - 1));
    EXPECT_TRUE(q.ok) << q.failure();
    std::vector<double> p;
    if (q.ok)
        for (const std::vector<Variant>& row : *q.rows)
            p.push_back(row[1].getDouble());
    return p;
}

class LongRun : public testsupport::ScratchCwdTest {
protected:
    static chainwell::SolveRequest exact()
    {
        chainwell::SolveRequest r;
        r.options.precision = 17;
        r.echoSolverErrors = false;
        return r;
    }
};

// A walk on 0..5 that goes up at lambda and down at mu; both ends absorb.
const char* const kRuin = "module ruin [6];\n#define lambda 0.75\n#define mu 1.25\n"
                          "for (i; 1; 4){\n    [i]->lambda [i+1];\n    [i]->mu [i-1];\n}\n";

TEST_F(LongRun, GamblersRuinEndsAtZeroWithTheClosedFormProbability)
{
    testsupport::writeFile(path("ruin.mdl"), kRuin);
    const int n = 5;
    const double lambda = asFloat(0.75), mu = asFloat(1.25);
    const double up = lambda / (lambda + mu), down = mu / (lambda + mu), r = down / up;
    for (int start = 0; start <= n; ++start) {
        const chainwell::LongRunOutcome outcome = chainwell::solveFrom("ruin.mdl", {start}, exact());
        ASSERT_TRUE(outcome.ok()) << outcome.usageError << outcome.error << outcome.translation.errorText();
        const bool inside = start > 0 && start < n;
        EXPECT_EQ(outcome.closedClasses, 2);
        EXPECT_EQ(outcome.transientRows, 4);
        const double ruin = (std::pow(r, start) - std::pow(r, n)) / (1 - std::pow(r, n));
        const std::vector<double> p = probabilities("ruin", n + 1);
        ASSERT_EQ(p.size(), 6u);
        EXPECT_NEAR(p[0], ruin, 1e-14) << "from " << start;
        EXPECT_NEAR(p[n], 1 - ruin, 1e-14) << "from " << start;
        for (int i = 1; i < n; ++i)
            EXPECT_EQ(p[i], 0) << "from " << start;
        // The expected number of steps of the walk, each of mean 1 / (lambda + mu).
        const double steps = start / (down - up) - n / (down - up) * (1 - std::pow(r, start)) / (1 - std::pow(r, n));
        EXPECT_NEAR(outcome.meanTime, inside ? steps / (lambda + mu) : 0, 1e-13) << "from " << start;
    }
}

TEST_F(LongRun, TwoClosedClassesShareTheProbabilityOfBeingEntered)
{
    // 2 leaves for the class {0, 1} at a and for {3, 4} at b; 5 only leads to 2.
    testsupport::writeFile(path("split.mdl"), "module split [6];\n#define a 0.3\n#define b 0.9\n"
                                              "[2]->a [1];\n[2]->b [3];\n[5]->2 [2];\n"
                                              "[0]->1.5 [1];\n[1]->0.5 [0];\n[3]->2 [4];\n[4]->3 [3];\n");
    const double a = asFloat(0.3), b = asFloat(0.9);
    struct Case {
        int start;
        double first, second;  // the probabilities of entering {0, 1} and {3, 4}
    };
    for (const Case& c :
         {Case{5, a / (a + b), b / (a + b)}, Case{2, a / (a + b), b / (a + b)}, Case{1, 1, 0}, Case{4, 0, 1}}) {
        const chainwell::LongRunOutcome outcome = chainwell::solveFrom("split.mdl", {c.start}, exact());
        ASSERT_TRUE(outcome.ok()) << outcome.usageError << outcome.error;
        EXPECT_EQ(outcome.closedClasses, 2);
        const std::vector<double> p = probabilities("split", 6);
        const std::vector<double> expected = {c.first * 0.25, c.first * 0.75, 0, c.second * 0.6, c.second * 0.4, 0};
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(p[std::size_t(i)], expected[std::size_t(i)], 1e-14) << "from " << c.start << " p[" << i << "]";
    }
}

TEST_F(LongRun, WrongStartStatesAreUsageErrorsAndWriteNoPbt)
{
    testsupport::writeFile(path("ruin.mdl"), "module ruin [7];\n[1]->1 [0];\n[1]->1 [2];\n");
    struct Case {
        std::vector<int> from;
        const char* problem;
    };
    for (const Case& c : {Case{{7}, "The start state 7 lies outside the model's states [7]"},
                          Case{{1, 0}, "The start state 1,0 has 2 coordinates; the model has 1 dimension [7]"},
                          Case{{5}, "The start state 5 has no transitions: it is not in the chain"}}) {
        const chainwell::LongRunOutcome outcome = chainwell::solveFrom("ruin.mdl", c.from, exact());
        EXPECT_EQ(outcome.usageError, c.problem);
        EXPECT_FALSE(fs::exists(path("ruin.pbt")));
    }
    const chainwell::LongRunOutcome missing = chainwell::solveFrom("none.mdl", {0}, exact());
    EXPECT_FALSE(missing.ok());
    EXPECT_FALSE(missing.translation.ok());
}

TEST_F(LongRun, TimesBeforeAbsorptionOfABirthDeathChainFollowTheClosedForm)
{
    // Up at lambda on 1..4, down at mu on 1..5: the time to go from j down to j-1 is
    // theta_j = sum over m = 0..5-j of lambda^m / mu^(m+1), the mean time to reach 0 from
    // k the sum of theta_1 .. theta_k.
    testsupport::writeFile(path("bd.mdl"), "module bd [6];\n#define lambda 0.8\n#define mu 1.5\n"
                                           "for (i; 1; 4){\n    [i]->lambda [i+1];\n}\n"
                                           "for (i; 1; 5){\n    [i]->mu [i-1];\n}\n");
    const double lambda = asFloat(0.8), mu = asFloat(1.5);
    const int n = 5;
    auto theta = [&](int j) {
        double sum = 0;
        for (int m = 0; m <= n - j; ++m)
            sum += std::pow(lambda, m) / std::pow(mu, m + 1);
        return sum;
    };
    for (int start : {1, 3, 5, 0}) {
        chainwell::AbsorbRequest request;
        request.from = {start};
        const chainwell::AbsorbOutcome outcome =
            chainwell::runAbsorb("bd.mdl", "load \"bd\" as m\nselect i, p[i] as y from m for i := 0 to 5", request);
        ASSERT_TRUE(outcome.ok()) << outcome.usageError << outcome.error << outcome.queryFailure;
        double expected = 0;
        for (int j = 1; j <= start; ++j)
            expected += theta(j);
        EXPECT_NEAR(outcome.meanTime, expected, 1e-13) << "from " << start;
        EXPECT_EQ(outcome.columns, (std::vector<std::string>{"col1", "y"}));
        ASSERT_EQ(outcome.rows.size(), 6u);
        // p[0] is the probability of entering the absorbing state, the others the times;
        // their total is the mean time.
        double total = 0;
        for (const std::vector<Variant>& row : outcome.rows)
            if (row[0].getDouble() > 0)
                total += row[1].getDouble();
        EXPECT_NEAR(outcome.rows.front()[1].getDouble(), 1.0, 1e-14);
        EXPECT_NEAR(total, expected, 1e-12) << "from " << start;
    }
    EXPECT_FALSE(fs::exists(path("bd.pbt")));
}

}  // namespace
