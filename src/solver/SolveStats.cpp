#include "solver/SolveStats.h"

namespace {
SolveStats g_stats;
ProgressReporter g_reporter;
}  // namespace

SolveStats& solveStats()
{
    return g_stats;
}

void setProgressReporter(ProgressReporter reporter)
{
    g_reporter = std::move(reporter);
}

void reportProgress(const std::string& message)
{
    if (g_reporter)
        g_reporter(message);
}

bool progressEnabled()
{
    return static_cast<bool>(g_reporter);
}
