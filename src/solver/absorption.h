// The long run of a chain with several closed classes (absorbing states among them), from
// one start row. The rows outside every closed class are transient: the expected time
// spent in each of them before a closed class is entered solves
//     sum over transient i of y_i Q(i, j) = -[j is the start]   for every transient j,
// the transposed generator restricted to the transient rows (dense LU up to
// kDenseMaxRows rows, the sparse LU beyond). A class C is entered with probability
// sum over transient i of y_i times the rates from i into C, and in the long run holds
// that probability spread by its own stationary distribution (the class solved as a chain
// of its own by solve()); transient rows hold 0. A start inside a closed class enters it
// with probability 1.
#pragma once

#include <cstdint>
#include <vector>

#include "solver/chain.h"

class Run;

struct Absorption {
    // Of every row: the expected time spent there before a closed class is entered (0 in
    // the closed classes).
    std::vector<double> visits;
    // Of every row: the probability of entering its closed class (0 outside them).
    std::vector<double> entry;
    // Of every row: the long-run probability from the start.
    std::vector<double> longRun;
    int64_t closedClasses = 0;
    int64_t transientRows = 0;
    // The expected time before a closed class is entered: the sum of the visits.
    double meanTime = 0;
};

// Fills `out` for the chain in m (columns as chain.h describes them) started in row
// `start` (0-based). 0, SOLVER_OUT_OF_MEMORY, SOLVER_NOT_SOLVED (a linear solve failed;
// reported) or SOLVER_CANCELLED.
int absorption(const MATRIX& m, int32_t start, Absorption& out, Run& run);
