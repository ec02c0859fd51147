#include "solver/bicgstab_stop_rule.h"

#include <algorithm>
#include <cmath>

BicgstabStopRule::BicgstabStopRule(double target, double handOff, bool scaled)
    : target(target), handOff(handOff), scaled(scaled), checkBelow(std::max(target * 100, handOff))
{
}

void BicgstabStopRule::calibrateOnStart(double startError, double raw)
{
    if (raw > 0 && std::isfinite(startError) && startError > 0) {
        ratio = startError / raw;
        best = startError;
    }
}

BicgstabStopRule::Decision BicgstabStopRule::afterIteration(long it, double estimate) const
{
    return estimate <= checkBelow || it - lastCheck >= kCheckEvery ? Decision::Check : Decision::GoOn;
}

BicgstabStopRule::Decision BicgstabStopRule::afterCheck(long it, double estimate, double backwardError, double normwise,
                                                        double raw)
{
    lastCheck = it;
    const double tracked = handOff > 0 ? normwise : backwardError;
    const double trackedTarget = handOff > 0 ? handOff : target;
    // Next check a decade lower, or just under the target once it is near: the estimate
    // is calibrated on this check below.
    checkBelow = std::max(tracked / 10, 0.8 * trackedTarget);
    if (backwardError <= target)
        return Decision::Ok;
    if (handOff > 0 && normwise <= handOff)
        return Decision::HandOff;
    if (tracked <= 0.5 * best) {
        stalled = 0;
        halvedAt = it;
    } else {
        ++stalled;
    }
    best = std::min(best, tracked);
    // A scaled pass also gives up when its figure has not halved (from its start's on)
    // for kCheckEvery iterations: with a calibrated estimate its checks can be a hundred
    // iterations apart, and three of them would prolong a failing pass by hundreds of
    // iterations.
    if (stalled >= kStalledChecks || (scaled && it - halvedAt >= kCheckEvery))
        return Decision::Stalled;
    if (estimate < 1e-3 * tracked)
        return Decision::Restart;
    if (raw > 0)
        ratio = tracked / raw;
    return Decision::GoOn;
}
