// The preconditioned Krylov iteration on the reduced balance system.
#pragma once

#include "solver/reduced_system.h"

class Run;

// Preconditioned Krylov solve of the chain: BiCGSTAB with ILU(0) on the reduced
// system, stopping when the backward error of the full balance equations of x
// (x_fixed = 1) is below `target`. x receives R values (not normalised).
SparseStatus iterative_solve(const MATRIX& m, const ReducedSystem& sys, long maxIterations, double target, double* x,
                             double& residualOut, Run& run);
