// The solver's uses of LAPACK and BLAS: dgesv, the LU solve with partial pivoting of the
// dense system, and dgemm, the product of two dense matrices, from OpenBLAS. Sizes are converted to LAPACK's int with a
// range check.
#include "solver/lapack.h"

#include <limits>

extern "C" void dgesv_(const int* n, const int* nrhs, double* a, const int* lda, int* ipiv, double* b, const int* ldb,
                       int* info);
extern "C" void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
                       const double* alpha, const double* a, const int* lda, const double* b, const int* ldb,
                       const double* beta, double* c, const int* ldc);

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

bool blas_square_product(int64_t n, const double* a, const double* b, double* c)
{
    if (n <= 0 || n > std::numeric_limits<int>::max())
        return false;
    const int order = static_cast<int>(n);
    const double one = 1, zero = 0;
    dgemm_("N", "N", &order, &order, &order, &one, a, &order, b, &order, &zero, c, &order);
    return true;
}
