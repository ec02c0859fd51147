// The two ways of applying the ILU(0) factors.
//
// When the factorisation changes only the diagonal (no update of ILU(0) lands on an
// off-diagonal entry, as on the chains of queues in tandem), the factors are
// L = I + A_L D^-1 and U = D + A_U with the strictly lower and upper parts A_L, A_U of
// the matrix itself. The iteration then runs on L^-1 A U^-1 with Eisenstat's
// splitting, which applies that operator with one sweep over each triangle instead of
// a product with A and two triangular solves. Otherwise it is right-preconditioned
// with the factors in single precision. The layouts of the triangles the sweeps read are
// in triangle_rows.h.
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "solver/iterative_operators.h"
#include "solver/triangle_rows.h"

namespace iterative {

namespace {

// A M^-1 with M = LU in single precision (the general case).
class RightPreconditioned : public Operator {
public:
    explicit RightPreconditioned(RowMatrix& m) : z(m.n)
    {
        n = m.n;
        normA = rowNorm(m);
        lu.assign(m.lu.begin(), m.lu.end());
        invDiag.resize(n);
        for (int64_t i = 0; i < n; ++i)
            invDiag[i] = 1.0 / m.pivot[i];
        rowStart = std::move(m.rowStart);
        col = std::move(m.col);
        a = std::move(m.a);
        diag = std::move(m.diag);
        std::vector<double>().swap(m.lu);
    }

    void apply(const std::vector<double>& in, std::vector<double>& out, double* dots) override
    {
        precondition(in, z);
        const bool weighted = !weight.empty();
        double oo = 0, oi = 0;
        for (int64_t i = 0; i < n; ++i) {
            double s = 0;
            for (int64_t p = rowStart[i]; p < rowStart[i + 1]; ++p)
                s += a[p] * z[col[p]];
            if (weighted)
                s *= weight[i];
            out[i] = s;
            oo += s * s;
            oi += s * in[i];
        }
        if (dots) {
            dots[0] = oo;
            dots[1] = oi;
        }
    }
    void rhs(const std::vector<double>& b, std::vector<double>& bHat) override
    {
        bHat = b;
        if (!weight.empty())
            for (int64_t i = 0; i < n; ++i)
                bHat[i] *= weight[i];
    }
    void post(const std::vector<double>& yHat, std::vector<double>& y) override { precondition(yHat, y); }

private:
    // z = (LU)^{-1} W^-1 r.
    void precondition(const std::vector<double>& r, std::vector<double>& out) const
    {
        const bool weighted = !weight.empty();
        for (int64_t i = 0; i < n; ++i) {
            double s = weighted ? r[i] * inverse[i] : r[i];
            for (int64_t p = rowStart[i]; p < diag[i]; ++p)
                s -= lu[p] * out[col[p]];
            out[i] = s;
        }
        for (int64_t i = n - 1; i >= 0; --i) {
            double s = out[i];
            for (int64_t p = diag[i] + 1; p < rowStart[i + 1]; ++p)
                s -= lu[p] * out[col[p]];
            out[i] = s * invDiag[i];
        }
    }

    std::vector<int64_t> rowStart;
    std::vector<int32_t> col;
    std::vector<double> a;
    std::vector<float> lu;  // single precision halves the memory traffic of each sweep
    std::vector<int64_t> diag;
    std::vector<double> invDiag;
    std::vector<double> z;
};

struct Pivot {
    double d;  // pivot of the incomplete LU
    double e;  // matrix diagonal minus twice the pivot
};

// The strict triangles of the matrix without zero entries, and the pivots.
template <typename Value, typename Index>
void splitTriangles(const RowMatrix& m, CompressedRows<Value, Index>& lower, CompressedRows<Value, Index>& upper,
                    std::vector<Pivot>& pivots, std::vector<double>& inverse)
{
    const int64_t n = m.n;
    int64_t lowerCount = 0;
    for (int64_t i = 0; i < n; ++i)
        lowerCount += m.diag[i] - m.rowStart[i];
    lower.col.reserve(lowerCount);
    lower.value.reserve(lowerCount);
    upper.col.reserve(m.rowStart[n] - n - lowerCount);
    upper.value.reserve(m.rowStart[n] - n - lowerCount);
    lower.start.reserve(n + 1);
    upper.start.reserve(n + 1);
    pivots.resize(n);
    inverse.resize(n);
    for (int64_t i = 0; i < n; ++i) {
        for (int64_t p = m.rowStart[i]; p < m.rowStart[i + 1]; ++p) {
            const Value v = static_cast<Value>(m.a[p]);
            if (p == m.diag[i] || v == 0)
                continue;
            (p < m.diag[i] ? lower : upper).add(m.col[p], v);
        }
        lower.endRow();
        upper.endRow();
        const double d = m.pivot[i];
        pivots[i] = {d, m.a[m.diag[i]] - 2 * d};
        inverse[i] = 1.0 / d;
    }
}

// L^-1 A U^-1 with L = I + A_L D^-1, U = D + A_U (Eisenstat). With t = U^-1 w,
// A t = L D t + (A_D - 2D) t + w, so L^-1 A U^-1 w = D t + L^-1 (w + (A_D - 2D) t).
// Off-diagonal values are kept in single precision when every one of them is a float
// (the rates of an mtx file are), which is then exact. Rows is the layout of the
// triangles (CompressedRows or ShapedRows).
template <typename Rows>
class Eisenstat : public Operator {
public:
    Eisenstat(int64_t size, double norm, Rows&& lowerPart, Rows&& upperPart, std::vector<Pivot>&& pivotList,
              std::vector<double>&& inverseList)
        : lower(std::move(lowerPart)),
          upper(std::move(upperPart)),
          pivots(std::move(pivotList)),
          pivotInverse(std::move(inverseList)),
          scaled(size),
          t(size)
    {
        n = size;
        normA = norm;
    }

