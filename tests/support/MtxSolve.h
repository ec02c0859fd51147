// The solution of an mtx file at full precision, read and solved through the solver's
// own entry points (a pbt file keeps six digits).
#pragma once

#include <string>
#include <vector>

#include "run/Run.h"
#include "solver/solver.h"

namespace testsupport {

// The probabilities, or empty with the solver's code in `code` when it failed; within the
// caller's run when one is given.
std::vector<double> solveMtx(const std::string& path, const SolveOptions& options, int& code, Run* within = nullptr);

}  // namespace testsupport
