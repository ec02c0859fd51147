// Figures of the last translation and solve, for `chainwell-cli solve -v`, and the
// hook through which long phases report progress. The translator and the solver fill
// their own fields; ts_mg resets the record at its start.
#pragma once

#include <functional>
#include <string>

struct SolveStats {
    long long states = 0;       // N, product of the dimension sizes
    long long rows = 0;         // R, states with at least one outgoing transition
    long long transitions = 0;  // edges recorded by the translator
    double translateMs = 0;     // parsing and enumeration
    double writeMs = 0;         // writing map, mtx, val and err
    double solveMs = 0;         // reading the mtx file, solving, writing pbt
    std::string method;         // solver method chosen ("dense LU", ...)
    double residual = -1;       // relative residual of the solution, -1 when not computed
};

// The record of the most recent ts_mg/t_mg/s_mg call in this process.
SolveStats& solveStats();

// Progress messages of long phases ("states enumerated", iterations, ...). Empty by
// default: nothing is reported unless a front end installs a reporter.
using ProgressReporter = std::function<void(const std::string&)>;
void setProgressReporter(ProgressReporter reporter);
void reportProgress(const std::string& message);
bool progressEnabled();
