// Iterative solve of the reduced balance system for chains whose LU fill is too large:
// BiCGSTAB preconditioned with an incomplete LU without fill (ILU(0), in ilu0.h) in the
// natural order of the states, applied as one of the operators of iterative_operators.h.
// Convergence is judged on the backward error of the full balance equations, recomputed
// from the iterate, never on the change between iterates.
//
// The first pass iterates on the balance equations as they are. Its residual is measured
// in a norm that the large probabilities dominate, so once it is small the small ones
// may still be out of balance; then a second pass iterates on the correction to the
// first pass's solution in the system scaled by it (unknowns relative to it, every
// equation divided by its state's flow), where the residual of each equation is that
// state's backward error, and the Krylov method sees every state at the same weight.
// The scaled system's ILU(0) is the first one's scaled the same way, so its preconditioned
// operator is the first one under a diagonal change of basis (Operator::weigh): the factors
// are made once.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "run/Run.h"
#include "solver/accuracy.h"
#include "solver/aggregation.h"
#include "solver/bicgstab_stop_rule.h"
#include "solver/ilu0.h"
#include "solver/iterative_operators.h"
#include "solver/parallel_loop.h"
#include "solver/sparse_iterative.h"

namespace {

using iterative::Operator;

// The relative residual at which the first pass hands over to the scaled second pass
// when the backward error has not followed it down. Measured over the benchmark and
// hard chains (iterations of both passes): 1e-8 needs about 6 % fewer than 1e-9 in all
// (the tandems of 10^6 states 149 and 259 instead of 152 and 273), 1e-7 about as many.
constexpr double kFirstPassResidual = 1e-8;
// Passes in all, the first included.
constexpr int kMaxPasses = 4;
// From this many unknowns on, the incomplete LU is made in two halves that two cores
// sweep at once (splitBlocks), on one core one after the other with the same result: on
// the tandem chains of 10^6 states the loosened preconditioner costs 5 to 8 % more
// iterations, and the sweeps take half the time.
constexpr int64_t kTwoBlockUnknowns = int64_t(1) << 16;

// The largest magnitude among the first `count` values of a.
double maxAbs(const std::vector<double>& a, int64_t count)
{
    double s = 0;
    for (int64_t i = 0; i < count; ++i)
        s = std::max(s, std::fabs(a[i]));
    return s;
}

class Bicgstab {
public:
    // The solution of the reduced system is y = start + post(yHat) when `start` is given
    // (op then iterates on the weighted correction), post(yHat) otherwise; either way the
    // right-hand side is what makes y the solution of the reduced system, and each
    // (re)start takes its residual from the chain (see restartFromTrueResidual).
    // chainNorm is ||A||_inf of the chain for the checks' relative residual, negative until
    // the first check of the solve finds it.
    Bicgstab(const MATRIX& chain, const ReducedSystem& sys, Operator& op, double* x, double& chainNorm, Run& owner,
             const std::vector<double>* start = nullptr)
        : owner(owner),
          chain(chain),
          sys(sys),
          op(op),
          xFull(x),
          n(op.size()),
          yHat(n, 0.0),
          r(n),
          rHat(n),
          p(n, 0.0),
          v(n + 1, 0.0),
          t(n + 1),
          threads(iterative::idleCores()),
          chainNorm(chainNorm),
          start(start)
    {
    }

