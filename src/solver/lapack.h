// The solver's one use of LAPACK.
#pragma once

#include <cstdint>

// dgesv on an n×n column-major matrix a with one right-hand side b (overwritten by the
// solution); pivots is the caller's work array of n ints. Returns LAPACK's INFO: 0
// success, > 0 singular factor, < 0 an argument LAPACK rejected, or an order outside
// [1, INT_MAX] that LAPACK's int could not hold (-1, LAPACK not called). A negative
// INFO is a fault of the caller, never a property of the chain.
int lapack_dgesv(int64_t n, double* a, double* b, int* pivots);
