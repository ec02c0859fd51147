// Grassmann-Taksar-Heyman elimination: dense, and in a band.
#pragma once

#include <cstdint>
#include <vector>

#include "solver/chain.h"

class Run;

// The stationary vector by Grassmann–Taksar–Heyman elimination, accurate entrywise; uses
// m.matrix (R·R) as its work space and writes m.rhs (not normalised). `recurrent` is a
// state of the chain's only closed class. False when the elimination finds no way on
// (more than one closed class) or is cancelled.
bool gth_solve(MATRIX& m, int32_t recurrent, Run& run);
// GTH on a dense n×n row-major matrix of rates q (the diagonal ignored; overwritten):
// x gets the stationary vector with x[0] = 1, position 0 being in the only closed class.
// False when the elimination finds no way on, or is cancelled (when a run is given).
bool gth_dense(double* q, int64_t n, std::vector<double>& x, const Run* cancellable);

// GTH elimination in a band of the given half-width, in n·band² steps and n·(2·band+1)
// doubles: fromTop censors the states from the last to the first, otherwise from the
// first to the last; the state that stays (the first or the last) must lie in the only
// closed class. Writes m.rhs (not normalised); false when the elimination finds no way
// on or is cancelled.
bool banded_gth_solve(MATRIX& m, int64_t band, bool fromTop, Run& run);
