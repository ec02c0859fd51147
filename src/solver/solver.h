// Public entry points of the steady-state solver and the choice of its method: read an
// mtx file (or take a chain built in memory), solve the balance equations and write the
// pbt file. Returns 0 or a code from 11 on; the texts of the failures go to the run (and,
// unless the run says otherwise, one line per failure to standard error).
//
// Small chains (R up to kDenseMaxRows) are solved as one dense system with LAPACK's
// dgesv; larger chains take a sparse LU of the reduced balance system or, when its fill
// is too large, a preconditioned Krylov iteration. Every solution is checked (residual,
// sum, sign) before the pbt file is written.
#pragma once

#include <string>

#include "solver/accuracy.h"
#include "solver/chain.h"
#include "solver/chain_classes.h"
#include "solver/codes.h"
#include "solver/mtx_reader.h"
#include "solver/options.h"

class Run;

// Read the mtx file, solve and write the pbt file beside it; the texts of the failures go
// to g_errorStorage when the call ends.
int s_mg(const char* mtxPath);
int s_mg(const char* mtxPath, const SolveOptions& options);
// The same within a run of the caller's: its progress, cancel flag, texts and figures.
int solve_mtx(const char* mtxPath, const SolveOptions& options, Run& run);

// Solves a built chain (solve) and writes the pbt file at pbtPath (gen_pbt); 0 or a
// solver code. A chain with more than one closed class is code 18 before any method
// runs. The figures of the solve go to the run's.
int solve_chain(MATRIX* m, const std::string& pbtPath, Run& run);

// Solves in place: afterwards rhs holds the probabilities, checked for accuracy.
int solve(MATRIX* m, Run& run);
// Writes the pbt file: header with name and R, then one line per row, "%g" or with the
// precision of m->options (format_probability).
int gen_pbt(MATRIX* m, const char* pbtPath, Run& run);
