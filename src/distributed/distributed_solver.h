// The steady-state solve of an mtx file by every rank of an MPI job (PETSc must be
// started, see MpiJob): each rank reads its share of the rows, the reduced balance
// system (one state fixed at 1, its equation dropped) is assembled as one PETSc
// parallel matrix and solved by MUMPS, or by a Krylov method with a parallel
// preconditioner when PETSc's options ask for one; the solution is checked state by
// state as the sequential solver checks it, and each rank writes its lines of the pbt
// file at their byte offset. Codes and texts are the sequential solver's.
#pragma once

#include <string>

#include "core/DistributedSolve.h"

struct ChainClasses;
class Run;

namespace chainwell::distributed {

struct DistributedFigures {
    DistributedPhases phases;   // ranks, the time of each phase, iterations, peak memory
    long long rows = 0;         // R
    long long transitions = 0;  // over all ranks, as read
    std::string method;         // "MUMPS LU", "bcgs with bjacobi", ...
    double backwardError = -1;
    double residual = -1;
};

// Collective: every rank calls it with the same arguments, but for `classes`, which only
// rank 0's is read: the closed classes of the chain as the sequential solver finds them
// (closed_classes), one class whose lowest row is fixed first and whose transient rows
// end at 0, as in the sequential answer (anything else is code 18). Returns 0 or a
// solver code, the same on every rank; on rank 0 the text of a failure goes to `run` (as
// the sequential solver reports it). precision as for the pbt file of the sequential
// solver.
int solve_mtx_distributed(const std::string& mtxPath, const std::string& pbtPath, int precision,
                          const ChainClasses& classes, Run& run, DistributedFigures& figures);

}  // namespace chainwell::distributed
