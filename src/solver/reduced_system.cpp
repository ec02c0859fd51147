// The reduced balance system shared by the sparse direct and the iterative solvers:
// one equation dropped and one probability fixed at 1, which leaves a nonsingular
// system for an irreducible chain without the dense row of the normalisation.
#include <algorithm>
#include <limits>

#include "solver/chain_classes.h"
#include "solver/reduced_system.h"

void build_reduced(const MATRIX& m, int32_t fixed, ReducedSystem& out)
{
    const int64_t r = m.order;
    out.n = r - 1;
    out.fixed = fixed;
    const int64_t nnzFixedCol = m.colStart[fixed + 1] - m.colStart[fixed];
    const int64_t nnz = static_cast<int64_t>(m.rowIndex.size()) - nnzFixedCol;
    out.colStart.clear();
    out.colStart.reserve(out.n + 1);
    out.rowIndex.clear();
    out.rowIndex.reserve(nnz);
    out.value.clear();
    out.value.reserve(nnz);
    out.rhs.assign(out.n, 0.0);
    out.colStart.push_back(0);
    for (int64_t c = 0; c < r; ++c) {
        if (c == fixed)
            continue;
        for (int64_t p = m.colStart[c]; p < m.colStart[c + 1]; ++p) {
            const int64_t row = m.rowIndex[p];
            if (row == fixed)
                continue;
            out.rowIndex.push_back(row < fixed ? row : row - 1);
            out.value.push_back(m.entry(c, p));
        }
        out.colStart.push_back(static_cast<int64_t>(out.rowIndex.size()));
    }
    for (int64_t p = m.colStart[fixed]; p < m.colStart[fixed + 1]; ++p) {
        const int64_t row = m.rowIndex[p];
        if (row != fixed)
            out.rhs[row < fixed ? row : row - 1] = -m.entry(fixed, p);
    }
}

void build_reduced_unknowns(const MATRIX& m, int32_t fixed, ReducedSystem& out)
{
    out.n = static_cast<int64_t>(m.order) - 1;
    out.fixed = fixed;
    std::vector<int64_t>().swap(out.colStart);
    std::vector<int64_t>().swap(out.rowIndex);
    std::vector<double>().swap(out.value);
    std::vector<double>().swap(out.rhs);
}

void expand_solution(const ReducedSystem& sys, const std::vector<double>& y, double* x)
{
    for (int64_t i = 0; i < sys.fixed; ++i)
        x[i] = y[i];
    x[sys.fixed] = 1.0;
    for (int64_t i = sys.fixed; i < sys.n; ++i)
        x[i + 1] = y[i];
}

int32_t recurrent_state(const MATRIX& m, int& closedClasses)
{
    // The analysis that solve_chain made before the solve, when there was one.
    ChainClasses found;
    const ChainClasses& classes = m.classes.count >= 0 ? m.classes : (found = closed_classes(m));
    closedClasses = classes.count > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                                    : static_cast<int>(classes.count);
    return classes.firstRows.empty() ? -1 : classes.firstRows.front();
}
