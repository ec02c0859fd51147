// Iterative solve of the reduced balance system for chains whose LU fill is too large:
// BiCGSTAB preconditioned with an incomplete LU without fill (ILU(0), in ilu0.h) in the
// natural order of the states, applied as one of the operators of iterative_operators.h.
// Convergence is judged on the backward error of the full balance equations, recomputed
// from the iterate, never on the change between iterates.
//
// The first pass iterates on the balance equations as they are. Its residual is measured
// in a norm that the large probabilities dominate, so once it is small the small ones
// may still be out of balance; then a second pass iterates on the system scaled by the
// first pass's solution (unknowns relative to it, every equation divided by its state's
// flow), where the residual of each equation is that state's backward error, and the
// Krylov method sees every state at the same weight.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "solver/SolveStats.h"
#include "solver/ilu0.h"
#include "solver/iterative_operators.h"
#include "solver/parallel_loop.h"
#include "solver/solver_internal.h"

namespace {

using iterative::Operator;

// The relative residual at which the first pass hands over to the scaled second pass
// when the backward error has not followed it down.
constexpr double kFirstPassResidual = 1e-9;
// Passes in all, the first included.
constexpr int kMaxPasses = 4;

double maxAbs(const std::vector<double>& a)
{
    double s = 0;
    for (double v : a)
        s = std::max(s, std::fabs(v));
    return s;
}

class Bicgstab {
public:
    // The solution of the reduced system is y = scale * (base + post(yHat)) when `scale`
    // is given, post(yHat) otherwise; rhsIn is the right-hand side of the system iterated on.
    Bicgstab(const MATRIX& chain, const ReducedSystem& sys, Operator& op, const std::vector<double>& rhsIn, double* x,
             const std::vector<double>* scale = nullptr, const std::vector<double>* base = nullptr)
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
          threads(iterative::idleCores()),
          scale(scale),
          base(base)
    {
        op.rhs(rhsIn, bHat);
    }

