// When a BiCGSTAB pass checks its true residual and when it ends. The iteration itself
// only sees an estimate (the 1-norm of its updated residual relative to the operator,
// calibrated on the last true check); the rule reads that estimate after each iteration
// and the true figures at each check, and decides.
//
// A pass follows one figure: the relative (normwise) residual when it has a hand-off
// level (the first pass, on the equations as they stand), else the backward error (a
// scaled pass, where the two are one figure). It checks each time the estimate falls a
// decade below the figure of the last check, and at least every kCheckEvery iterations;
// it stops
//   Ok        when the backward error is below the target,
//   HandOff   when the relative residual is below the hand-off level (the backward error
//             has not followed it down),
//   Stalled   when the figure followed has not halved over kStalledChecks checks, or, in
//             a scaled pass, for kCheckEvery iterations;
// and asks for a Restart of the recurrences from the true residual when the estimate has
// drifted three decades below the figure checked.
#pragma once

#include <limits>

class BicgstabStopRule {
public:
    enum class Decision {
        GoOn,     // iterate on
        Check,    // compute the true figures now and pass them to afterCheck
        Ok,       // converged: the backward error is below the target
        HandOff,  // give the solve to the next pass: the relative residual is low enough
        Stalled,  // give up this pass: the figure followed no longer falls
        Restart,  // restart the recurrences from the true residual, then iterate on
    };

    static constexpr int kStalledChecks = 3;
    static constexpr long kCheckEvery = 100;

    // handOff > 0 for a pass that follows the relative residual and hands off below it;
    // `scaled` for a pass on the scaled system (with a start).
    BicgstabStopRule(double target, double handOff, bool scaled);

    // A scaled pass's estimate can start out as much as the number of states above the
    // backward error (their largest): the start's own backward error calibrates it, given
    // with the start's uncalibrated estimate `raw`. Ignored unless both are positive and
    // the error is finite.
    void calibrateOnStart(double startError, double raw);

    // The calibrated estimate of an iteration whose uncalibrated one is `raw`.
    double estimate(double raw) const { return raw * ratio; }

    // After iteration `it`, whose calibrated estimate is `estimate`: Check or GoOn.
    Decision afterIteration(long it, double estimate) const;

    // After the check at iteration `it`: the estimate that the iteration had, the true
    // backward error and relative residual, and the uncalibrated estimate recomputed with
    // the check's scale (`raw`, which recalibrates the estimate when the pass goes on).
    // Ok, HandOff, Stalled, Restart or GoOn.
    Decision afterCheck(long it, double estimate, double backwardError, double normwise, double raw);

private:
    double target;
    double handOff;
    bool scaled;
    // Estimate below which the next check comes.
    double checkBelow;
    long lastCheck = 0;
    // The lowest figure followed so far, the checks since it last halved and the
    // iteration at which it last did.
    double best = std::numeric_limits<double>::infinity();
    int stalled = 0;
    long halvedAt = 0;
    // Calibrated estimate over uncalibrated one, from the last check.
    double ratio = 1;
};
