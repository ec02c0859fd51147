// The order in which the automatic choice tries the sparse methods, decided from what a
// chain shows before any of them runs: its size, its band, how many dimensions its
// transitions span (all of them, and within the blocks of a nearly decomposable chain),
// and how far a cheap estimate of its solution rises above the state the methods fix.
#pragma once

#include <cstdint>
#include <vector>

#include "solver/chain.h"

// The methods of the sparse path, as steps of an order:
// - BandedGth: GTH elimination in the band (when the band is narrow and fits).
// - SparseLu: the LU in the default ordering, taken when it looks affordable (a narrow
//   envelope, or its fill analysis within half the memory and 2e10 flops); skipped otherwise.
// - NestedDissection: the LU in a nested-dissection ordering (MUMPS, else UMFPACK with
//   METIS), or in the default one when that needs less memory; skipped when none fits.
// - Iteration: BiCGSTAB with ILU(0).
// - Direct: the LU after a failed iteration: the default ordering when it fits
//   comfortably, else as NestedDissection; when nothing fits, the need goes to the figures.
//   Skipped when the SparseLu step has run.
enum class MethodStep { BandedGth, SparseLu, NestedDissection, Iteration, Direct };

struct ChainFeatures {
    int64_t rows = 0;  // R
    // The largest |target - source| of a transition; 0 for a chain without transitions.
    int64_t band = 0;
    // How the neighbourhoods of a state grow with their radius (about r^d on a grid of d
    // dimensions; 1 on a path or a cycle); measured over every transition.
    double dimensions = 0;
    // Blocks of states joined by transitions of at least 1e-4 of their source's outflow:
    // two or more make the chain nearly decomposable.
    int64_t weakBlocks = 1;
    // The growth of the neighbourhoods within one block (its strong transitions alone).
    double blockDimensions = 0;
    // Decades by which the largest value of a cheap estimate of the solution (the chain
    // lumped into the layers of a breadth-first search) lies above its value at the state
    // the methods fix; negative when not estimated.
    double decades = -1;
};

// Band up to which a chain is eliminated in its band.
constexpr int64_t kMaxGthBand = 16;
// Chains from this many rows (of the reduced system) on go to the iteration first unless
// their features say it will fail.
constexpr int64_t kIterativeFirstRows = 200000;
// A solution this many decades or more above the fixed state leaves the range of a
// double: an LU that solves for it with the fixed state at 1 overflows, while the
// iteration starts again from its largest state and scales its passes by its own answer.
// (Decades below the fixed state are harmless: the far tails of a long chain underflow
// to zero, which they are to the accuracy check.)
constexpr double kDoubleRangeDecades = 300;

// The order of the automatic choice for a chain with these features.
std::vector<MethodStep> method_order(const ChainFeatures& f);

// Whether method_order needs the estimate's decades for a chain with these features (the
// estimate takes a pass over the whole chain; it is only made when it can change the order).
bool needs_range_estimate(const ChainFeatures& f);

// The features of a chain with one closed class, measured from the state `start` of that
// class (the state the methods fix), without the range estimate (measure_range adds it).
ChainFeatures measure_features(const MATRIX& m, int32_t start);
// The estimate's decades into f.
void measure_range(const MATRIX& m, int32_t start, ChainFeatures& f);

const char* method_step_name(MethodStep step);
