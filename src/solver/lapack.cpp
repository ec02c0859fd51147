// The solver's one use of LAPACK: dgesv, the LU solve with partial pivoting of the
// dense system, from OpenBLAS. Sizes are converted to LAPACK's int with a range check.
#include "solver/lapack.h"

#include <limits>

extern "C" void dgesv_(const int* n, const int* nrhs, double* a, const int* lda, int* ipiv, double* b, const int* ldb,
                       int* info);

int lapack_dgesv(int64_t n, double* a, double* b, int* pivots)
{
    if (n <= 0 || n > std::numeric_limits<int>::max())
        return -1;
    const int order = static_cast<int>(n);
    const int nrhs = 1;
    int info = 0;
    dgesv_(&order, &nrhs, a, &order, pivots, b, &order, &info);
    return info;
}
