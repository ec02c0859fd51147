// The stop rule of the BiCGSTAB passes, driven as a pass drives it: each row of a case is
// one iteration with its uncalibrated residual estimate and, where the rule should ask for
// a check, the true figures of that check and what the rule should decide after it. The
// iterations between the rows listed are ones that neither check nor change the rule.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "solver/bicgstab_stop_rule.h"

using Decision = BicgstabStopRule::Decision;

// Named in failures.
void PrintTo(Decision d, std::ostream* os)
{
    static const char* const names[] = {"GoOn", "Check", "Ok", "HandOff", "Stalled", "Restart"};
    *os << names[static_cast<int>(d)];
}

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct Step {
    long it;
    double raw;  // the estimate before calibration, the same before and after the check
    Decision atIteration;
    double backwardError = 0, normwise = 0;
    Decision atCheck = Decision::GoOn;
};

// An iteration that the rule lets go on without a check.
Step iterate(long it, double raw)
{
    return {it, raw, Decision::GoOn};
}

// An iteration that the rule checks, with the check's figures and the decision after it.
Step check(long it, double raw, double backwardError, double normwise, Decision decision)
{
    return {it, raw, Decision::Check, backwardError, normwise, decision};
}

struct StartFigures {
    double error, raw;
};

struct Case {
    std::string name;
    double target, handOff;
    bool scaled;
    std::optional<StartFigures> start;
    std::vector<Step> steps;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

const double kTarget = 1e-10;
// A first pass hands off at this relative residual.
const double kHandOff = 1e-8;

const std::vector<Case> kCases = {
    // The first check comes when the estimate reaches 100 times the target; the next
    // estimate is calibrated on the check (twice as large here), which keeps iteration 4
    // from checking.
    {"FallsToTheTarget",
     kTarget,
     0,
     false,
     std::nullopt,
     {iterate(1, 1e-3), iterate(2, 1e-6), check(3, 1e-8, 2e-8, 2e-8, Decision::GoOn), iterate(4, 2e-9),
      check(5, 5e-10, 9e-11, 9e-11, Decision::Ok)}},
    // A first pass follows the relative residual, a hundred times its estimate here, and
    // hands off once it is below the hand-off level, whatever the backward error.
    {"FirstPassHandsOff",
     kTarget,
     kHandOff,
     false,
     std::nullopt,
     {iterate(10, 1e-5), check(12, 1e-8, 1e-3, 1e-6, Decision::GoOn), iterate(13, 1e-8),
      check(20, 5e-10, 1e-4, 5e-9, Decision::HandOff)}},
    {"ReachingTheTargetIsOkEvenBelowTheHandOff",
     kTarget,
     kHandOff,
     false,
     std::nullopt,
     {check(5, 1e-9, 5e-11, 1e-12, Decision::Ok)}},
    // An estimate that never falls is checked every kCheckEvery iterations, counted from
    // the last check; three checks without halving stall the pass, and a halving starts
    // the count again.
    {"StallsAfterThreeChecksWithoutHalving",
     kTarget,
     0,
     false,
     std::nullopt,
     {iterate(99, 1), check(100, 1, 1e-4, 1e-4, Decision::GoOn), iterate(199, 1),
      check(200, 1, 0.9e-4, 0.9e-4, Decision::GoOn), check(300, 1, 0.4e-4, 0.4e-4, Decision::GoOn),
      check(400, 1, 0.35e-4, 0.35e-4, Decision::GoOn), iterate(450, 1), check(500, 1, 0.3e-4, 0.3e-4, Decision::GoOn),
      check(600, 1, 0.25e-4, 0.25e-4, Decision::Stalled)}},
    // A first pass stalls on its relative residual even while the backward error halves.
    {"FirstPassStallsOnTheRelativeResidual",
     kTarget,
     kHandOff,
     false,
     std::nullopt,
     {check(100, 1, 1e-2, 1e-6, Decision::GoOn), iterate(150, 1), check(200, 1, 4e-3, 0.9e-6, Decision::GoOn),
      check(300, 1, 1e-3, 0.8e-6, Decision::GoOn), check(400, 1, 2e-4, 0.7e-6, Decision::Stalled)}},
    // A scaled pass, calibrated on its start's backward error, gives up when its figure
    // has not halved for kCheckEvery iterations, after two checks without halving...
    {"ScaledPassThatDoesNotHalveForAHundredIterations",
     kTarget,
     0,
     true,
     StartFigures{1e-6, 1e-4},
     {iterate(5, 1e-5), check(10, 5e-7, 4e-7, 4e-7, Decision::GoOn), check(60, 2.5e-8, 3e-7, 3e-7, Decision::GoOn),
      check(110, 1e-9, 2.5e-7, 2.5e-7, Decision::Stalled)}},
    // ... where a pass on the system as it stands goes on.
    {"UnscaledPassWithTheSameFiguresGoesOn",
     kTarget,
     0,
     false,
     StartFigures{1e-6, 1e-4},
     {iterate(5, 1e-5), check(10, 5e-7, 4e-7, 4e-7, Decision::GoOn), check(60, 2.5e-8, 3e-7, 3e-7, Decision::GoOn),
      check(110, 1e-9, 2.5e-7, 2.5e-7, Decision::GoOn)}},
    // An estimate three decades below the figure checked has drifted: the recurrences
    // restart, and the estimate keeps its calibration (else iteration 8 would not check).
    {"DriftedEstimateRestarts",
     kTarget,
     0,
     false,
     std::nullopt,
     {check(7, 1e-9, 1e-5, 1e-5, Decision::Restart), check(8, 5e-7, 4e-6, 4e-6, Decision::GoOn)}},
    // A start without a finite backward error leaves the estimate uncalibrated.
    {"StartWithoutAFiniteErrorIsNotCalibratedOn",
     kTarget,
     0,
     true,
     StartFigures{kInf, 1e-4},
     {check(1, 5e-9, 1e-9, 1e-9, Decision::GoOn)}},
};

class StopRule : public ::testing::TestWithParam<Case> { };

TEST_P(StopRule, DecidesAtEachStepAsExpected)
{
    const Case& c = GetParam();
    BicgstabStopRule rule(c.target, c.handOff, c.scaled);
    if (c.start)
        rule.calibrateOnStart(c.start->error, c.start->raw);
    for (const Step& step : c.steps) {
        SCOPED_TRACE("iteration " + std::to_string(step.it));
        const double estimate = rule.estimate(step.raw);
        ASSERT_EQ(step.atIteration, rule.afterIteration(step.it, estimate));
        if (step.atIteration == Decision::Check) {
            ASSERT_EQ(step.atCheck, rule.afterCheck(step.it, estimate, step.backwardError, step.normwise, step.raw));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sequences, StopRule, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
