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
    for (RepeatedSyntaxError& known : distinctErrors)
        if (known.at.row == at.row && known.at.col == at.col && known.at.code == at.code) {
            known.meet(counters);
            return;
        }
    if (distinctErrors.size() >= kDistinctErrors) {
        ++distinctErrorsBeyond;
        return;
    }
    distinctErrors.push_back(RepeatedSyntaxError{at, 0, {}});
    distinctErrors.back().meet(counters);
}