    // Iterates until the backward error is below `target`. Stops early (NotConverged,
    // handedOff set) with handOff > 0 once the relative residual is below handOff without
    // the backward error following it, and once the figure it follows (the relative
    // residual with handOff > 0, else the backward error) has stalled: not halved over
    // kStalledChecks checks. The true figures are checked each time the estimate falls a
    // decade, and at least every kCheckEvery iterations.
    SparseStatus run(long maxIterations, double target, double handOff, double& residual)
    {
        handedOff = false;
        iterations = 0;
        double best = std::numeric_limits<double>::infinity();
        int stalled = 0;
        long lastCheck = 0;
        restartFromTrueResidual();
        auto lastReport = std::chrono::steady_clock::now();
        residual = std::numeric_limits<double>::infinity();
        double checkBelow = std::max(target * 100, handOff);
        if (maxAbs(r) == 0) {
            residual = trueResidual();
            if (residual <= target)
                return SparseStatus::Ok;
        }
        for (long it = 1; it <= maxIterations; ++it) {
            iterations = it;
            if (cancelRequested())
                return SparseStatus::Cancelled;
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
            if (estimate <= checkBelow || it - lastCheck >= kCheckEvery) {
                lastCheck = it;
                residual = trueResidual();
                // The estimate follows the relative residual in the first pass, the
                // backward error in the second (where the two are one figure).
                const double tracked = handOff > 0 ? normwise : residual;
                const double trackedTarget = handOff > 0 ? handOff : target;
                // Next check a decade lower, or just under the target once it is near: the
                // estimate is calibrated on this residual below.
                checkBelow = std::max(tracked / 10, 0.8 * trackedTarget);
                if (progressEnabled()) {
                    char line[120];
                    std::snprintf(line, sizeof line, "Iteration %ld: backward error %.3g", it, residual);
                    reportProgress(line);
                }
                if (residual <= target)
                    return SparseStatus::Ok;
                if (handOff > 0 && normwise <= handOff) {
                    handedOff = true;
                    return SparseStatus::NotConverged;
                }
                stalled = tracked > 0.5 * best ? stalled + 1 : 0;
                best = std::min(best, tracked);
                if (stalled >= kStalledChecks) {
                    handedOff = true;
                    return SparseStatus::NotConverged;
                }
                // Restart only when the updated residual has drifted from the true one.
                if (estimate < 1e-3 * tracked)
                    restartFromTrueResidual();
                else if (rSum > 0)
                    ratio = tracked / (rSum / (op.norm() * std::max(1.0, yMax)));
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
        if (scale) {
            // The scaled unknowns are near 1 and the estimate is relative to them.
            yMax = maxAbs(y);
            for (int64_t i = 0; i < n; ++i)
                y[i] = (*scale)[i] * ((*base)[i] + y[i]);
        } else {
            yMax = maxAbs(y);
        }
        expand_solution(sys, y, xFull);
        zero_transient(chain, xFull);
        return backward_error(chain, xFull, &normwise);
    }

public:
    bool handedOff = false;
    long iterations = 0;

private:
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
    static constexpr int kStalledChecks = 3;
    static constexpr long kCheckEvery = 100;
    int breakdowns = 0;
    // rhoNew = rHat.r of the current residual, the rho of the next step.
    double rho = 1, alpha = 1, omega = 1, rhoNew = 1;
    double yMax = 1, ratio = 1;
    const std::vector<double>* scale;
    const std::vector<double>* base;
    double normwise = 0;
};

// The reduced system scaled by a solution estimate x (x_fixed = 1): unknown j becomes
// z_j = y_j / s_j with s_j = max(x_j, floor), and row i is divided by d_i = |a_ii| s_i,
// so that the exact solution has z near 1 and row i's residual is state i's imbalance
// relative to its own outflow. Returns the scaled right-hand side of the correction
// system B (z - base) = rhs - B base, with base = y / s from x.
std::vector<double> scaleSystem(iterative::RowMatrix& m, const ReducedSystem& sys, const double* x,
                                std::vector<double>& s, std::vector<double>& base)
{
    const int64_t n = m.n;
    long double total = 0;
    for (int64_t i = 0; i <= n; ++i)
        total += std::max(x[i], 0.0);
    const double floor = static_cast<double>(total) * kProbabilityFloor;
    s.resize(n);
    base.resize(n);
    for (int64_t j = 0; j < n; ++j) {
        const double xj = x[j < sys.fixed ? j : j + 1];
        s[j] = std::max(xj, floor);
        base[j] = xj / s[j];
    }
    std::vector<double> rhs(n);
    for (int64_t i = 0; i < n; ++i) {
        double diagonal = 0;
        for (int64_t p = m.rowStart[i]; p < m.rowStart[i + 1]; ++p)
            if (m.col[p] == i)
                diagonal = std::fabs(m.a[p]);
        const double d = diagonal * s[i];
        double bBase = 0;
        for (int64_t p = m.rowStart[i]; p < m.rowStart[i + 1]; ++p) {
            m.a[p] = m.a[p] * s[m.col[p]] / d;
            bBase += m.a[p] * base[m.col[p]];
        }
        rhs[i] = sys.rhs[i] / d - bBase;
    }
    return rhs;
}

// Builds the operator of the reduced system (scaled by x when given) and iterates.
SparseStatus iterate(const MATRIX& chain, const ReducedSystem& sys, long maxIterations, double target, double handOff,
                     double* x, const double* scaleBy, bool& handedOff, long& iterationsDone, double& residual)
{
    std::unique_ptr<Operator> op;
    std::vector<double> s, base, rhs;
    {
        iterative::RowMatrix m;
        iterative::toRows(chain, sys.fixed, m);
        if (scaleBy)
            rhs = scaleSystem(m, sys, scaleBy, s, base);
        if (progressEnabled())
            reportProgress(std::string("Incomplete LU of ") + std::to_string(sys.n) + " unknowns" +
                           (scaleBy ? ", scaled by the first solution" : ""));
        if (cancelRequested())
            return SparseStatus::Cancelled;
        if (!iterative::factorise(m))
            return SparseStatus::Singular;
        if (cancelRequested())
            return SparseStatus::Cancelled;
        op = iterative::makeOperator(m);
    }
    if (cancelRequested())
        return SparseStatus::Cancelled;
    Bicgstab solver(chain, sys, *op, scaleBy ? rhs : sys.rhs, x, scaleBy ? &s : nullptr, scaleBy ? &base : nullptr);
    SparseStatus st = solver.run(maxIterations, target, handOff, residual);
    handedOff = solver.handedOff;
    iterationsDone = solver.iterations;
    return st;
}

}  // namespace

SparseStatus iterative_solve(const MATRIX& chain, const ReducedSystem& sys, long maxIterations, double target,
                             double* x, double& residualOut)
{
    if (sys.n == 0) {
        // A one-state chain: the fixed state is the whole solution.
        expand_solution(sys, {}, x);
        residualOut = backward_error(chain, x);
        return SparseStatus::Ok;
    }
    residualOut = std::numeric_limits<double>::infinity();
    FlushSubnormals flush;
    try {
        // The first pass as the equations stand; each further one scaled by the solution
        // of the pass before, once that pass has done what it can. In a chain of blocks
        // that are left only rarely, the blocks' masses are set by aggregation after a
        // pass (aggregation.cpp): the iteration's stop cannot see them.
        bool aggregated = false;
        std::optional<WeakBlocks> blocks;  // found the first time they are asked for
        auto aggregate = [&]() {
            if (!blocks)
                blocks = weak_blocks(chain);
            if (blocks->count < 2 || !aggregate_correct(chain, *blocks, x))
                return false;
            const double fixedValue = x[sys.fixed];
            if (!(fixedValue > 0))
                return false;
            for (int64_t i = 0; i < chain.order; ++i)
                x[i] /= fixedValue;
            return true;
        };
        std::vector<double> previous;
        long budget = maxIterations;
        for (int pass = 0;; ++pass) {
            bool handedOff = false;
            long used = 0;
            SparseStatus st = iterate(chain, sys, budget, target, pass == 0 ? kFirstPassResidual : 0, x,
                                      pass == 0 ? nullptr : previous.data(), handedOff, used, residualOut);
            budget -= used;
            if (st == SparseStatus::Ok && !aggregated) {
                aggregated = true;
                if (!aggregate())
                    return st;
                residualOut = backward_error(chain, x);
                if (residualOut <= target || pass + 1 == kMaxPasses || budget <= 0)
                    return residualOut <= target ? st : SparseStatus::NotConverged;
                previous.assign(x, x + chain.order);
                continue;
            }
            if (st != SparseStatus::NotConverged || !handedOff || pass + 1 == kMaxPasses || budget <= 0)
                return st;
            // Against a fixed state of tiny probability the others are huge numbers: the
            // caller does better to start again from a large state than to scale.
            if (pass == 0 && far_from_fixed(x, chain.order))
                return st;
            aggregated = aggregate() || aggregated;
            previous.assign(x, x + chain.order);
        }
    } catch (const std::bad_alloc&) {
        return SparseStatus::OutOfMemory;
    }
}
