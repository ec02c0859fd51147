#include "run/Run.h"

namespace {
// Reports with a fraction come from inner loops; they reach the callback at most every
// kFractionGap, or when the phase changes.
constexpr std::chrono::milliseconds kFractionGap(100);
}  // namespace

ProgressCallback messagesOnly(ProgressReporter reporter)
{
    if (!reporter)
        return nullptr;
    return [reporter = std::move(reporter)](const ProgressEvent& event) { reporter(event.message); };
}

Run::Run(ProgressCallback progress, const std::atomic<bool>* cancel, bool echoSolverErrors)
    : progress(std::move(progress)), cancelFlag(cancel), echo(echoSolverErrors)
{
}

void Run::phase(const char* name)
{
    phaseName = name;
    lastFraction = std::chrono::steady_clock::time_point();
}

void Run::report(const std::string& message)
{
    reportFraction(-1, message);
}

void Run::reportFraction(double fraction, const std::string& message)
{
    if (!progress)
        return;
    if (fraction >= 0) {
        const auto now = std::chrono::steady_clock::now();
        if (now - lastFraction < kFractionGap)
            return;
        lastFraction = now;
    }
    progress(ProgressEvent{phaseName, fraction, message});
}

void Run::syntaxError(const SyntaxErrorAt& at, const std::vector<std::pair<std::string, long long>>& counters)
{
    // The errors of a loop come again in the same order pass after pass: the place after
    // the last one met is looked at first.
    auto same = [&at](const RepeatedSyntaxError& known) {
        return known.at.row == at.row && known.at.col == at.col && known.at.code == at.code;
    };
    if (lastDistinct + 1 < distinctErrors.size() && same(distinctErrors[lastDistinct + 1])) {
        distinctErrors[++lastDistinct].meet(counters);
        return;
    }
    for (std::size_t k = 0; k < distinctErrors.size(); ++k)
        if (same(distinctErrors[k])) {
            lastDistinct = k;
            distinctErrors[k].meet(counters);
            return;
        }
    if (distinctErrors.size() >= kDistinctErrors) {
        ++distinctErrorsBeyond;
        return;
    }
    distinctErrors.push_back(RepeatedSyntaxError{at, 0, {}});
    distinctErrors.back().meet(counters);
    lastDistinct = distinctErrors.size() - 1;
}
