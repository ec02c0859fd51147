// The sparse LU of the reduced balance system.
#pragma once

#include <memory>
#include <vector>

#include "solver/reduced_system.h"

class Run;

// Fill and work estimates of the sparse LU of a reduced system.
// The symbolic analysis is kept so that a following factorisation of the same system
// does not repeat it.
struct LuEstimate {
    bool valid = false;
    double peakBytes = 0;
    double flops = 0;
    std::shared_ptr<void> symbolic;
};
LuEstimate estimate_lu(const ReducedSystem& sys);

// Sparse LU solve of the reduced system; y receives the solution. `analysis` may
// carry the symbolic analysis of the same system from estimate_lu.
SparseStatus sparse_direct_solve(const ReducedSystem& sys, std::vector<double>& y, const LuEstimate* analysis,
                                 Run& run);
