// Aggregation over the blocks of a nearly decomposable chain.
#pragma once

#include <cstdint>
#include <vector>

#include "solver/chain.h"

// A transition is weak when its rate is below this fraction of its source's outflow.
constexpr double kWeakCoupling = 1e-4;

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
