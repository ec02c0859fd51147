// The solver's one use of LAPACK: dgesv, the LU solve with partial pivoting of the
// dense system, from OpenBLAS.
#include "solver/solver_internal.h"

extern "C" void dgesv_(const int* n, const int* nrhs, double* a, const int* lda, int* ipiv, double* b, const int* ldb,
                       int* info);

int lapack_dgesv(int32_t n, double* a, double* b, int* pivots)
{
    if (n <= 0)
        return -1;
    const int nrhs = 1;
    const int ld = n;
    int info = 0;
    dgesv_(&ld, &nrhs, a, &ld, pivots, b, &ld, &info);
    return info;
}
