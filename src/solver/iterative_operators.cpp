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
//
// A matrix cut into blocks (splitBlocks) has a block-diagonal incomplete LU: the sweeps
// of each block need nothing from another, so the blocks are swept on as many cores, and
// the entries between blocks enter as a product (for Eisenstat's splitting, C t beside
// (A_D - 2D) t). The cut loosens the preconditioner a little, and the same for every
// count of threads, so the answer does not depend on how busy the machine is.
#include <cmath>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "solver/iterative_operators.h"
#include "solver/parallel_loop.h"
#include "solver/triangle_rows.h"

namespace iterative {

namespace {

// A M^-1 with M = LU in single precision (the general case).
class RightPreconditioned : public Operator {
public:
    explicit RightPreconditioned(RowMatrix& m)
    {
        n = m.n;
        normA = rowNorm(m);
        lu.assign(m.lu.begin(), m.lu.end());
        invDiag.resize(n);
        for (int64_t i = 0; i < n; ++i)
            invDiag[i] = 1.0 / m.pivot[i];
        a = m.isNarrow() ? m.wideEntries() : std::move(m.a);
        rowStart = std::move(m.rowStart);
        col = std::move(m.col);
        diag = std::move(m.diag);
        coupling = std::move(m.coupling);
        std::vector<double>().swap(m.lu);
        z.resize(n);
    }

