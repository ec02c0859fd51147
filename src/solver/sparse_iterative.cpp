// Iterative solve of the reduced balance system for chains whose LU fill is too large:
// BiCGSTAB preconditioned with an incomplete LU without fill (ILU(0), in ilu0.h) in the
// natural order of the states, applied as one of the operators of iterative_operators.h.
// Convergence is judged on the true residual of the full balance equations, recomputed
// from the iterate, never on the change between iterates.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "solver/SolveStats.h"
#include "solver/ilu0.h"
#include "solver/iterative_operators.h"
#include "solver/parallel_loop.h"
#include "solver/solver_internal.h"

namespace {

using iterative::Operator;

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
            iterative::RowMatrix m;
            iterative::toRows(chain, sys.fixed, m);
            if (progressEnabled())
                reportProgress("Incomplete LU of " + std::to_string(sys.n) + " unknowns");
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
        Bicgstab solver(chain, sys, *op, x);
        return solver.run(maxIterations, target, residualOut);
    } catch (const std::bad_alloc&) {
        return SparseStatus::OutOfMemory;
    }
}
