// The closed classes of a chain: more than one means no unique steady state.
#pragma once

#include "solver/chain.h"

class Run;

// The closed classes of the chain (transitions of rate 0 connect nothing).
ChainClasses closed_classes(const MATRIX& m);

// Finds the closed classes of a built chain into m->classes and the run's figures. More than
// one is reported as code 18 at once; 0 otherwise (a chain without rows is left to
// solve()). Out of memory is code 11.
int check_closed_classes(MATRIX* m, Run& run);
