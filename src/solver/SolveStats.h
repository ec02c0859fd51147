// Figures of the last translation and solve, the hook through which long phases report
// progress, and the cancellation flag they watch. All of it belongs to the calling
// thread: two solves on two threads keep their own figures, reporter and flag. The
// translator and the solver fill their own fields; ts_mg resets the record at its start.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A syntax error of the model as the err file lists it: line and column from 1, and the
// translator's code (syntax_message and syntax_message_english in translator.h give its
// texts).
struct SyntaxErrorAt {
    int row = 0;
    int col = 0;
    int code = 0;
};

// An unparenthesised chain of operators of one level in the model whose value depends
// on its grouping: the model language groups it from the right ("N-a-1" is N-(a-1)),
// where arithmetic elsewhere groups from the left. Line and column (from 1) of its first
// character, and its text as written, as read and grouped from the left; white space is
// kept as in the source, each run of it (line ends too) made one blank.
struct GroupingWarning {
    int row = 0;
    int col = 0;
    std::string written;      // N-a-1
    std::string readAs;       // N-(a-1)
    std::string leftGrouped;  // (N-a)-1

    // "'N-a-1' is read as N-(a-1); write (N-a)-1 if that is meant"
    std::string message() const;
};

// How many closed classes SolveStats lists by their first row.
constexpr size_t kListedClasses = 10;

struct SolveStats {
    long long states = 0;                     // N, product of the dimension sizes
    long long rows = 0;                       // R, states with at least one outgoing transition
    long long transitions = 0;                // edges recorded by the translator
    double translateMs = 0;                   // parsing and enumeration
    double writeMs = 0;                       // writing map, mtx, val and err
    double solveMs = 0;                       // building the chain, solving, writing pbt
    std::string method;                       // solver method chosen ("dense LU", ...)
    double residual = -1;                     // relative residual of the solution, -1 when not computed
    double backwardError = -1;                // componentwise backward error, -1 when not computed
    std::vector<std::string> written;         // generated files written completely, in order
    std::vector<SyntaxErrorAt> syntaxErrors;  // those listed in the err file (at most ten)
    std::vector<GroupingWarning> warnings;    // chains whose grouping matters, each once
    long long closedClasses = -1;             // closed classes of the chain, -1 when not looked for
    std::vector<int32_t> closedClassRows;     // the lowest row of each, ascending (the first kListedClasses)
    // Code 12: the state (its index in the state space) that the first transition into a
    // state without transitions leads to, as the translation handed the chain over; -1
    // when not known.
    long long absorbingState = -1;
};

// The record of the most recent ts_mg/t_mg/s_mg call on this thread.
SolveStats& solveStats();

// One progress report: the phase ("translating", "writing", "reading", "solving"), the
// fraction of the phase done (from 0 to 1, or negative when it cannot be told) and a
// short message.
struct ProgressEvent {
    std::string phase;
    double fraction = -1;
    std::string message;
};
using ProgressCallback = std::function<void(const ProgressEvent&)>;

// Progress messages of long phases ("states enumerated", iterations, ...). Empty by
// default: nothing is reported unless the caller installs a reporter on its thread.
using ProgressReporter = std::function<void(const std::string&)>;
void setProgressReporter(ProgressReporter reporter);
void setProgressCallback(ProgressCallback callback);
// The phase named in the following reports.
void setProgressPhase(const char* phase);
void reportProgress(const std::string& message);
// A report with the fraction of the phase done; such reports reach the callback at most
// ten times a second.
void reportFraction(double fraction, const std::string& message);
bool progressEnabled();

// Whether the solver also writes each of its failures as a line on standard error (the
// default) on this thread; a caller that reports the texts itself turns it off.
void setSolverErrorEcho(bool echo);
bool solverErrorEcho();

// The flag that stops the work of this thread when it becomes true (nullptr: none).
// The flag belongs to the caller and must outlive the work.
void setCancelFlag(const std::atomic<bool>* flag);
// Whether the work of this thread is to stop. Cheap enough for inner loops.
inline bool cancelRequested();

namespace solve_stats_detail {
extern thread_local const std::atomic<bool>* cancelFlag;
}

inline bool cancelRequested()
{
    const std::atomic<bool>* flag = solve_stats_detail::cancelFlag;
    return flag && flag->load(std::memory_order_relaxed);
}
