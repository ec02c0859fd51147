// Iterative solve of the reduced balance system for chains whose LU fill is too large:
// BiCGSTAB, right-preconditioned with an incomplete LU without fill (ILU(0)) in the
// natural order of the states. Convergence is judged on the true residual of the full
// balance equations, recomputed from the iterate, never on the change between iterates.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>

#include "solver/SolveStats.h"
#include "solver/solver_internal.h"

namespace {

// The reduced matrix compressed by row, with its ILU(0) factors in a second value array
// on the same pattern (unit lower part below the diagonal, upper part from it).
struct RowMatrix {
    int64_t n = 0;
    std::vector<int64_t> rowStart;
    std::vector<int32_t> col;
    std::vector<double> a;
    std::vector<float> lu;  // single precision halves the memory traffic of each sweep
    std::vector<int64_t> diag;
    std::vector<double> invDiag;
};

void toRows(const ReducedSystem& sys, RowMatrix& m)
{
    const int64_t n = sys.n;
    m.n = n;
    m.rowStart.assign(n + 1, 0);
    for (int64_t r : sys.rowIndex)
        ++m.rowStart[r + 1];
    for (int64_t i = 0; i < n; ++i)
        m.rowStart[i + 1] += m.rowStart[i];
    const size_t nnz = sys.rowIndex.size();
    m.col.resize(nnz);
    m.a.resize(nnz);
    std::vector<int64_t> next(m.rowStart.begin(), m.rowStart.end() - 1);
    for (int64_t c = 0; c < n; ++c)
        for (int64_t p = sys.colStart[c]; p < sys.colStart[c + 1]; ++p) {
            int64_t q = next[sys.rowIndex[p]]++;
            m.col[q] = static_cast<int32_t>(c);
            m.a[q] = sys.value[p];
        }
}

// ILU(0); false when a pivot vanishes (a state without any way out in the reduced chain).
bool factorise(RowMatrix& m)
{
    const int64_t n = m.n;
    std::vector<double> lu(m.a);
    m.diag.assign(n, -1);
    for (int64_t i = 0; i < n; ++i)
        for (int64_t p = m.rowStart[i]; p < m.rowStart[i + 1]; ++p)
            if (m.col[p] == i)
                m.diag[i] = p;
    std::vector<int64_t> where(n, -1);
    for (int64_t i = 0; i < n; ++i) {
        if (m.diag[i] < 0)
            return false;
        for (int64_t p = m.rowStart[i]; p < m.rowStart[i + 1]; ++p)
            where[m.col[p]] = p;
        for (int64_t p = m.rowStart[i]; p < m.diag[i]; ++p) {
            const int64_t k = m.col[p];
            const double f = lu[p] / lu[m.diag[k]];
            lu[p] = f;
            for (int64_t q = m.diag[k] + 1; q < m.rowStart[k + 1]; ++q) {
                int64_t w = where[m.col[q]];
                if (w >= 0)
                    lu[w] -= f * lu[q];
            }
        }
        for (int64_t p = m.rowStart[i]; p < m.rowStart[i + 1]; ++p)
            where[m.col[p]] = -1;
        const double d = lu[m.diag[i]];
        if (d == 0 || !std::isfinite(d))
            return false;
    }
    m.lu.assign(lu.begin(), lu.end());
    m.invDiag.resize(n);
    for (int64_t i = 0; i < n; ++i)
        m.invDiag[i] = 1.0 / lu[m.diag[i]];
    for (float v : m.lu)
        if (!std::isfinite(v))
            return false;
    return true;
}

// z = (LU)^{-1} r.
void precondition(const RowMatrix& m, const std::vector<double>& r, std::vector<double>& z)
{
    const int64_t n = m.n;
    for (int64_t i = 0; i < n; ++i) {
        double s = r[i];
        for (int64_t p = m.rowStart[i]; p < m.diag[i]; ++p)
            s -= m.lu[p] * z[m.col[p]];
        z[i] = s;
    }
    for (int64_t i = n - 1; i >= 0; --i) {
        double s = z[i];
        for (int64_t p = m.diag[i] + 1; p < m.rowStart[i + 1]; ++p)
            s -= m.lu[p] * z[m.col[p]];
        z[i] = s * m.invDiag[i];
    }
}

void multiply(const RowMatrix& m, const std::vector<double>& x, std::vector<double>& y)
{
    for (int64_t i = 0; i < m.n; ++i) {
        double s = 0;
        for (int64_t p = m.rowStart[i]; p < m.rowStart[i + 1]; ++p)
            s += m.a[p] * x[m.col[p]];
        y[i] = s;
    }
}

double dot(const std::vector<double>& a, const std::vector<double>& b)
{
    double s = 0;
    for (size_t i = 0; i < a.size(); ++i)
        s += a[i] * b[i];
    return s;
}

double sumAbs(const std::vector<double>& a)
{
    double s = 0;
    for (double v : a)
        s += std::fabs(v);
    return s;
}

double maxAbs(const std::vector<double>& a)
{
    double s = 0;
    for (double v : a)
        s = std::max(s, std::fabs(v));
    return s;
}

class Bicgstab {
public:
    Bicgstab(const MATRIX& chain, const ReducedSystem& sys, const RowMatrix& m, double* x)
        : chain(chain), sys(sys), m(m), xFull(x), n(m.n), y(n, 0.0), r(n), rHat(n), p(n, 0.0),
          v(n, 0.0), s(n), t(n), pHat(n), sHat(n)
    {
        for (int64_t i = 0; i < n; ++i) {
            double rowSum = 0;
            for (int64_t q = m.rowStart[i]; q < m.rowStart[i + 1]; ++q)
                rowSum += std::fabs(m.a[q]);
            normA = std::max(normA, rowSum);
        }
    }

