// The sparse LU of the reduced balance system.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "solver/reduced_system.h"

class Run;

// The fill-reducing ordering of the sparse LU. The default (approximate minimum degree)
// suits chains of one dimension and narrow bands, and its analysis is quick; nested
// dissection (METIS) keeps the fill of chains of two and more dimensions far smaller
// (their separators are a face of the grid, not a whole band), at the cost of a slower
// analysis. Without METIS the nested dissection falls back to the default.
enum class LuOrdering { Default, NestedDissection };

// Fill and work estimates of the sparse LU of a reduced system, from its symbolic
// analysis: the peak memory of the factorisation (an upper bound) and its flops. The
// analysis is kept so that a following factorisation of the same system does not
// repeat it.
struct LuEstimate {
    bool valid = false;
    double peakBytes = 0;
    double flops = 0;
    std::shared_ptr<void> symbolic;
};
LuEstimate estimate_lu(const ReducedSystem& sys, LuOrdering ordering = LuOrdering::Default);

// Sparse LU solve of the reduced system; y receives the solution. `analysis` may
// carry the symbolic analysis of the same system from estimate_lu; without it the
// system is analysed in `ordering`.
SparseStatus sparse_direct_solve(const ReducedSystem& sys, std::vector<double>& y, const LuEstimate* analysis,
                                 LuOrdering ordering, Run& run);

// Refines y, a direct solution of sys, by steps computed from the residual in extended
// precision and judged state by state (the slow states of a stiff chain need it; a
// factorisation's own refinement is left out): correct(r, d) solves A d = r with the same
// factors (false when it fails). Steps are kept while the componentwise backward error
// falls, at most four, down to 1e-15.
void refine_solution(const ReducedSystem& sys, std::vector<double>& y,
                     const std::function<bool(const std::vector<double>& r, std::vector<double>& d)>& correct);
