// The solver's uses of LAPACK and BLAS.
#pragma once

#include <cstdint>

// dgesv on an n×n column-major matrix a with one right-hand side b (overwritten by the
// solution); pivots is the caller's work array of n ints. Returns LAPACK's INFO: 0
// success, > 0 singular factor, < 0 an argument LAPACK rejected, or an order outside
// [1, INT_MAX] that LAPACK's int could not hold (-1, LAPACK not called). A negative
// INFO is a fault of the caller, never a property of the chain.
int lapack_dgesv(int64_t n, double* a, double* b, int* pivots);
// c = a b for n×n column-major matrices (c apart from both); false, nothing computed, for
// an order outside [1, INT_MAX].
bool blas_square_product(int64_t n, const double* a, const double* b, double* c);
