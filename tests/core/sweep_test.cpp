// Sweeps through the core API. Strategy: the values of ranges (the floating step, both
// ends, the rounding of the texts) from a table; whole sweeps of a small birth-death model
// in a scratch directory whose rows are checked against the closed form, run on one and
// on several threads alike; a point that fails among points that succeed; the scratch
// directories are looked for under a temporary directory of the test's own.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Sweep.h"
#include "support/Files.h"
#include "support/ScratchCwd.h"

namespace fs = std::filesystem;
using chainwell::SweepRange;

namespace {

struct RangeCase {
    double from, to, step;
    std::vector<std::string> texts;
};

TEST(SweepValues, BothEndsIncludedWithTheFloatingStep)
{
    const RangeCase cases[] = {
        {0.1, 0.9, 0.1, {"0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9"}},
        {0.9, 0.1, -0.2, {"0.9", "0.7", "0.5", "0.3", "0.1"}},
        {-0.3, 0.3, 0.1, {"-0.3", "-0.2", "-0.1", "0", "0.1", "0.2", "0.3"}},
        {1, 1, 5, {"1"}},
        {1, 1, -5, {"1"}},
        // TO is not reached by a whole step: the last value is the one below it.
        {0, 1, 0.3, {"0", "0.3", "0.6", "0.9"}},
        {0, 1, 0.3333333, {"0", "0.3333333", "0.6666666", "1"}},
        {1e-5, 3e-5, 1e-5, {"1e-05", "2e-05", "3e-05"}},
        {100, 300, 100, {"100", "200", "300"}},
        // Values that are small next to the step are values, not the rounding noise of a
        // zero: FROM as written, and whatever lies off the multiples of the step.
        {1, 2000000001, 2000000000, {"1", "2000000001"}},
        {0.000001, 10, 5, {"1e-06", "5.000001", "10"}},
    };
    for (const RangeCase& c : cases) {
        SweepRange range;
        range.name = "x";
        range.from = c.from;
        range.to = c.to;
        range.step = c.step;
        EXPECT_EQ(chainwell::checkSweepRange(range), "");
        std::vector<std::string> texts;
        for (double value : chainwell::sweepValues(range))
            texts.push_back(chainwell::sweepValueText(value));
        EXPECT_EQ(texts, c.texts) << c.from << ":" << c.to << ":" << c.step;
    }
    EXPECT_EQ(chainwell::sweepValues({"x", 0.1, 0.9, 0.1}).back(), 0.9);
}

TEST(SweepValues, RangesThatAreNoRange)
{
    const struct {
        SweepRange range;
        const char* problem;
    } cases[] = {
        {{"x", 0, 1, 0}, "Range of x: STEP is 0"},
        {{"x", 0, 1, -0.1}, "Range of x: STEP -0.1 leads away from TO"},
        {{"x", 1, 0, 0.1}, "Range of x: STEP 0.1 leads away from TO"},
        {{"x", 0, 1, 1e-6}, "Range of x: more than 100000 values"},
        {{"x", 0, INFINITY, 1}, "Range of x: not a finite number"},
        {{"x", 0, 1, NAN}, "Range of x: not a finite number"},
        // The largest double's fifteen-digit text reads back as infinity.
        {{"x", -1.7976931348623157e308, -1.7976931348623157e308, 1}, "Range of x: not a finite number"},
        {{"x", 1e308, 1.7976931348623157e308, 1e308}, "Range of x: not a finite number"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chainwell::checkSweepRange(c.range), c.problem);
}

// Beside the largest double: FROM + STEP rounds to infinity, where the range's last value
// is TO.
TEST(SweepValues, AValueBesideTheLargestDoubleIsTo)
{
    const SweepRange range{"x", 7.976931348623157e307, 1.7976931348623157e308, 1.0000001e308};
    ASSERT_EQ(chainwell::checkSweepRange(range), "Range of x: not a finite number");
    const SweepRange near{"x", 7.97693134862315e307, 1.79769313486231e308, 1.0000001e308};
    ASSERT_EQ(chainwell::checkSweepRange(near), "");
    EXPECT_EQ(chainwell::sweepValues(near), (std::vector<double>{7.97693134862315e307, 1.79769313486231e308}));
}

TEST(SweepValues, NumbersAreDecimalTextsOnly)
{
    double value = 0;
    for (const char* yes : {"0", "-1.5", "+2", ".5", "1e-3", "3E2"})
        EXPECT_TRUE(chainwell::parseSweepNumber(yes, value)) << yes;
    for (const char* no : {"", " 1", "1 ", "0x10", "inf", "nan", "1e999", "1,5", "abc", "1:2"})
        EXPECT_FALSE(chainwell::parseSweepNumber(no, value)) << no;
}

// M/M/1/K with K = 10: the mean number in the system, lambda as a model number (a float).
double mm1kMean(double lambda, double mu)
{
    const double rho = double(float(lambda)) / double(float(mu));
    const int k = 10;
    return rho / (1 - rho) - (k + 1) * std::pow(rho, k + 1) / (1 - std::pow(rho, k + 1));
}

const char* const kModel = "module mm1k [11];\n#define K 10\n#define lambda 0.5\n#define mu 1\n#define d 1\n\n"
                           "for (i; 0; K-1){\n    [i]->lambda/d [i+1];\n}\n"
                           "for (i; 0; K-1){\n    [i+1]->mu [i];\n}\n";
const char* const kQuery = "load \"mm1k\" as q\nselect sum(i*p[i]) as L from q for i := 0 to 10 group 1";

class SweepRun : public testsupport::ScratchCwdTest {
protected:
    void SetUp() override
    {
        testsupport::writeFile(path("mm1k.mdl"), kModel);
        // The scratch directories of the sweep go under a temporary directory of the test.
        ScratchCwdTest::SetUp();
    }
};

TEST_F(SweepRun, RowsFollowTheClosedFormInTheOrderOfThePoints)
{
    for (unsigned threads : {1u, 2u, 3u}) {
        chainwell::SweepRequest request;
        request.threads = threads;
        const chainwell::SweepOutcome outcome =
            chainwell::runSweep("mm1k.mdl", kQuery, {{"lambda", 0.1, 0.9, 0.1}, {"mu", 1, 2, 1}}, request);
        ASSERT_TRUE(outcome.ok()) << outcome.usageError << outcome.error;
        EXPECT_EQ(outcome.points, 18u);
        EXPECT_EQ(outcome.columns, (std::vector<std::string>{"lambda", "mu", "L"}));
        ASSERT_EQ(outcome.rows.size(), 18u);
        auto row = outcome.rows.begin();
        for (int l = 1; l <= 9; ++l)
            for (int mu = 1; mu <= 2; ++mu, ++row) {
                ASSERT_EQ(row->size(), 3u);
                EXPECT_EQ((*row)[0].getDouble(), std::stod("0." + std::to_string(l)));
                EXPECT_EQ((*row)[1].getDouble(), mu);
                // The pbt file keeps six significant digits.
                EXPECT_NEAR((*row)[2].getDouble(), mm1kMean(l / 10.0, mu), 1e-5) << threads;
            }
        EXPECT_FALSE(scratchLeft());
    }
    // Nothing of the sweep beside the model.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}

TEST_F(SweepRun, AFailingPointIsReportedAndTheOthersGoOn)
{
    // d = 0 divides by zero: that point's translation fails.
    const chainwell::SweepOutcome outcome =
        chainwell::runSweep("mm1k.mdl", kQuery, {{"d", -1, 2, 1}}, chainwell::SweepRequest());
    EXPECT_FALSE(outcome.ok());
    ASSERT_EQ(outcome.failures.size(), 2u);
    // d = -1 makes the rates negative.
    EXPECT_EQ(outcome.failures[0].point, 0u);
    EXPECT_EQ(outcome.failures[0].values, "d=-1");
    EXPECT_EQ(outcome.failures[0].solve.code, 1);
    EXPECT_EQ(outcome.failures[1].point, 1u);
    EXPECT_EQ(outcome.failures[1].values, "d=0");
    EXPECT_EQ(outcome.failures[1].solve.code, 1);
    ASSERT_FALSE(outcome.failures[1].solve.syntaxErrors.empty());
    EXPECT_EQ(outcome.failures[1].solve.syntaxErrors[0].code, 15);
    ASSERT_EQ(outcome.rows.size(), 2u);
    EXPECT_EQ(outcome.rows.front()[0].getDouble(), 1);
    EXPECT_NEAR(outcome.rows.back()[1].getDouble(), mm1kMean(0.25, 1), 1e-5);
}

TEST_F(SweepRun, AQueryThatFailsWhateverThePointStopsTheSweep)
{
    // x is no name of the query: the first point solves, its query fails, and no other
    // point starts. A fault of the text is found before any point is solved.
    chainwell::SweepRequest request;
    request.threads = 1;
    int started = 0;
    request.progress = [&](const chainwell::SweepProgress& progress) { started += !progress.point.empty(); };
    chainwell::SweepOutcome outcome =
        chainwell::runSweep("mm1k.mdl", "load \"mm1k\" as q\nselect p[x] from q", {{"lambda", 1, 5, 1}}, request);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(outcome.queryFailure, "20SymbolTableException:\n  Symbol 'x' not defined");
    EXPECT_TRUE(outcome.failures.empty());
    EXPECT_TRUE(outcome.rows.empty());
    EXPECT_FALSE(outcome.ok());

    started = 0;
    outcome = chainwell::runSweep("mm1k.mdl", "load \"mm1k\" as q\nselect p[0] fro q", {{"lambda", 1, 5, 1}}, request);
    EXPECT_EQ(started, 0);
    EXPECT_EQ(outcome.queryPlace, "line 2, column 13: Unexpected token \"fro\"");
    EXPECT_FALSE(scratchLeft());
}

TEST_F(SweepRun, CancelStopsTheSweepAndRemovesItsScratch)
{
    std::atomic<bool> cancel{false};
    chainwell::SweepRequest request;
    request.cancel = &cancel;
    request.threads = 1;
    int started = 0;
    request.progress = [&](const chainwell::SweepProgress& progress) {
        if (!progress.point.empty() && ++started == 3)
            cancel = true;
    };
    const chainwell::SweepOutcome outcome =
        chainwell::runSweep("mm1k.mdl", kQuery, {{"lambda", 0.1, 0.9, 0.1}}, request);
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_LT(outcome.rows.size(), 9u);
    EXPECT_FALSE(scratchLeft());
}

TEST_F(SweepRun, RequestsThatCannotRun)
{
    const struct {
        std::vector<SweepRange> ranges;
        DefineValues fixed;
        const char* usage;
    } cases[] = {
        {{}, {}, "No range to vary"},
        {{{"nu", 1, 2, 1}}, {}, "No #define nu in the model"},
        {{{"mu", 1, 2, 1}, {"mu", 3, 4, 1}}, {}, "mu is varied twice"},
        {{{"mu", 1, 2, 1}}, {{"mu", "3"}}, "mu is both given a value and varied"},
        {{{"mu", 1, 2, 1}}, {{"nu", "3"}}, "No #define nu in the model"},
        {{{"mu", 1, 2, 1}}, {{"d", "two"}}, "Not a number for d: \"two\""},
        {{{"mu", 1, 1000, 1}, {"lambda", 1, 1000, 1}}, {}, "Too many points: more than 100000"},
        {{{"mu", 1, 2, 0}}, {}, "Range of mu: STEP is 0"},
    };
    for (const auto& c : cases) {
        chainwell::SweepRequest request;
        request.defines = c.fixed;
        const chainwell::SweepOutcome outcome = chainwell::runSweep("mm1k.mdl", kQuery, c.ranges, request);
        EXPECT_EQ(outcome.usageError, c.usage);
        EXPECT_TRUE(outcome.rows.empty());
    }
    const chainwell::SweepOutcome missing =
        chainwell::runSweep("none.mdl", kQuery, {{"mu", 1, 2, 1}}, chainwell::SweepRequest());
    EXPECT_EQ(missing.error, "Cannot open file \"none.mdl\"");
    EXPECT_FALSE(scratchLeft());
}

}  // namespace
