// The solver's result codes and the one way its failures are reported.
#pragma once

#include <string>

class Run;
struct SolveAttempt;

// Result codes of the solver (0 is success).
enum SolverCode {
    SOLVER_OK = 0,
    SOLVER_OUT_OF_MEMORY = 11,
    SOLVER_ABSORBING = 12,
    SOLVER_CANNOT_OPEN = 13,
    SOLVER_CANNOT_CLOSE = 14,
    SOLVER_MISSING_MODULE = 15,
    SOLVER_EXPECTED_BRACKET = 16,
    SOLVER_EXPECTED_NUMBER = 17,
    SOLVER_NOT_SOLVED = 18,
    SOLVER_MALFORMED = 19,
    // Not a result of the solver's own: the caller's cancel flag stopped the work.
    SOLVER_CANCELLED = -1,
    // Not a result for the caller either: a LAPACK call rejected its arguments, a fault of
    // the solver's own; solve() reports it as code 18 with "(internal error)" added.
    SOLVER_INTERNAL = -3,
};

// Reports one solver failure: the code's message followed by `detail` on standard
// error (one line) and in the error collector. Returns the code.
int solver_error(int code, const std::string& detail, Run& run);

// "METHOD, T ms[, N iterations]: solved (backward error E)": one attempt as -v and the
// progress list it.
std::string attempt_text(const SolveAttempt& attempt);
// The line that follows code 18 when the direct method does not fit: "The direct method
// needs about 2.8 GB, 1.5 GB available" (MB below a gigabyte).
std::string direct_memory_text(double needBytes, double availableBytes);