    void apply(const std::vector<double>& in, std::vector<double>& out, double* dots) override
    {
        precondition(in, z);
        const bool weighs = weighted();
        double oo = 0, oi = 0;
        size_t k = 0;
        for (int64_t i = 0; i < n; ++i) {
            double s = 0;
            for (int64_t p = rowStart[i]; p < rowStart[i + 1]; ++p)
                s += a[p] * z[col[p]];
            for (; k < coupling.row.size() && coupling.row[k] == i; ++k)
                s += coupling.value[k] * z[coupling.col[k]];
            if (weighs)
                s *= weight(i);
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
        if (weighted())
            for (int64_t i = 0; i < n; ++i)
                bHat[i] *= weight(i);
    }
    void post(const std::vector<double>& yHat, std::vector<double>& y) override { precondition(yHat, y); }

private:
    // z = (LU)^{-1} W^-1 r.
    void precondition(const std::vector<double>& r, std::vector<double>& out) const
    {
        const bool weighs = weighted();
        for (int64_t i = 0; i < n; ++i) {
            double s = weighs ? r[i] * inverse[i] : r[i];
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
    Coupling coupling;
    std::vector<double> invDiag;
    // The preconditioned vector of a product, (LU)^-1 W^-1 in: the product reads all of
    // it for each row of out.
    std::vector<double> z;
};

// The pivots of the incomplete LU and the excess of the diagonal, each kept or read in
// place from the chain's diagonal (see takePivots).
struct Pivots {
    std::vector<double> own;
    // own's values (a moved vector keeps them where they are), or the chain's diagonal
    // when every pivot is its row's entry.
    const double* d = nullptr;
    // The matrix diagonal minus twice the pivot: e, or from the chain's diagonal a; when
    // neither, -d (every pivot is its row's diagonal entry: no elimination step changed
    // it, as in chains whose transitions never go both ways between two states).
    std::vector<double> e;
    const double* a = nullptr;
};

// The pivots of the factorisation (taken from m), their inverses, and the excess of the
// diagonal. `diagonal`, when not null, is the matrix's diagonal where the chain keeps it
// (row i's entry at diagonal[i]): the pivots are read there when the factorisation left
// every diagonal entry as it was, and the excess is computed from it otherwise, so that
// neither is held twice.
void takePivots(RowMatrix& m, const double* diagonal, Pivots& pivots, std::vector<double>& inverse)
{
    const int64_t n = m.n;
    inverse.resize(n);
    for (int64_t i = 0; i < n; ++i)
        inverse[i] = 1.0 / m.pivot[i];
    if (diagonal) {
        bool unchanged = true;
        for (int64_t i = 0; i < n && unchanged; ++i)
            unchanged = m.pivot[i] == diagonal[i];
        if (unchanged) {
            pivots.d = diagonal;
            std::vector<double>().swap(m.pivot);
        } else {
            pivots.own = std::move(m.pivot);
            pivots.d = pivots.own.data();
            pivots.a = diagonal;
        }
        return;
    }
    pivots.e.resize(n);
    bool plain = true;
    for (int64_t i = 0; i < n; ++i) {
        const double d = m.pivot[i];
        pivots.e[i] = m.at(i, m.diag[i]) - 2 * d;
        plain = plain && pivots.e[i] == -d;
    }
    pivots.own = std::move(m.pivot);
    pivots.d = pivots.own.data();
    if (plain)
        std::vector<double>().swap(pivots.e);
}

// The entries of the strict lower (or upper) triangle of the matrix without zero
// entries: the number of them, at most, for reserving room.
int64_t triangleEntries(const RowMatrix& m, bool lowerPart)
{
    int64_t lowerCount = 0;
    for (int64_t i = 0; i < m.n; ++i)
        lowerCount += m.diag[i] - m.rowStart[i];
    return lowerPart ? lowerCount : m.rowStart[m.n] - m.n - lowerCount;
}

// The strict triangles of the matrix without zero entries, from its rows and their
// entries `values`, which it uses up (with the rows' columns): the lower triangle is
// copied out, then the upper one moved to the front of the rows' own arrays and copied
// from there to its size one array at a time, so that the rows and both triangles are
// never held at once.
template <typename Value, typename Index>
void splitTriangles(RowMatrix& m, std::vector<Value>& values, CompressedRows<Value, Index>& lower,
                    CompressedRows<Value, Index>& upper)
{
    const int64_t n = m.n;
    const int64_t lowerCount = triangleEntries(m, true);
    lower.col.reserve(lowerCount);
    lower.value.reserve(lowerCount);
    lower.start.reserve(n + 1);
    upper.start.reserve(n + 1);
    for (int64_t i = 0; i < n; ++i) {
        for (int64_t p = m.rowStart[i]; p < m.diag[i]; ++p)
            if (values[p] != 0)
                lower.add(m.col[p], values[p]);
        lower.endRow();
    }
    int64_t kept = 0;
    for (int64_t i = 0; i < n; ++i) {
        for (int64_t p = m.diag[i] + 1; p < m.rowStart[i + 1]; ++p) {
            if (values[p] == 0)
                continue;
            m.col[kept] = m.col[p];
            values[kept++] = values[p];
        }
        upper.start.push_back(static_cast<Index>(kept));
    }
    upper.col.assign(m.col.begin(), m.col.begin() + kept);
    std::vector<int32_t>().swap(m.col);
    upper.value.assign(values.begin(), values.begin() + kept);
    std::vector<Value>().swap(values);
}

// The same triangles named by their shapes, made straight from the matrix's rows; false
// when they take too many shapes (see ShapedRows::add).
template <typename Value>
bool shapeTriangles(const RowMatrix& m, const Value* entries, ShapedRows<Value>& lower, ShapedRows<Value>& upper)
{
    constexpr int kWidth = ShapedRows<Value>::kMaxWidth;
    lower.reserve(m.n, triangleEntries(m, true));
    upper.reserve(m.n, triangleEntries(m, false));
    int32_t columns[kWidth];
    Value values[kWidth];
    // Row i's nonzero entries in [from, to), into columns and values.
    auto gather = [&](int64_t from, int64_t to, int& count) {
        count = 0;
        for (int64_t p = from; p < to; ++p) {
            const Value v = entries[p];
            if (v == 0)
                continue;
            if (count == kWidth)
                return false;
            columns[count] = m.col[p];
            values[count++] = v;
        }
        return true;
    };
    for (int64_t i = 0; i < m.n; ++i) {
        int count = 0;
        if (!gather(m.rowStart[i], m.diag[i], count) || !lower.add(i, columns, values, count))
            return false;
        if (!gather(m.diag[i] + 1, m.rowStart[i + 1], count) || !upper.add(i, columns, values, count))
            return false;
    }
    lower.finish();
    upper.finish();
    return true;
}

// L^-1 A U^-1 with L = I + A_L D^-1, U = D + A_U (Eisenstat). With t = U^-1 w,
// A t = L D t + (A_D - 2D) t + C t + w (C: the coupling between blocks, outside L and U),
// so L^-1 A U^-1 w = D t + L^-1 (w + (A_D - 2D) t + C t). Off-diagonal values are kept in
// single precision when every one of them is a float (the rates of an mtx file are),
// which is then exact. Rows is the layout of the triangles (CompressedRows or
// ShapedRows).
template <typename Rows>
class Eisenstat : public Operator {
public:
    Eisenstat(int64_t size, double norm, Rows&& lowerPart, Rows&& upperPart, Pivots&& pivotList,
              std::vector<double>&& inverseList, std::vector<int64_t>&& blockBounds, Coupling&& couplingEntries)
        : lower(std::move(lowerPart)),
          upper(std::move(upperPart)),
          pivots(std::move(pivotList)),
          pivotInverse(std::move(inverseList)),
          bounds(std::move(blockBounds)),
          coupling(std::move(couplingEntries))
    {
        n = size;
        normA = norm;
        if (bounds.empty())
            bounds = {0, n};
        const int64_t blocks = static_cast<int64_t>(bounds.size()) - 1;
        for (int64_t b = 0; b < blocks; ++b) {
            lowerAt.push_back(lower.cursorAt(bounds[b]));
            upperAt.push_back(upper.cursorAt(bounds[b + 1]));
        }
        size_t k = 0;
        for (int64_t b = 0; b <= blocks; ++b) {
            while (k < coupling.row.size() && coupling.row[k] < bounds[b])
                ++k;
            couplingAt.push_back(k);
        }
        couplingTerm.resize(coupling.value.size());
        sweepThreads = static_cast<int>(std::min<int64_t>(blocks, idleCores()));
        partial.assign(2 * blocks, 0.0);
        // How far back the lower triangle reaches, and so how many of the forward sweep's
        // results a row may still need.
        int64_t reach = 0;
        for (int64_t b = 0; b < blocks; ++b) {
            typename Rows::Cursor cursor = lowerAt[b];
            for (int64_t i = bounds[b]; i < bounds[b + 1]; ++i) {
                const typename Rows::Row row = lower.ascending(i, cursor);
                if (row.count > 0)
                    reach = std::max(reach, i - row.column(0, i));
            }
        }
        int64_t ring = 1;
        while (ring <= reach)
            ring *= 2;
        if (ring * blocks < n) {
            ringSize = ring;
            ringMask = ring - 1;
        }
        scaled.resize(ringSize > 0 ? ringSize * blocks : n);
    }

    void apply(const std::vector<double>& w, std::vector<double>& out, double* dots) override
    {
        if (weighted()) {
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
    // and the weights as out is written. t = U^-1 w is made in out itself, which the
    // forward sweep then overwrites row by row (row i reads only t_i of it). The blocks
    // are swept at once: first every block's U^-1, then the coupling's products (which
    // read t across blocks, before another block's sweep overwrites it), then every
    // block's L^-1.
    template <bool Dots, bool Weighted>
    void forward(const std::vector<double>& w, std::vector<double>& out, double* dots)
    {
        const int64_t blocks = static_cast<int64_t>(bounds.size()) - 1;
        const int threads = sweepThreads;
        CHAINWELL_PARALLEL_REGION(threads)
        {
            CHAINWELL_FOR_EACH_BLOCK()
            for (int64_t b = 0; b < blocks; ++b)
                backward<Weighted>(b, w, out);
            CHAINWELL_FOR_EACH_BLOCK()
            for (int64_t b = 0; b < blocks; ++b)
                for (size_t k = couplingAt[b]; k < couplingAt[b + 1]; ++k)
                    couplingTerm[k] = coupling.value[k] * out[coupling.col[k]];
            CHAINWELL_FOR_EACH_BLOCK()
            for (int64_t b = 0; b < blocks; ++b)
                forwardBlock<Dots, Weighted>(b, w, out, partial[2 * b], partial[2 * b + 1]);
        }
        if (Dots) {
            // Summed in block order, whatever the threads.
            dots[0] = dots[1] = 0;
            for (int64_t b = 0; b < blocks; ++b) {
                dots[0] += partial[2 * b];
                dots[1] += partial[2 * b + 1];
            }
        }
    }

    void rhs(const std::vector<double>& b, std::vector<double>& bHat) override
    {
        for (size_t k = 0; k + 1 < bounds.size(); ++k) {
            typename Rows::Cursor cursor = lowerAt[k];
            double* results = scaled.data() + k * ringSize;
            for (int64_t i = bounds[k]; i < bounds[k + 1]; ++i) {
                double s = b[i];
                const typename Rows::Row row = lower.ascending(i, cursor);
                for (int64_t j = 0; j < row.count; ++j)
                    s -= row.v[j] * results[row.column(j, i) & ringMask];
                results[i & ringMask] = s * pivotInverse[i];
                bHat[i] = weighted() ? s * weight(i) : s;
            }
        }
    }

    void post(const std::vector<double>& yHat, std::vector<double>& y) override
    {
        const int64_t blocks = static_cast<int64_t>(bounds.size()) - 1;
        for (int64_t b = 0; b < blocks; ++b) {
            if (!weighted())
                backward<false>(b, yHat, y);
            else
                backward<true>(b, yHat, y);
        }
    }

private:
    // Block b of D t + L^-1 (w + (A_D - 2D) t + C t), with t from the backward sweeps in
    // out and C t in couplingTerm.
    template <bool Dots, bool Weighted>
    void forwardBlock(int64_t b, const std::vector<double>& w, std::vector<double>& out, double& ooOut, double& oiOut)
    {
        double oo = 0, oi = 0;
        // The entry of the previous row, when there is one, comes last (columns ascend);
        // its value is taken from a register, which shortens the chain from row to row.
        double previous = 0;
        const double* d = pivots.d;
        const double* e = pivots.e.empty() ? nullptr : pivots.e.data();
        const double* a = pivots.a;
        typename Rows::Cursor cursor = lowerAt[b];
        double* results = scaled.data() + b * ringSize;
        size_t k = couplingAt[b];
        const size_t kEnd = couplingAt[b + 1];
        for (int64_t i = bounds[b]; i < bounds[b + 1]; ++i) {
            const double ti = out[i];
            const double excess = e ? e[i] : a ? a[i] - 2 * d[i] : -d[i];
            double s = (Weighted ? w[i] * inverse[i] : w[i]) + excess * ti;
            for (; k < kEnd && coupling.row[k] == i; ++k)
                s += couplingTerm[k];
            const typename Rows::Row row = lower.ascending(i, cursor);
            int64_t end = row.count;
            const bool chained = end > 0 && row.column(end - 1, i) == i - 1;
            if (chained)
                --end;
            for (int64_t j = 0; j < end; ++j)
                s -= row.v[j] * results[row.column(j, i) & ringMask];
            if (chained)
                s -= row.v[end] * previous;
            previous = s * pivotInverse[i];
            results[i & ringMask] = previous;
            const double o = Weighted ? (d[i] * ti + s) * weight(i) : d[i] * ti + s;
            out[i] = o;
            if (Dots) {
                oo += o * o;
                oi += o * w[i];
            }
        }
        ooOut = oo;
        oiOut = oi;
    }

    // Block b of U^-1 w, or of U^-1 W^-1 w.
    template <bool Weighted>
    void backward(int64_t b, const std::vector<double>& w, std::vector<double>& out) const
    {
        typename Rows::Cursor cursor = upperAt[b];
        for (int64_t i = bounds[b + 1] - 1; i >= bounds[b]; --i) {
            double s = Weighted ? w[i] * inverse[i] : w[i];
            const typename Rows::Row row = upper.descending(i, cursor);
            for (int64_t j = 0; j < row.count; ++j)
                s -= row.v[j] * out[row.column(j, i)];
            out[i] = s * pivotInverse[i];
        }
    }

    Rows lower, upper;
    Pivots pivots;
    // 1/pivot: a division in the sweeps would chain its latency from row to row.
    std::vector<double> pivotInverse;
    std::vector<int64_t> bounds;
    Coupling coupling;
    // The products of the coupling's entries with t, by entry.
    std::vector<double> couplingTerm;
    // Where each block starts in the lower triangle, ends in the upper one, and starts
    // in the coupling.
    std::vector<typename Rows::Cursor> lowerAt, upperAt;
    std::vector<size_t> couplingAt;
    int sweepThreads = 1;
    // Each block's two dot products of the last forward sweep.
    std::vector<double> partial;
    // The forward sweep's results D^-1 L^-1 (...), which later rows of the sweep read:
    // a ring per block, of a power of two above the lower triangle's reach, when that
    // is shorter than the blocks (a row's result stays in cache until its last use and
    // never goes to memory); otherwise one entry per unknown (ringSize 0, ringMask all
    // ones).
    std::vector<double> scaled;
    int64_t ringSize = 0;
    int64_t ringMask = -1;
};

// The split operator in the most compact layout the matrix allows.
template <typename Value, typename Index>
std::unique_ptr<Operator> makeEisenstat(RowMatrix& m, const double* diagonal)
{
    Pivots pivots;
    std::vector<double> inverse;
    takePivots(m, diagonal, pivots, inverse);
    const double norm = rowNorm(m);
    // The triangles never read the diagonal: the exact one of narrow rows goes.
    std::vector<double>().swap(m.diagonal);
    // The entries as the triangles keep them (which never read the diagonal ones). Floats
    // are the rows' own narrow entries, or copied out of the doubles, which go before the
    // triangles are made: the matrix would otherwise be held three times over at the
    // peak of the solve (the chain, these rows, the triangles).
    // Narrow rows always take floats (offDiagonalsAreFloats).
    std::vector<Value> values;
    if constexpr (std::is_same_v<Value, double>) {
        values = std::move(m.a);
    } else if (m.isNarrow()) {
        values = std::move(m.narrow);
    } else {
        values.assign(m.a.begin(), m.a.end());
        std::vector<double>().swap(m.a);
    }
    {
        ShapedRows<Value> shapedLower, shapedUpper;
        if (shapeTriangles(m, values.data(), shapedLower, shapedUpper))
            return std::unique_ptr<Operator>(new Eisenstat<ShapedRows<Value>>(
                m.n, norm, std::move(shapedLower), std::move(shapedUpper), std::move(pivots), std::move(inverse),
                std::move(m.bounds), std::move(m.coupling)));
    }
    CompressedRows<Value, Index> lower, upper;
    splitTriangles(m, values, lower, upper);
    return std::unique_ptr<Operator>(
        new Eisenstat<CompressedRows<Value, Index>>(m.n, norm, std::move(lower), std::move(upper), std::move(pivots),
                                                    std::move(inverse), std::move(m.bounds), std::move(m.coupling)));
}

bool offDiagonalsAreFloats(const RowMatrix& m)
{
    if (m.isNarrow())
        return true;
    for (int64_t i = 0; i < m.n; ++i)
        for (int64_t p = m.rowStart[i]; p < m.rowStart[i + 1]; ++p)
            if (p != m.diag[i] && static_cast<double>(static_cast<float>(m.a[p])) != m.a[p])
                return false;
    return true;
}

}  // namespace

std::unique_ptr<Operator> makeOperator(RowMatrix& m, const double* diagonal)
{
    const bool narrow = m.rowStart[m.n] < (int64_t(1) << 32);
    const bool floats = offDiagonalsAreFloats(m);
    if (m.offDiagonalUpdates)
        return std::unique_ptr<Operator>(new RightPreconditioned(m));
    if (floats && narrow)
        return makeEisenstat<float, uint32_t>(m, diagonal);
    if (floats)
        return makeEisenstat<float, int64_t>(m, diagonal);
    if (narrow)
        return makeEisenstat<double, uint32_t>(m, diagonal);
    return makeEisenstat<double, int64_t>(m, diagonal);
}

}  // namespace iterative
