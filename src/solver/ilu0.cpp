// ILU(0) of the reduced matrix, row by row: the multipliers go below the diagonal, the
// upper factor stays on and above it, and the pattern is that of the matrix. Records
// whether any elimination step touched an off-diagonal entry, which decides how the
// factors can be applied; when none does, only the pivots are computed and stored.
#include <algorithm>
#include <cmath>
#include <vector>

#include "solver/ilu0.h"

namespace iterative {

void toRows(const MATRIX& chain, int32_t fixed, RowMatrix& m)
{
    // Unknown i of the reduced system is state i, or i+1 from `fixed` on.
    const int64_t n = static_cast<int64_t>(chain.order) - 1;
    auto reduced = [fixed](int64_t state) { return state < fixed ? state : state - 1; };
    m.n = n;
    m.rowStart.assign(n + 1, 0);
    for (int64_t c = 0; c <= n; ++c) {
        if (c == fixed)
            continue;
        for (int64_t p = chain.colStart[c]; p < chain.colStart[c + 1]; ++p)
            if (chain.rowIndex[p] != fixed)
                ++m.rowStart[reduced(chain.rowIndex[p]) + 1];
    }
    for (int64_t i = 0; i < n; ++i)
        m.rowStart[i + 1] += m.rowStart[i];
    const size_t nnz = static_cast<size_t>(m.rowStart[n]);
    m.col.resize(nnz);
    // The chain's layout of its entries, kept (the diagonal of the narrow one exact
    // beside it).
    const bool narrow = chain.value.empty();
    if (narrow) {
        m.narrow.resize(nnz);
        m.diagonal.resize(n);
    } else {
        m.a.resize(nnz);
    }
    std::vector<int64_t> next(m.rowStart.begin(), m.rowStart.end() - 1);
    for (int64_t c = 0; c <= n; ++c) {
        if (c == fixed)
            continue;
        for (int64_t p = chain.colStart[c]; p < chain.colStart[c + 1]; ++p) {
            const int32_t row = chain.rowIndex[p];
            if (row == fixed)
                continue;
            const int64_t i = reduced(row);
            const int64_t q = next[i]++;
            m.col[q] = static_cast<int32_t>(reduced(c));
            if (!narrow) {
                m.a[q] = chain.value[p];
                continue;
            }
            m.narrow[q] = chain.narrow[p];
            if (row == c)
                m.diagonal[i] = chain.diagonal[c];
        }
    }
}

void splitBlocks(RowMatrix& m, int blocks)
{
    const int64_t n = m.n;
    m.bounds.assign(1, 0);
    for (int b = 1; b < blocks; ++b)
        m.bounds.push_back(n * b / blocks);
    m.bounds.push_back(n);
    const bool narrow = m.isNarrow();
    std::vector<int32_t> blockOf(n);
    for (int b = 0; b < blocks; ++b)
        for (int64_t i = m.bounds[b]; i < m.bounds[b + 1]; ++i)
            blockOf[i] = b;
    int64_t kept = 0;
    for (int64_t i = 0; i < n; ++i) {
        const int64_t begin = m.rowStart[i];
        m.rowStart[i] = kept;
        for (int64_t p = begin; p < m.rowStart[i + 1]; ++p) {
            if (blockOf[m.col[p]] != blockOf[i]) {
                m.coupling.row.push_back(static_cast<int32_t>(i));
                m.coupling.col.push_back(m.col[p]);
                m.coupling.value.push_back(m.at(i, p));
                continue;
            }
            m.col[kept] = m.col[p];
            if (narrow)
                m.narrow[kept] = m.narrow[p];
            else
                m.a[kept] = m.a[p];
            ++kept;
        }
    }
    m.rowStart[n] = kept;
    m.col.resize(kept);
    if (narrow)
        m.narrow.resize(kept);
    else
        m.a.resize(kept);
}

namespace {

// The pivots of ILU(0) when no elimination step updates an off-diagonal entry (then the
// only entries that change are the diagonal ones); false as soon as one would, or when
// a pivot vanishes or a factor would not be finite. The steps are those of the complete
// factorisation below, in the same order, so the pivots are the same to the bit.
bool pivotsAlone(RowMatrix& m, bool& offDiagonal)
{
    const int64_t n = m.n;
    offDiagonal = false;
    for (int64_t i = 0; i < n; ++i)
        for (int64_t p = m.rowStart[i]; p < m.rowStart[i + 1]; ++p)
            if (!std::isfinite(static_cast<float>(m.at(i, p))))
                return false;
    m.pivot.resize(n);
    // mark[c] == i while row i is eliminated and has an entry in column c.
    std::vector<int32_t> mark(n, -1);
    for (int64_t i = 0; i < n; ++i) {
        for (int64_t p = m.rowStart[i]; p < m.rowStart[i + 1]; ++p)
            mark[m.col[p]] = static_cast<int32_t>(i);
        double d = m.at(i, m.diag[i]);
        for (int64_t p = m.rowStart[i]; p < m.diag[i]; ++p) {
            const int64_t k = m.col[p];
            const double f = m.at(i, p) / m.pivot[k];
            if (!std::isfinite(static_cast<float>(f)))
                return false;
            for (int64_t q = m.diag[k] + 1; q < m.rowStart[k + 1]; ++q) {
                if (mark[m.col[q]] != i)
                    continue;
                if (m.col[q] != i) {
                    offDiagonal = true;
                    return false;
                }
                d -= f * m.at(k, q);
            }
        }
        if (d == 0 || !std::isfinite(d) || !std::isfinite(static_cast<float>(d)))
            return false;
        m.pivot[i] = d;
    }
    return true;
}

}  // namespace

bool factorise(RowMatrix& m)
{
    const int64_t n = m.n;
    m.diag.assign(n, -1);
    for (int64_t i = 0; i < n; ++i)
        for (int64_t p = m.rowStart[i]; p < m.rowStart[i + 1]; ++p)
            if (m.col[p] == i)
                m.diag[i] = p;
    for (int64_t i = 0; i < n; ++i)
        if (m.diag[i] < 0)
            return false;
    bool offDiagonal = false;
    if (pivotsAlone(m, offDiagonal))
        return true;
    if (!offDiagonal)
        return false;
    m.offDiagonalUpdates = true;
    m.lu = m.wideEntries();
    std::vector<double>& lu = m.lu;
    std::vector<int64_t> where(n, -1);
    for (int64_t i = 0; i < n; ++i) {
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
    for (double v : lu)
        if (!std::isfinite(v) || !std::isfinite(static_cast<float>(v)))
            return false;
    for (int64_t i = 0; i < n; ++i)
        m.pivot[i] = lu[m.diag[i]];
    return true;
}

std::vector<double> RowMatrix::wideEntries() const
{
    if (!isNarrow())
        return a;
    std::vector<double> out(col.size());
    for (int64_t i = 0; i < n; ++i)
        for (int64_t p = rowStart[i]; p < rowStart[i + 1]; ++p)
            out[p] = at(i, p);
    return out;
}

double rowNorm(const RowMatrix& m)
{
    std::vector<double> rowSum(m.n, 0.0);
    for (int64_t i = 0; i < m.n; ++i)
        for (int64_t q = m.rowStart[i]; q < m.rowStart[i + 1]; ++q)
            rowSum[i] += std::fabs(m.at(i, q));
    for (size_t k = 0; k < m.coupling.row.size(); ++k)
        rowSum[m.coupling.row[k]] += std::fabs(m.coupling.value[k]);
    return m.n > 0 ? *std::max_element(rowSum.begin(), rowSum.end()) : 0;
}

}  // namespace iterative