    SparseStatus run(long maxIterations, double target, double& residual)
    {
        restartFromTrueResidual();
        auto lastReport = std::chrono::steady_clock::now();
        int breakdowns = 0;
        residual = std::numeric_limits<double>::infinity();
        double checkBelow = target * 100;
        if (maxAbs(r) == 0) {
            residual = trueResidual();
            if (residual <= target)
                return SparseStatus::Ok;
        }
        for (long it = 1; it <= maxIterations; ++it) {
            const double rhoNew = dot(rHat, r);
            if (rhoNew == 0 || !std::isfinite(rhoNew)) {
                if (++breakdowns > 5)
                    return SparseStatus::NotConverged;
                restartFromTrueResidual();
                continue;
            }
            const double beta = (rhoNew / rho) * (alpha / omega);
            rho = rhoNew;
            for (int64_t i = 0; i < n; ++i)
                p[i] = r[i] + beta * (p[i] - omega * v[i]);
            precondition(m, p, pHat);
            multiply(m, pHat, v);
            const double rv = dot(rHat, v);
            if (rv == 0 || !std::isfinite(rv)) {
                if (++breakdowns > 5)
                    return SparseStatus::NotConverged;
                restartFromTrueResidual();
                continue;
            }
            alpha = rho / rv;
            for (int64_t i = 0; i < n; ++i)
                s[i] = r[i] - alpha * v[i];
            precondition(m, s, sHat);
            multiply(m, sHat, t);
            const double tt = dot(t, t);
            omega = tt > 0 ? dot(t, s) / tt : 0;
            for (int64_t i = 0; i < n; ++i) {
                y[i] += alpha * pHat[i] + omega * sHat[i];
                r[i] = s[i] - omega * t[i];
            }
            // The dropped balance equation's residual is minus the sum of the others, so
            // the 1-norm of the reduced residual bounds the full one.
            const double estimate = sumAbs(r) / (normA * std::max(1.0, maxAbs(y)));
            if (progressEnabled() &&
                std::chrono::steady_clock::now() - lastReport > std::chrono::seconds(1)) {
                lastReport = std::chrono::steady_clock::now();
                char line[120];
                std::snprintf(line, sizeof line, "Iteration %ld: residual %.3g", it, estimate);
                reportProgress(line);
            }
            if (estimate <= checkBelow) {
                residual = trueResidual();
                checkBelow = estimate / 10;
                if (progressEnabled()) {
                    char line[120];
                    std::snprintf(line, sizeof line, "Iteration %ld: true residual %.3g", it, residual);
                    reportProgress(line);
                }
                if (residual <= target)
                    return SparseStatus::Ok;
                // Restart only when the updated residual has drifted from the true one.
                if (estimate < 1e-3 * residual)
                    restartFromTrueResidual();
                continue;
            }
            if (omega == 0 || !std::isfinite(estimate)) {
                if (++breakdowns > 5)
                    return SparseStatus::NotConverged;
                restartFromTrueResidual();
            }
        }
        residual = trueResidual();
        return residual <= target ? SparseStatus::Ok : SparseStatus::NotConverged;
    }

private:
    double trueResidual()
    {
        expand_solution(sys, y, xFull);
        return relative_residual(chain, xFull);
    }

    void restartFromTrueResidual()
    {
        multiply(m, y, r);
        for (int64_t i = 0; i < n; ++i)
            r[i] = sys.rhs[i] - r[i];
        rHat = r;
        std::fill(p.begin(), p.end(), 0.0);
        std::fill(v.begin(), v.end(), 0.0);
        rho = alpha = omega = 1;
    }

    const MATRIX& chain;
    const ReducedSystem& sys;
    const RowMatrix& m;
    double* xFull;
    int64_t n;
    std::vector<double> y, r, rHat, p, v, s, t, pHat, sHat;
    double rho = 1, alpha = 1, omega = 1, normA = 0;
};

}  // namespace

SparseStatus iterative_solve(const MATRIX& chain, const ReducedSystem& sys, long maxIterations,
                             double target, double* x, double& residualOut)
{
    residualOut = std::numeric_limits<double>::infinity();
    if (sys.n <= 0)
        return SparseStatus::Singular;
    FlushSubnormals flush;
    try {
        RowMatrix m;
        toRows(sys, m);
        if (progressEnabled())
            reportProgress("Incomplete LU of " + std::to_string(sys.n) + " unknowns");
        if (!factorise(m))
            return SparseStatus::Singular;
        Bicgstab solver(chain, sys, m, x);
        SparseStatus st = solver.run(maxIterations, target, residualOut);
        return st;
    } catch (const std::bad_alloc&) {
        return SparseStatus::OutOfMemory;
    }
}
