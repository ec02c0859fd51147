// The reader of the mtx file into the solver's record.
#pragma once

#include "solver/chain.h"

class Run;

// Reads the mtx file into the record (and, on the dense path, builds the dense system
// with the normalisation in its first row). 0 or a solver code; a cancelled read is
// SOLVER_CANCELLED (nothing reported).
int read_mtx(const char* path, MATRIX* m, Run& run);
