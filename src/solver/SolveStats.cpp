/*
 * Keeps each thread's solve figures, progress callback, phase name, error-echo switch and cancel
 * flag in thread-local variables, so a call on one thread never sees another thread's settings.
 * reportProgress and reportFraction both end in the installed callback. Reports that carry a
 * fraction are limited by the time of the last one that passed, and setProgressPhase resets that
 * time so the first fractional report of a new phase can pass.
 */
#include "solver/SolveStats.h"

#include <chrono>

namespace solve_stats_detail {
thread_local const std::atomic<bool>* cancelFlag = nullptr;
}

namespace {
thread_local SolveStats t_stats;
thread_local ProgressCallback t_callback;
thread_local std::string t_phase;
thread_local bool t_errorEcho = true;
// Reports with a fraction come from inner loops; they reach the callback at most every
// kFractionGap, or when the phase changes.
thread_local std::chrono::steady_clock::time_point t_lastFraction;
constexpr std::chrono::milliseconds kFractionGap(100);
}  // namespace

std::string GroupingWarning::message() const
{
    return "'" + written + "' is read as " + readAs + "; write " + leftGrouped + " if that is meant";
}

SolveStats& solveStats()
{
    return t_stats;
}

void setProgressReporter(ProgressReporter reporter)
{
    if (!reporter) {
        t_callback = nullptr;
        return;
    }
    // A plain reporter is wrapped so that it receives only each event's message; the phase and the
    // fraction are dropped.
    t_callback = [reporter = std::move(reporter)](const ProgressEvent& event) { reporter(event.message); };
}

void setProgressCallback(ProgressCallback callback)
{
    t_callback = std::move(callback);
}

void setProgressPhase(const char* phase)
{
    t_phase = phase;
    // The default time point lies far in the past, so the next fractional report is not held back
    // by the gap.
    t_lastFraction = std::chrono::steady_clock::time_point();
}

void reportProgress(const std::string& message)
{
    // A negative fraction skips the rate limit, so reports without a fraction always reach an
    // installed callback.
    reportFraction(-1, message);
}

void reportFraction(double fraction, const std::string& message)
{
    if (!t_callback)
        return;
    if (fraction >= 0) {
        const auto now = std::chrono::steady_clock::now();
        if (now - t_lastFraction < kFractionGap)
            return;
        t_lastFraction = now;
    }
    t_callback(ProgressEvent{t_phase, fraction, message});
}

bool progressEnabled()
{
    return static_cast<bool>(t_callback);
}

void setCancelFlag(const std::atomic<bool>* flag)
{
    solve_stats_detail::cancelFlag = flag;
}

void setSolverErrorEcho(bool echo)
{
    t_errorEcho = echo;
}

bool solverErrorEcho()
{
    return t_errorEcho;
}
