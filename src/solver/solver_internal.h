// Pieces shared between the solver's source files and not part of its public surface:
// the one LAPACK call, the reduced balance system, the sparse direct and the iterative
// solvers (the memory probe comes from platform/AvailableMemory.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/AvailableMemory.h"
#include "solver/solver.h"

// Within its scope, results and operands below the smallest normal double count as zero
// (on x86). The probabilities of long chains fall far below it, and arithmetic on
// subnormal numbers is many times slower; a probability under 1e-308 is 0 to any reader.
class FlushSubnormals {
public:
    FlushSubnormals();
    ~FlushSubnormals();
    FlushSubnormals(const FlushSubnormals&) = delete;
    FlushSubnormals& operator=(const FlushSubnormals&) = delete;

private:
    unsigned saved = 0;
};

// dgesv on an n×n column-major matrix a with one right-hand side b (overwritten by the
// solution); pivots is the caller's work array of n ints. Returns LAPACK's INFO: 0
// success, > 0 singular factor, < 0 bad argument.
int lapack_dgesv(int32_t n, double* a, double* b, int* pivots);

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
// The same without the matrix: n, fixed and rhs only (the iteration takes its rows
// from the chain itself).
void build_reduced_rhs(const MATRIX& m, int32_t fixed, ReducedSystem& out);
// A state of the chain's only closed class (the lowest-numbered one), which has a
// positive probability and so can be fixed at 1; closedClasses tells how many closed
// classes there are (more than one: no unique solution). Uses m.classes when known.
int32_t recurrent_state(const MATRIX& m, int& closedClasses);
// Finds the closed classes of a built chain into m->classes and the run's figures. More than
// one is reported as code 18 at once; 0 otherwise (a chain without rows is left to
// solve()). Out of memory is code 11.
int check_closed_classes(MATRIX* m, Run& run);
// The full vector of R values from the reduced solution y and x_fixed = 1.
void expand_solution(const ReducedSystem& sys, const std::vector<double>& y, double* x);

// The stationary vector by Grassmann–Taksar–Heyman elimination, accurate entrywise; uses
// m.matrix (R·R) as its work space and writes m.rhs (not normalised). `recurrent` is a
// state of the chain's only closed class. False when the elimination finds no way on
// (more than one closed class) or is cancelled.
bool gth_solve(MATRIX& m, int32_t recurrent, Run& run);
// GTH on a dense n×n row-major matrix of rates q (the diagonal ignored; overwritten):
// x gets the stationary vector with x[0] = 1, position 0 being in the only closed class.
// False when the elimination finds no way on, or is cancelled (when a run is given).
bool gth_dense(double* q, int64_t n, std::vector<double>& x, const Run* cancellable);

// The blocks of a nearly decomposable chain: the classes of states joined by transitions
// of at least 1e-4 of their source's outflow rate. count < 2 (no blocks to aggregate)
// or count = 0 with blockOf empty when there are too many to aggregate.
struct WeakBlocks {
    int64_t count = 0;
    std::vector<int32_t> blockOf;
};
WeakBlocks weak_blocks(const MATRIX& m);
// One aggregation step on x (any positive scale; it comes out summing to 1): the mass
// of every block from the small chain between the blocks. False when it cannot be made.
bool aggregate_correct(const MATRIX& m, const WeakBlocks& blocks, double* x);

// The largest distance |target - source| of a transition of the chain.
int64_t chain_bandwidth(const MATRIX& m);
// GTH elimination in a band of the given half-width, in n·band² steps and n·(2·band+1)
// doubles: fromTop censors the states from the last to the first, otherwise from the
// first to the last; the state that stays (the first or the last) must lie in the only
// closed class. Writes m.rhs (not normalised); false when the elimination finds no way
// on or is cancelled.
bool banded_gth_solve(MATRIX& m, int64_t band, bool fromTop, Run& run);

enum class SparseStatus { Ok, Singular, OutOfMemory, NotConverged, Unavailable, Cancelled };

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
SparseStatus sparse_direct_solve(const ReducedSystem& sys, std::vector<double>& y,
                                 const LuEstimate* analysis, Run& run);

// Preconditioned Krylov solve of the chain: BiCGSTAB with ILU(0) on the reduced
// system, stopping when the backward error of the full balance equations of x
// (x_fixed = 1) is below `target`. x receives R values (not normalised).
SparseStatus iterative_solve(const MATRIX& m, const ReducedSystem& sys, long maxIterations, double target, double* x,
                             double& residualOut, Run& run);

// Whether x (x_fixed = 1) has an entry a million times larger than the fixed one: the
// fixed state's probability is tiny next to others' (the first state of a chain that
// drifts away from it), and an iteration against it works on numbers far apart.
bool far_from_fixed(const double* x, int64_t n);
// Sets the probabilities of the chain's transient states (m.classes) to 0 exactly; a
// method leaves rounding noise there, which no rate of the chain could balance.
void zero_transient(const MATRIX& m, double* x);
// Componentwise backward error of x (any positive scale) for the full balance system,
// with the floor of kProbabilityFloor (see kMaxBackwardError); with `relativeResidual`,
// also the relative residual of x.
double backward_error(const MATRIX& m, const double* x, double* relativeResidual = nullptr);
