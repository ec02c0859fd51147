// The solver's side of what a caller may ask of a solve (run/Options.h): the size up to
// which a chain is solved densely.
#pragma once

#include <cstdint>

#include "run/Options.h"

// Chains with at most this many rows are solved densely unless a method is forced.
constexpr int32_t kDenseMaxRows = 2000;
