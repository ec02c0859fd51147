/*
 * Reads an mtx file into a MATRIX and solves it through the solver's entry points, copying the
 * solution out before free_matrix runs.
 */
#include "support/MtxSolve.h"

#include "run/Run.h"

namespace testsupport {

std::vector<double> solveMtx(const std::string& path, const SolveOptions& options, int& code, Run* within)
{
    MATRIX m;
    m.options = options;
    Run own;
    // A private Run serves when the caller passes none.
    Run& run = within ? *within : own;
    code = read_mtx(path.c_str(), &m, run);
    if (code == 0)
        code = solve(&m, run);
    std::vector<double> x;
    // The solution is the m.order entries of m.rhs.
    if (code == 0)
        x.assign(m.rhs, m.rhs + m.order);
    free_matrix(&m);
    return x;
}

}  // namespace testsupport
