#include "support/MtxSolve.h"

namespace testsupport {

std::vector<double> solveMtx(const std::string& path, const SolveOptions& options, int& code)
{
    MATRIX m;
    m.options = options;
    code = read_mtx(path.c_str(), &m);
    if (code == 0)
        code = solve(&m);
    std::vector<double> x;
    if (code == 0)
        x.assign(m.rhs, m.rhs + m.order);
    free_matrix(&m);
    return x;
}

}  // namespace testsupport