    void apply(const std::vector<double>& w, std::vector<double>& out, double* dots) override
    {
        if (!weight.empty()) {
            if (dots)
                forward<true, true>(w, out, dots);
            else
                forward<false, true>(w, out, dots);
        } else if (dots)
            forward<true, false>(w, out, dots);
        else
            forward<false, false>(w, out, dots);
    }

    // With Weighted, W (L^-1 A U^-1) W^-1 w, the inverse weights applied as w is read
    // and the weights as out is written.
    template <bool Dots, bool Weighted>
    void forward(const std::vector<double>& w, std::vector<double>& out, double* dots)
    {
        backward<Weighted>(w, t);
        double oo = 0, oi = 0;
        // The entry of the previous row, when there is one, comes last (columns ascend);
        // its value is taken from a register, which shortens the chain from row to row.
        double previous = 0;
        typename Rows::Cursor cursor = lower.first();
        for (int64_t i = 0; i < n; ++i) {
            double s = (Weighted ? w[i] * inverse[i] : w[i]) + pivots[i].e * t[i];
            const typename Rows::Row row = lower.ascending(i, cursor);
            int64_t end = row.count;
            const bool chained = end > 0 && row.column(end - 1, i) == i - 1;
            if (chained)
                --end;
            for (int64_t j = 0; j < end; ++j)
                s -= row.v[j] * scaled[row.column(j, i)];
            if (chained)
                s -= row.v[end] * previous;
            previous = s * pivotInverse[i];
            scaled[i] = previous;
            const double o = Weighted ? (pivots[i].d * t[i] + s) * weight[i] : pivots[i].d * t[i] + s;
            out[i] = o;
            if (Dots) {
                oo += o * o;
                oi += o * w[i];
            }
        }
        if (Dots) {
            dots[0] = oo;
            dots[1] = oi;
        }
    }

    void rhs(const std::vector<double>& b, std::vector<double>& bHat) override
    {
        typename Rows::Cursor cursor = lower.first();
        for (int64_t i = 0; i < n; ++i) {
            double s = b[i];
            const typename Rows::Row row = lower.ascending(i, cursor);
            for (int64_t j = 0; j < row.count; ++j)
                s -= row.v[j] * scaled[row.column(j, i)];
            scaled[i] = s * pivotInverse[i];
            bHat[i] = weight.empty() ? s : s * weight[i];
        }
    }

    void post(const std::vector<double>& yHat, std::vector<double>& y) override
    {
        if (weight.empty())
            backward<false>(yHat, y);
        else
            backward<true>(yHat, y);
    }

private:
    // U^-1 w, or U^-1 W^-1 w.
    template <bool Weighted>
    void backward(const std::vector<double>& w, std::vector<double>& out) const
    {
        typename Rows::Cursor cursor = upper.last();
        for (int64_t i = n - 1; i >= 0; --i) {
            double s = Weighted ? w[i] * inverse[i] : w[i];
            const typename Rows::Row row = upper.descending(i, cursor);
            for (int64_t j = 0; j < row.count; ++j)
                s -= row.v[j] * out[row.column(j, i)];
            out[i] = s * pivotInverse[i];
        }
    }

    Rows lower, upper;
    std::vector<Pivot> pivots;
    // 1/pivot: a division in the sweeps would chain its latency from row to row.
    std::vector<double> pivotInverse;
    std::vector<double> scaled, t;
};

// The split operator in the most compact layout the matrix allows.
template <typename Value, typename Index>
std::unique_ptr<Operator> makeEisenstat(const RowMatrix& m)
{
    CompressedRows<Value, Index> lower, upper;
    std::vector<Pivot> pivots;
    std::vector<double> inverse;
    splitTriangles(m, lower, upper, pivots, inverse);
    ShapedRows<Value> shapedLower, shapedUpper;
    if (shapedLower.build(lower, m.n) && shapedUpper.build(upper, m.n))
        return std::unique_ptr<Operator>(new Eisenstat<ShapedRows<Value>>(
            m.n, rowNorm(m), std::move(shapedLower), std::move(shapedUpper), std::move(pivots), std::move(inverse)));
    return std::unique_ptr<Operator>(new Eisenstat<CompressedRows<Value, Index>>(
        m.n, rowNorm(m), std::move(lower), std::move(upper), std::move(pivots), std::move(inverse)));
}

bool offDiagonalsAreFloats(const RowMatrix& m)
{
    for (int64_t i = 0; i < m.n; ++i)
        for (int64_t p = m.rowStart[i]; p < m.rowStart[i + 1]; ++p)
            if (p != m.diag[i] && static_cast<double>(static_cast<float>(m.a[p])) != m.a[p])
                return false;
    return true;
}

}  // namespace

std::unique_ptr<Operator> makeOperator(RowMatrix& m)
{
    const bool narrow = m.rowStart[m.n] < (int64_t(1) << 32);
    const bool floats = offDiagonalsAreFloats(m);
    if (m.offDiagonalUpdates)
        return std::unique_ptr<Operator>(new RightPreconditioned(m));
    if (floats && narrow)
        return makeEisenstat<float, uint32_t>(m);
    if (floats)
        return makeEisenstat<float, int64_t>(m);
    if (narrow)
        return makeEisenstat<double, uint32_t>(m);
    return makeEisenstat<double, int64_t>(m);
}

}  // namespace iterative
