// The reduced balance system shared by the sparse direct and the iterative solvers.
#pragma once

#include <cstdint>
#include <vector>

#include "solver/chain.h"

enum class SparseStatus { Ok, Singular, OutOfMemory, NotConverged, Unavailable, Cancelled };

// The balance system with the equation and the unknown of state `fixed` removed:
// A' y = b' where A' is A without row and column `fixed`, and b' is minus column
// `fixed` of A without its row `fixed`. Stored compressed by column (64-bit indices
// as the sparse LU wants them); unknown i of the reduced system is state i, or i+1
// from `fixed` on.
struct ReducedSystem {
    int64_t n = 0;
    int32_t fixed = 0;
    std::vector<int64_t> colStart;
    std::vector<int64_t> rowIndex;
    std::vector<double> value;
    std::vector<double> rhs;
};
void build_reduced(const MATRIX& m, int32_t fixed, ReducedSystem& out);
// The same without the matrix and the right-hand side: n and fixed only (the iteration
// takes its rows and its residuals from the chain itself).
void build_reduced_unknowns(const MATRIX& m, int32_t fixed, ReducedSystem& out);
// A state of the chain's only closed class (the lowest-numbered one), which has a
// positive probability and so can be fixed at 1; closedClasses tells how many closed
// classes there are (more than one: no unique solution). Uses m.classes when known.
int32_t recurrent_state(const MATRIX& m, int& closedClasses);
// The full vector of R values from the reduced solution y and x_fixed = 1.
void expand_solution(const ReducedSystem& sys, const std::vector<double>& y, double* x);
