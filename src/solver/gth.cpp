// Grassmann–Taksar–Heyman elimination: the states are censored out one by one, from the
// last to the first, and the probabilities are built back up from the first. It uses
// only additions, multiplications and divisions of non-negative numbers (the rates and
// the rates out of each censored chain, summed rather than taken from the diagonal), so
// every probability comes out with a small relative error, however stiff the chain:
// the dense path's fallback when the LU's answer fails the accuracy check.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "run/Run.h"
#include "solver/accuracy.h"
#include "solver/gth.h"

bool gth_dense(double* q, int64_t n, std::vector<double>& x, const Run* cancellable)
{
    // Censoring position k: its rates to the earlier positions are divided by their sum,
    // and every earlier state's rate into k is passed on along them.
    std::vector<double> out(n, 0.0);
    for (int64_t k = n - 1; k > 0; --k) {
        if (cancellable && (k & 63) == 0 && cancellable->cancelled())
            return false;
        double* rowK = q + k * n;
        double s = 0;
        for (int64_t j = 0; j < k; ++j)
            s += rowK[j];
        if (!(s > 0))
            return false;
        out[k] = s;
        for (int64_t j = 0; j < k; ++j)
            rowK[j] /= s;
#pragma omp parallel for schedule(static) if (k > 256)
        for (int64_t i = 0; i < k; ++i) {
            double* rowI = q + i * n;
            const double f = rowI[k];
            if (f == 0)
                continue;
            for (int64_t j = 0; j < k; ++j)
                rowI[j] += f * rowK[j];
        }
    }
    // Back up: position k's weight is what flows into it from the earlier positions
    // (their rates into k as they stood when k was censored) over its rate back to them.
    x.assign(n, 0.0);
    if (n > 0)
        x[0] = 1;
    for (int64_t k = 1; k < n; ++k) {
        double inflow = 0;
        for (int64_t i = 0; i < k; ++i)
            inflow += x[i] * q[i * n + k];
        x[k] = inflow / out[k];
    }
    return true;
}

bool gth_solve(MATRIX& m, int32_t recurrent, Run& run)
{
    const int64_t n = m.order;
    if (n == 0 || !m.matrix || !m.rhs)
        return false;
    // Position 0 holds a state of the closed class, so that every other state reaches
    // the positions before it while it is censored.
    std::vector<int32_t> stateAt(n);
    for (int64_t i = 0; i < n; ++i)
        stateAt[i] = static_cast<int32_t>(i);
    std::swap(stateAt[0], stateAt[recurrent]);
    std::vector<int32_t> positionOf(n);
    for (int64_t i = 0; i < n; ++i)
        positionOf[stateAt[i]] = static_cast<int32_t>(i);

    // q (row-major, by position): the rates between distinct states, in the space of the
    // dense system, which the LU no longer needs.
    double* q = m.matrix;
    std::fill(q, q + n * n, 0.0);
    for (int64_t c = 0; c < n; ++c) {
        const int64_t from = positionOf[c];
        for (int64_t p = m.colStart[c]; p < m.colStart[c + 1]; ++p) {
            const int64_t to = positionOf[m.rowIndex[p]];
            if (to != from)
                q[from * n + to] += m.rate(p);
        }
    }
    std::vector<double> x;
    if (!gth_dense(q, n, x, &run))
        return false;
    for (int64_t i = 0; i < n; ++i)
        m.rhs[stateAt[i]] = x[i];
    return true;
}

bool banded_gth_solve(MATRIX& m, int64_t band, bool fromTop, Run& run)
{
    const int64_t n = m.order, width = 2 * band + 1;
    if (n == 0 || !m.rhs)
        return false;
    // The far end of a long chain falls below the smallest normal double.
    FlushSubnormals flush;
    // Positions run from the state that stays to the last; fromTop keeps the states'
    // order (state 0 stays), otherwise it is reversed.
    auto position = [n, fromTop](int64_t state) { return fromTop ? state : n - 1 - state; };
    // Row i of the rates by position, columns i - band .. i + band.
    std::vector<double> q(static_cast<size_t>(n * width), 0.0);
    auto at = [&q, band, width](int64_t i, int64_t j) -> double& { return q[i * width + (j - i + band)]; };
    for (int64_t c = 0; c < n; ++c)
        for (int64_t p = m.colStart[c]; p < m.colStart[c + 1]; ++p)
            if (m.rowIndex[p] != c && m.rate(p) > 0)
                at(position(c), position(m.rowIndex[p])) += m.rate(p);
    std::vector<double> out(n, 0.0);
    for (int64_t k = n - 1; k > 0; --k) {
        if ((k & 0xFFFF) == 0 && run.cancelled())
            return false;
        const int64_t first = std::max<int64_t>(0, k - band);
        double s = 0;
        for (int64_t j = first; j < k; ++j)
            s += at(k, j);
        if (!(s > 0))
            return false;
        out[k] = s;
        for (int64_t j = first; j < k; ++j)
            at(k, j) /= s;
        for (int64_t i = first; i < k; ++i) {
            const double f = at(i, k);
            if (f == 0)
                continue;
            for (int64_t j = first; j < k; ++j)
                if (j != i)
                    at(i, j) += f * at(k, j);
        }
    }
    std::vector<double> x(n, 0.0);
    x[0] = 1;
    for (int64_t k = 1; k < n; ++k) {
        double inflow = 0;
        for (int64_t i = std::max<int64_t>(0, k - band); i < k; ++i)
            inflow += x[i] * at(i, k);
        x[k] = inflow / out[k];
    }
    for (int64_t state = 0; state < n; ++state)
        m.rhs[state] = x[position(state)];
    return true;
}