    // Iterates until the backward error is below `target`. Stops early (NotConverged,
    // handedOff set) when the stop rule hands the solve off or finds it stalled (see
    // BicgstabStopRule; handOff > 0 for a pass that follows the relative residual).
    SparseStatus run(long maxIterations, double target, double handOff, double& residual)
    {
        handedOff = false;
        iterations = 0;
        BicgstabStopRule stop(target, handOff, start != nullptr);
        restartFromTrueResidual();
        lastReport = std::chrono::steady_clock::now();
        residual = std::numeric_limits<double>::infinity();
        if (maxAbs(r, n) == 0) {
            residual = trueResidual();
            if (residual <= target)
                return SparseStatus::Ok;
        } else if (start) {
            // On the scaled system the estimate (a sum over the states) can start out as
            // much as the number of states above the backward error (their largest), and
            // the first check would come tens of iterations after the backward error
            // passed the target (80 iterations instead of about 60 on the tandem of three
            // queues of 10^6 states). The start's own backward error calibrates it.
            double rSum = 0;
            for (int64_t i = 0; i < n; ++i)
                rSum += std::fabs(r[i]);
            const double startError = trueResidual();
            stop.calibrateOnStart(startError, relative(rSum));
        }
        for (long it = 1; it <= maxIterations; ++it) {
            iterations = it;
            if (owner.cancelled())
                return SparseStatus::Cancelled;
            double rSum = 0;
            if (!step(rSum)) {
                if (!restartAfterBreakdown())
                    return SparseStatus::NotConverged;
                continue;
            }
            // The dropped balance equation's residual is minus the sum of the others, so
            // the 1-norm of the reduced residual bounds the full one; the residual of the
            // preconditioned system is scaled by the ratio seen at the last true check.
            const double estimate = stop.estimate(relative(rSum));
            reportEstimate(it, estimate);
            if (stop.afterIteration(it, estimate) == BicgstabStopRule::Decision::Check) {
                residual = trueResidual();
                reportCheck(it, residual);
                // The check rescales the relative residual (yMax): the estimate is
                // calibrated on the figure as it is now.
                switch (stop.afterCheck(it, estimate, residual, normwise, relative(rSum))) {
                case BicgstabStopRule::Decision::Ok:
                    return SparseStatus::Ok;
                case BicgstabStopRule::Decision::HandOff:
                case BicgstabStopRule::Decision::Stalled:
                    handedOff = true;
                    return SparseStatus::NotConverged;
                case BicgstabStopRule::Decision::Restart:
                    // The updated residual has drifted from the true one.
                    restartFromTrueResidual();
                    break;
                case BicgstabStopRule::Decision::GoOn:
                case BicgstabStopRule::Decision::Check:
                    break;
                }
                continue;
            }
            if ((omega == 0 || !std::isfinite(estimate)) && !restartAfterBreakdown())
                return SparseStatus::NotConverged;
        }
        residual = trueResidual();
        return residual <= target ? SparseStatus::Ok : SparseStatus::NotConverged;
    }

private:
    // One iteration of the recurrences; rSum receives the 1-norm of the updated residual.
    // false on a breakdown (rho or rHat.v vanishing or not finite), with the iterate as
    // it was.
    bool step(double& rSum)
    {
        if (rhoNew == 0 || !std::isfinite(rhoNew))
            return false;
        const double beta = (rhoNew / rho) * (alpha / omega);
        rho = rhoNew;
        // p holds p - omega v of the last step (see the update below).
        PARALLEL_LOOP()
        for (int64_t i = 0; i < n; ++i)
            p[i] = r[i] + beta * p[i];
        op.apply(p, v);
        const double rv = dot(rHat, v);
        if (rv == 0 || !std::isfinite(rv))
            return false;
        alpha = rho / rv;
        // s = r - alpha v, in r: the residual itself is not read again.
        PARALLEL_LOOP()
        for (int64_t i = 0; i < n; ++i)
            r[i] -= alpha * v[i];
        std::vector<double>& s = r;
        double dots[2];
        op.apply(s, t, dots);
        const double tt = dots[0], ts = dots[1];
        omega = tt > 0 ? ts / tt : 0;
        // The next direction's p - omega v is made here, which leaves v free between
        // iterations for the checks.
        double sums[2][2] = {};  // |r| and rHat.r, by half
        iterative::in_halves(n, threads, [&](int64_t from, int64_t to, int k) {
            double rSumPart = 0, rrPart = 0;
            for (int64_t i = from; i < to; ++i) {
                yHat[i] += alpha * p[i] + omega * s[i];
                p[i] -= omega * v[i];
                const double ri = s[i] - omega * t[i];
                r[i] = ri;
                rSumPart += std::fabs(ri);
                rrPart += rHat[i] * ri;
            }
            sums[k][0] = rSumPart;
            sums[k][1] = rrPart;
        });
        rSum = sums[0][0] + sums[1][0];
        rhoNew = sums[0][1] + sums[1][1];
        return true;
    }

    // The estimate, at most once a second.
    void reportEstimate(long it, double estimate)
    {
        if (!owner.reporting() || std::chrono::steady_clock::now() - lastReport <= std::chrono::seconds(1))
            return;
        lastReport = std::chrono::steady_clock::now();
        char line[120];
        std::snprintf(line, sizeof line, "Iteration %ld: residual %.3g", it, estimate);
        owner.report(line);
    }

    // The backward error of a check.
    void reportCheck(long it, double backwardError)
    {
        if (!owner.reporting())
            return;
        char line[120];
        std::snprintf(line, sizeof line, "Iteration %ld: backward error %.3g", it, backwardError);
        owner.report(line);
    }

    // The relative residual of the preconditioned system whose residual has 1-norm rSum,
    // before the ratio that calibrates it on the true figure.
    double relative(double rSum) const { return rSum / (op.norm() * std::max(1.0, yMax)); }

