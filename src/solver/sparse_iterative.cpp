// Iterative solve of the reduced balance system for chains whose LU fill is too large:
// BiCGSTAB preconditioned with an incomplete LU without fill (ILU(0)) in the natural
// order of the states. Convergence is judged on the true residual of the full balance
// equations, recomputed from the iterate, never on the change between iterates.
//
// When the factorisation changes only the diagonal (no update of ILU(0) lands on an
// off-diagonal entry, as on the chains of queues in tandem), the factors are
// L = I + A_L D^-1 and U = D + A_U with the strictly lower and upper parts A_L, A_U of
// the matrix itself. The iteration then runs on L^-1 A U^-1 with Eisenstat's
// splitting, which applies that operator with one sweep over each triangle instead of
// a product with A and two triangular solves. Otherwise it is right-preconditioned
// with the factors in single precision.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <new>

#include "solver/SolveStats.h"
#include "solver/ilu0.h"
#include "solver/parallel_loop.h"
#include "solver/solver_internal.h"

namespace {

using iterative::RowMatrix;
using iterative::rowNorm;

// The preconditioned system Ahat yhat = bhat the Krylov method works on; the reduced
// solution is y = post(yhat).
class Operator {
public:
    virtual ~Operator() = default;
    int64_t size() const { return n; }
    // ||A||_inf of the reduced matrix.
    double norm() const { return normA; }
    // out = Ahat in; with `dots`, also dots[0] = out.out and dots[1] = out.in.
    virtual void apply(const std::vector<double>& in, std::vector<double>& out, double* dots = nullptr) = 0;
    virtual void rhs(const std::vector<double>& b, std::vector<double>& bHat) = 0;
    virtual void post(const std::vector<double>& yHat, std::vector<double>& y) = 0;

protected:
    int64_t n = 0;
    double normA = 0;
};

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
            invDiag[i] = 1.0 / m.lu[m.diag[i]];
        rowStart = std::move(m.rowStart);
        col = std::move(m.col);
        a = std::move(m.a);
        diag = std::move(m.diag);
        std::vector<double>().swap(m.lu);
    }

    void apply(const std::vector<double>& in, std::vector<double>& out, double* dots) override
    {
        precondition(in, z);
        double oo = 0, oi = 0;
        for (int64_t i = 0; i < n; ++i) {
            double s = 0;
            for (int64_t p = rowStart[i]; p < rowStart[i + 1]; ++p)
                s += a[p] * z[col[p]];
            out[i] = s;
            oo += s * s;
            oi += s * in[i];
        }
        if (dots) {
            dots[0] = oo;
            dots[1] = oi;
        }
    }
    void rhs(const std::vector<double>& b, std::vector<double>& bHat) override { bHat = b; }
    void post(const std::vector<double>& yHat, std::vector<double>& y) override { precondition(yHat, y); }

private:
    // z = (LU)^{-1} r.
    void precondition(const std::vector<double>& r, std::vector<double>& out) const
    {
        for (int64_t i = 0; i < n; ++i) {
            double s = r[i];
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

// One strict triangle of the matrix, row by row, compressed by row: Index is 32-bit when
// the count of entries allows.
template <typename Value, typename Index>
struct CompressedRows {
    std::vector<Index> start{0};
    std::vector<int32_t> col;
    std::vector<Value> value;

    struct Row {
        const int32_t* c;
        const Value* v;
        int64_t count;
        int64_t column(int64_t j, int64_t) const { return c[j]; }
    };
    using Cursor = int64_t;  // unused
    Cursor first() const { return 0; }
    Cursor last() const { return 0; }
    Row ascending(int64_t i, Cursor&) const
    {
        return {col.data() + start[i], value.data() + start[i], static_cast<int64_t>(start[i + 1] - start[i])};
    }
    Row descending(int64_t i, Cursor& c) const { return ascending(i, c); }
    void add(int32_t column, Value v)
    {
        col.push_back(column);
        value.push_back(v);
    }
    void endRow() { start.push_back(static_cast<Index>(col.size())); }
};

// The same triangle when its rows take few shapes (the columns of a row relative to the
// row, as in a chain generated by a few kinds of transition): one byte per row names the
// shape, and the values follow each other. A sweep then reads neither column indices
// nor row starts.
template <typename Value>
struct ShapedRows {
    static constexpr int kMaxWidth = 14;
    struct Shape {
        int32_t count;
        int32_t delta[kMaxWidth];  // column minus row, ascending
    };
    std::vector<Shape> shapes;
    std::vector<uint8_t> shapeOf;
    std::vector<Value> value;

    struct Row {
        const int32_t* d;
        const Value* v;
        int64_t count;
        int64_t column(int64_t j, int64_t i) const { return i + d[j]; }
    };
    using Cursor = int64_t;  // position of the row's first value
    Cursor first() const { return 0; }
    Cursor last() const { return static_cast<Cursor>(value.size()); }
    Row ascending(int64_t i, Cursor& pos) const
    {
        const Shape& s = shapes[shapeOf[i]];
        Row r{s.delta, value.data() + pos, s.count};
        pos += s.count;
        return r;
    }
    Row descending(int64_t i, Cursor& pos) const
    {
        const Shape& s = shapes[shapeOf[i]];
        pos -= s.count;
        return {s.delta, value.data() + pos, s.count};
    }

    // False when the rows take more than 256 shapes or one is too wide.
    template <typename Index>
    bool build(const CompressedRows<Value, Index>& rows, int64_t n)
    {
        std::map<std::vector<int32_t>, uint8_t> known;
        std::vector<int32_t> key;
        shapeOf.resize(n);
        for (int64_t i = 0; i < n; ++i) {
            key.clear();
            for (Index p = rows.start[i]; p < rows.start[i + 1]; ++p)
                key.push_back(static_cast<int32_t>(rows.col[p] - i));
            if (key.size() > static_cast<size_t>(kMaxWidth))
                return false;
            auto it = known.find(key);
            if (it == known.end()) {
                if (shapes.size() == 256)
                    return false;
                Shape s{static_cast<int32_t>(key.size()), {}};
                std::copy(key.begin(), key.end(), s.delta);
                it = known.emplace(key, static_cast<uint8_t>(shapes.size())).first;
                shapes.push_back(s);
            }
            shapeOf[i] = it->second;
        }
        value = rows.value;
        return true;
    }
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
        const double d = m.lu[m.diag[i]];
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
          inverse(std::move(inverseList)),
          scaled(size),
          t(size)
    {
        n = size;
        normA = norm;
    }

    void apply(const std::vector<double>& w, std::vector<double>& out, double* dots) override
    {
        if (dots)
            forward<true>(w, out, dots);
        else
            forward<false>(w, out, dots);
    }

    template <bool Dots>
    void forward(const std::vector<double>& w, std::vector<double>& out, double* dots)
    {
        backward(w, t);
        double oo = 0, oi = 0;
        // The entry of the previous row, when there is one, comes last (columns ascend);
        // its value is taken from a register, which shortens the chain from row to row.
        double previous = 0;
        typename Rows::Cursor cursor = lower.first();
        for (int64_t i = 0; i < n; ++i) {
            double s = w[i] + pivots[i].e * t[i];
            const typename Rows::Row row = lower.ascending(i, cursor);
            int64_t end = row.count;
            const bool chained = end > 0 && row.column(end - 1, i) == i - 1;
            if (chained)
                --end;
            for (int64_t j = 0; j < end; ++j)
                s -= row.v[j] * scaled[row.column(j, i)];
            if (chained)
                s -= row.v[end] * previous;
            previous = s * inverse[i];
            scaled[i] = previous;
            const double o = pivots[i].d * t[i] + s;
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
            scaled[i] = s * inverse[i];
            bHat[i] = s;
        }
    }

    void post(const std::vector<double>& yHat, std::vector<double>& y) override { backward(yHat, y); }

private:
    void backward(const std::vector<double>& w, std::vector<double>& out) const
    {
        typename Rows::Cursor cursor = upper.last();
        for (int64_t i = n - 1; i >= 0; --i) {
            double s = w[i];
            const typename Rows::Row row = upper.descending(i, cursor);
            for (int64_t j = 0; j < row.count; ++j)
                s -= row.v[j] * out[row.column(j, i)];
            out[i] = s * inverse[i];
        }
    }

    Rows lower, upper;
    std::vector<Pivot> pivots;
    // 1/pivot: a division in the sweeps would chain its latency from row to row.
    std::vector<double> inverse;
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

double maxAbs(const std::vector<double>& a)
{
    double s = 0;
    for (double v : a)
        s = std::max(s, std::fabs(v));
    return s;
}

class Bicgstab {
public:
    Bicgstab(const MATRIX& chain, const ReducedSystem& sys, Operator& op, double* x)
        : chain(chain),
          sys(sys),
          op(op),
          xFull(x),
          n(op.size()),
          yHat(n, 0.0),
          y(n),
          bHat(n),
          r(n),
          rHat(n),
          p(n, 0.0),
          v(n, 0.0),
          s(n),
          t(n),
          threads(iterative::idleCores())
    {
        op.rhs(sys.rhs, bHat);
    }

    SparseStatus run(long maxIterations, double target, double& residual)
    {
        restartFromTrueResidual();
        auto lastReport = std::chrono::steady_clock::now();
        residual = std::numeric_limits<double>::infinity();
        double checkBelow = target * 100;
        if (maxAbs(r) == 0) {
            residual = trueResidual();
            if (residual <= target)
                return SparseStatus::Ok;
        }
        for (long it = 1; it <= maxIterations; ++it) {
            if (rhoNew == 0 || !std::isfinite(rhoNew)) {
                if (!restartAfterBreakdown())
                    return SparseStatus::NotConverged;
                continue;
            }
            const double beta = (rhoNew / rho) * (alpha / omega);
            rho = rhoNew;
            PARALLEL_LOOP()
            for (int64_t i = 0; i < n; ++i)
                p[i] = r[i] + beta * (p[i] - omega * v[i]);
            op.apply(p, v);
            const double rv = dot(rHat, v);
            if (rv == 0 || !std::isfinite(rv)) {
                if (!restartAfterBreakdown())
                    return SparseStatus::NotConverged;
                continue;
            }
            alpha = rho / rv;
            PARALLEL_LOOP()
            for (int64_t i = 0; i < n; ++i)
                s[i] = r[i] - alpha * v[i];
            double dots[2];
            op.apply(s, t, dots);
            const double tt = dots[0], ts = dots[1];
            omega = tt > 0 ? ts / tt : 0;
            double rSum = 0, rr = 0;
            PARALLEL_LOOP(reduction(+ : rSum, rr))
            for (int64_t i = 0; i < n; ++i) {
                yHat[i] += alpha * p[i] + omega * s[i];
                const double ri = s[i] - omega * t[i];
                r[i] = ri;
                rSum += std::fabs(ri);
                rr += rHat[i] * ri;
            }
            rhoNew = rr;
            // The dropped balance equation's residual is minus the sum of the others, so
            // the 1-norm of the reduced residual bounds the full one; the residual of the
            // preconditioned system is scaled by the ratio seen at the last true check.
            const double raw = rSum / (op.norm() * std::max(1.0, yMax));
            const double estimate = raw * ratio;
            if (progressEnabled() && std::chrono::steady_clock::now() - lastReport > std::chrono::seconds(1)) {
                lastReport = std::chrono::steady_clock::now();
                char line[120];
                std::snprintf(line, sizeof line, "Iteration %ld: residual %.3g", it, estimate);
                reportProgress(line);
            }
            if (estimate <= checkBelow) {
                residual = trueResidual();
                // Next check a decade lower, or just under the target once it is near: the
                // estimate is calibrated on this residual below.
                checkBelow = std::max(residual / 10, 0.8 * target);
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
                else if (rSum > 0)
                    ratio = residual / (rSum / (op.norm() * std::max(1.0, yMax)));
                continue;
            }
            if ((omega == 0 || !std::isfinite(estimate)) && !restartAfterBreakdown())
                return SparseStatus::NotConverged;
        }
        residual = trueResidual();
        return residual <= target ? SparseStatus::Ok : SparseStatus::NotConverged;
    }

private:
    double dot(const std::vector<double>& a, const std::vector<double>& b) const
    {
        double s = 0;
        PARALLEL_LOOP(reduction(+ : s))
        for (int64_t i = 0; i < n; ++i)
            s += a[i] * b[i];
        return s;
    }

    double trueResidual()
    {
        op.post(yHat, y);
        yMax = maxAbs(y);
        expand_solution(sys, y, xFull);
        return relative_residual(chain, xFull);
    }

    // Starts the recurrences afresh from the residual of the current iterate, recomputed
    // from it, which also becomes the shadow residual.
    void restartFromTrueResidual()
    {
        op.apply(yHat, r);
        for (int64_t i = 0; i < n; ++i)
            r[i] = bHat[i] - r[i];
        rHat = r;
        std::fill(p.begin(), p.end(), 0.0);
        std::fill(v.begin(), v.end(), 0.0);
        rho = alpha = omega = 1;
        rhoNew = dot(rHat, r);
    }

    // A breakdown of the recurrences (rho or rHat.v vanishing or not finite, omega zero
    // or a residual estimate not finite) restarts them; false once there have been more
    // than kMaxBreakdowns in the solve, when the iteration gives up.
    bool restartAfterBreakdown()
    {
        if (++breakdowns > kMaxBreakdowns)
            return false;
        restartFromTrueResidual();
        return true;
    }

    const MATRIX& chain;
    const ReducedSystem& sys;
    Operator& op;
    double* xFull;
    int64_t n;
    std::vector<double> yHat, y, bHat, r, rHat, p, v, s, t;
    int threads;
    static constexpr int kMaxBreakdowns = 5;
    int breakdowns = 0;
    // rhoNew = rHat.r of the current residual, the rho of the next step.
    double rho = 1, alpha = 1, omega = 1, rhoNew = 1;
    double yMax = 1, ratio = 1;
};

}  // namespace

SparseStatus iterative_solve(const MATRIX& chain, const ReducedSystem& sys, long maxIterations, double target,
                             double* x, double& residualOut)
{
    if (sys.n == 0) {
        // A one-state chain: the fixed state is the whole solution.
        expand_solution(sys, {}, x);
        residualOut = relative_residual(chain, x);
        return SparseStatus::Ok;
    }
    residualOut = std::numeric_limits<double>::infinity();
    FlushSubnormals flush;
    try {
        std::unique_ptr<Operator> op;
        {
            RowMatrix m;
            iterative::toRows(sys, m);
            if (progressEnabled())
                reportProgress("Incomplete LU of " + std::to_string(sys.n) + " unknowns");
            if (!iterative::factorise(m))
                return SparseStatus::Singular;
            const bool narrow = m.rowStart[m.n] < (int64_t(1) << 32);
            const bool floats = offDiagonalsAreFloats(m);
            if (m.offDiagonalUpdates)
                op.reset(new RightPreconditioned(m));
            else if (floats && narrow)
                op = makeEisenstat<float, uint32_t>(m);
            else if (floats)
                op = makeEisenstat<float, int64_t>(m);
            else if (narrow)
                op = makeEisenstat<double, uint32_t>(m);
            else
                op = makeEisenstat<double, int64_t>(m);
        }
        Bicgstab solver(chain, sys, *op, x);
        return solver.run(maxIterations, target, residualOut);
    } catch (const std::bad_alloc&) {
        return SparseStatus::OutOfMemory;
    }
}