    double dot(const std::vector<double>& a, const std::vector<double>& b) const
    {
        double halves[2] = {};
        iterative::in_halves(n, threads, [&](int64_t from, int64_t to, int k) {
            double s = 0;
            for (int64_t i = from; i < to; ++i)
                s += a[i] * b[i];
            halves[k] = s;
        });
        return halves[0] + halves[1];
    }

    // Writes the full solution of the current iterate to xFull and returns its backward
    // error. Called only between iterations, where v and t are free: v holds y, then both
    // (one value longer than the unknowns, as many as the chain's states) are the check's
    // work arrays.
    double trueResidual()
    {
        reducedIterate(v);
        // The weighted unknowns are near 1 and the estimate is relative to them.
        yMax = start ? 1 : maxAbs(v, n);
        expand_solution(sys, v, xFull);
        zero_transient(chain, xFull);
        if (chainNorm < 0)
            chainNorm = generator_norm(chain, t.data());
        return backward_error(chain, xFull, &normwise, v.data(), t.data(), chainNorm);
    }

    // The solution of the reduced system that the iterate stands for, start + post(yHat)
    // or post(yHat), in the first n values of y.
    void reducedIterate(std::vector<double>& y)
    {
        op.post(yHat, y);
        if (start)
            for (int64_t i = 0; i < n; ++i)
                y[i] += (*start)[i];
    }

public:
    bool handedOff = false;
    long iterations = 0;

private:
    // Starts the recurrences afresh from the residual of the current iterate, recomputed
    // from the chain (r = the preconditioned b - A y of the reduced system), which also
    // becomes the shadow residual. Called where v and t are free: t holds the iterate's
    // full vector, v its product with the chain.
    void restartFromTrueResidual()
    {
        reducedIterate(v);
        expand_solution(sys, v, t.data());
        std::fill(v.begin(), v.end(), 0.0);
        with_entries(chain, [&](auto entries) {
            for (int64_t c = 0; c <= n; ++c) {
                const double xc = t[c];
                entries.column(chain, c, [&](int32_t row, double a) { v[row] += a * xc; });
            }
        });
        const int64_t fixed = sys.fixed;
        for (int64_t i = 0; i < n; ++i)
            r[i] = -v[i < fixed ? i : i + 1];
        op.rhs(r, r);
        rHat = r;
        std::fill(p.begin(), p.end(), 0.0);  // the last direction's p - omega v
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

    Run& owner;
    const MATRIX& chain;
    const ReducedSystem& sys;
    Operator& op;
    double* xFull;
    int64_t n;
    // v and t hold n + 1 values (see trueResidual).
    std::vector<double> yHat, r, rHat, p, v, t;
    int threads;
    static constexpr int kMaxBreakdowns = 5;
    int breakdowns = 0;
    // rhoNew = rHat.r of the current residual, the rho of the next step.
    double rho = 1, alpha = 1, omega = 1, rhoNew = 1;
    double yMax = 1;
    double& chainNorm;
    const std::vector<double>* start;
    double normwise = 0;
    std::chrono::steady_clock::time_point lastReport;
};

// The scaling of the reduced system by a solution estimate x (full, x_fixed = 1): unknown
// j relative to s_j = max(x_j, floor), row i divided by d_i = |a_ii| s_i, so that the
// exact solution is near 1 in every unknown and row i's residual is state i's imbalance
// relative to its own outflow. The iteration runs on the correction to x's own y.
struct Scaling {
    std::vector<double> weight;  // 1 / d_i
    std::vector<double> start;   // y of x
    double norm = 0;             // ||A||_inf of the scaled matrix
};

Scaling scaleBy(const MATRIX& chain, const ReducedSystem& sys, const double* x)
{
    const int64_t n = sys.n;
    const int32_t fixed = sys.fixed;
    auto reduced = [fixed](int64_t state) { return state < fixed ? state : state - 1; };
    long double total = 0;
    for (int64_t i = 0; i <= n; ++i)
        total += std::max(x[i], 0.0);
    const double floor = static_cast<double>(total) * kProbabilityFloor;
    Scaling out;
    out.start.resize(n);
    out.weight.assign(n, 0.0);
    std::vector<double> rowAbs(n, 0.0);
    for (int64_t c = 0; c <= n; ++c) {
        if (c == fixed)
            continue;
        const int64_t j = reduced(c);
        const double xj = x[c];
        const double sj = std::max(xj, floor);
        out.start[j] = xj;
        for (int64_t p = chain.colStart[c]; p < chain.colStart[c + 1]; ++p) {
            const int64_t r = chain.rowIndex[p];
            if (r == fixed)
                continue;
            const int64_t i = reduced(r);
            const double a = chain.entry(c, p);
            rowAbs[i] += std::fabs(a) * sj;
            if (r == c)
                out.weight[i] = std::fabs(a) * sj;
        }
    }
    for (int64_t i = 0; i < n; ++i) {
        out.norm = std::max(out.norm, rowAbs[i] / out.weight[i]);
        out.weight[i] = 1 / out.weight[i];
    }
    return out;
}

// The preconditioned operator of the reduced system.
SparseStatus buildOperator(const MATRIX& chain, const ReducedSystem& sys, std::unique_ptr<Operator>& op, Run& run)
{
    iterative::RowMatrix m;
    iterative::toRows(chain, sys.fixed, m);
    const bool twoBlocks = sys.n >= kTwoBlockUnknowns;
    if (twoBlocks)
        iterative::splitBlocks(m, 2);
    if (run.reporting())
        run.report(std::string("Incomplete LU of ") + std::to_string(sys.n) + " unknowns" +
                   (twoBlocks ? " in two blocks" : ""));
    if (run.cancelled())
        return SparseStatus::Cancelled;
    if (!iterative::factorise(m))
        return SparseStatus::Singular;
    if (run.cancelled())
        return SparseStatus::Cancelled;
    // The reduced matrix's diagonal is a run of the chain's own exact one when the fixed
    // state is the first or the last (the first, in an irreducible chain).
    const double* diagonal = nullptr;
    if (!chain.diagonal.empty() && (sys.fixed == 0 || sys.fixed == sys.n))
        diagonal = chain.diagonal.data() + (sys.fixed == 0 ? 1 : 0);
    op = iterative::makeOperator(m, diagonal);
    return SparseStatus::Ok;
}

// One pass: on the system as it stands, or, when `scaled`, on the system scaled by the
// solution in x (read before the pass overwrites it; see Scaling).
SparseStatus iterate(const MATRIX& chain, const ReducedSystem& sys, Operator& op, long maxIterations, double target,
                     double handOff, double* x, bool scaled, double& chainNorm, bool& handedOff, long& iterationsDone,
                     double& residual, Run& run)
{
    std::optional<Bicgstab> solver;
    Scaling scaling;
    if (scaled) {
        if (run.reporting())
            run.report("Iterating on the system scaled by the solution so far");
        scaling = scaleBy(chain, sys, x);
        op.weigh(std::move(scaling.weight), scaling.norm);
        solver.emplace(chain, sys, op, x, chainNorm, run, &scaling.start);
    } else {
        solver.emplace(chain, sys, op, x, chainNorm, run);
    }
    SparseStatus st = solver->run(maxIterations, target, handOff, residual);
    handedOff = solver->handedOff;
    iterationsDone = solver->iterations;
    return st;
}

}  // namespace

SparseStatus iterative_solve(const MATRIX& chain, const ReducedSystem& sys, long maxIterations, double target,
                             double* x, double& residualOut, Run& run)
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
            if (!blocks) {
                blocks = weak_blocks(chain);
                if (blocks->count < 2)
                    std::vector<int32_t>().swap(blocks->blockOf);  // nothing to aggregate, ever
            }
            if (blocks->count < 2 || !aggregate_correct(chain, *blocks, x))
                return false;
            const double fixedValue = x[sys.fixed];
            if (!(fixedValue > 0))
                return false;
            for (int64_t i = 0; i < chain.order; ++i)
                x[i] /= fixedValue;
            return true;
        };
        std::unique_ptr<Operator> op;
        if (SparseStatus built = buildOperator(chain, sys, op, run); built != SparseStatus::Ok)
            return built;
        long budget = maxIterations;
        double chainNorm = -1;  // found by the first check, for all passes
        for (int pass = 0;; ++pass) {
            bool handedOff = false;
            long used = 0;
            SparseStatus st = iterate(chain, sys, *op, budget, target, pass == 0 ? kFirstPassResidual : 0, x, pass > 0,
                                      chainNorm, handedOff, used, residualOut, run);
            budget -= used;
            run.figures.iterations += used;
            if (st == SparseStatus::Ok && !aggregated) {
                aggregated = true;
                if (!aggregate())
                    return st;
                residualOut = backward_error(chain, x);
                if (residualOut <= target || pass + 1 == kMaxPasses || budget <= 0)
                    return residualOut <= target ? st : SparseStatus::NotConverged;
                continue;
            }
            if (st != SparseStatus::NotConverged || !handedOff || pass + 1 == kMaxPasses || budget <= 0)
                return st;
            // Against a fixed state of tiny probability the others are huge numbers: the
            // caller does better to start again from a large state than to scale.
            if (pass == 0 && far_from_fixed(x, chain.order))
                return st;
            aggregated = aggregate() || aggregated;
        }
    } catch (const std::bad_alloc&) {
        return SparseStatus::OutOfMemory;
    }
}
