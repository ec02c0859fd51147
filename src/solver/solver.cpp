// The steady-state solver's driver: the mtx reader, the choice of method, the accuracy
// check, the pbt writer and the solver's own error reporting.
#include "solver/solver.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "files/paths.h"
#include "files/pbt_file.h"
#include "platform/AvailableMemory.h"
#include "run/Run.h"
#include "solver/gth.h"
#include "solver/lapack.h"
#include "solver/method_choice.h"
#include "solver/nested_dissection.h"
#include "solver/reduced_system.h"
#include "solver/sparse_direct.h"
#include "solver/sparse_iterative.h"

namespace {

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Work above which the iterative method is preferred to the sparse LU.
constexpr double kMaxDirectFlops = 2e10;

// Checks the solution in m->rhs (normalised first when asked) and records its figures.
int finishSolution(MATRIX* m, const char* method, bool normalise, Run& run)
{
    // Arithmetic on the subnormal tail of a long chain would be many times slower.
    FlushSubnormals flush;
    const int64_t r = m->order;
    if (!m->classes.transient.empty()) {
        zero_transient(*m, m->rhs);
        normalise = true;
    }
    if (normalise) {
        long double s = accurate_sum(m->rhs, r);
        for (int64_t i = 0; i < r; ++i)
            m->rhs[i] = static_cast<double>(m->rhs[i] / s);
    }
    SolutionCheck c = check_solution(*m, m->rhs);
    run.figures.method = method;
    run.figures.residual = c.relativeResidual;
    run.figures.backwardError = c.backwardError;
    if (run.reporting()) {
        char line[160];
        std::snprintf(line, sizeof line, "%s: backward error %.3g, relative residual %.3g, sum error %.3g", method,
                      c.backwardError, c.relativeResidual, c.sumError);
        run.report(line);
    }
    return c.ok() ? 0 : SOLVER_NOT_SOLVED;
}

// Runs one method (a callable returning 0 or a solver code) and records it among the
// run's attempts, with its time and the backward error of its answer when it was checked.
// The name is read when the method has run (a method may settle on a variant of itself).
template <typename Method>
int attempt(Run& run, const char* const& name, Method method)
{
    const auto start = std::chrono::steady_clock::now();
    const double before = run.figures.backwardError;
    const long long iterationsBefore = run.figures.iterations;
    run.figures.backwardError = -1;
    SolveAttempt a;
    a.code = method();
    a.method = name;
    a.ms = msSince(start);
    a.backwardError = run.figures.backwardError;
    a.iterations = run.figures.iterations - iterationsBefore;
    if (a.backwardError < 0)
        run.figures.backwardError = before;
    run.figures.attempts.push_back(a);
    if (run.reporting())
        run.report("Attempt: " + attempt_text(a));
    return a.code;
}

int solveDense(MATRIX* m, Run& run)
{
    if (run.reporting())
        run.report("Factorising the dense system, R = " + std::to_string(m->order));
    // The pivot array is allocated here, not with the system: without it the solve is out
    // of memory, not a failure of the method.
    std::unique_ptr<int[]> pivots(new (std::nothrow) int[static_cast<size_t>(m->order)]);
    if (!pivots)
        return SOLVER_OUT_OF_MEMORY;
    const int rc = attempt(run, "dense LU", [&] {
        const int info = lapack_dgesv(m->order, m->matrix, m->rhs, pivots.get());
        if (info < 0)
            return static_cast<int>(SOLVER_INTERNAL);
        return info == 0 ? finishSolution(m, "dense LU", false, run) : static_cast<int>(SOLVER_NOT_SOLVED);
    });
    // A rejected argument is a fault here, not a property of the chain: no other method
    // is tried on it.
    if (rc == 0 || rc == SOLVER_INTERNAL)
        return rc;
    if (run.cancelled())
        return SOLVER_CANCELLED;
    // The LU's answer is not accurate state by state (a stiff chain) or it found the
    // system singular: the elimination that is accurate entrywise, when there is one
    // closed class to solve for.
    int closedClasses = 0;
    const int32_t recurrent = recurrent_state(*m, closedClasses);
    if (closedClasses != 1 || recurrent < 0)
        return SOLVER_NOT_SOLVED;
    if (run.reporting())
        run.report("Dense LU not accurate enough, eliminating state by state (GTH)");
    return attempt(run, "GTH elimination", [&] {
        if (!gth_solve(*m, recurrent, run))
            return static_cast<int>(run.cancelled() ? SOLVER_CANCELLED : SOLVER_NOT_SOLVED);
        return finishSolution(m, "GTH elimination", true, run);
    });
}

bool allocateSolution(MATRIX* m)
{
    if (!m->rhs)
        m->rhs = static_cast<double*>(std::calloc(m->order, sizeof(double)));
    return m->rhs != nullptr;
}

// Index of the state to fix in a new attempt when x overflowed: its largest entry.
int32_t largestEntry(const double* x, int64_t n)
{
    int64_t best = 0;
    for (int64_t i = 0; i < n; ++i) {
        if (!std::isfinite(x[i]))
            return static_cast<int32_t>(i);
        if (std::fabs(x[i]) > std::fabs(x[best]))
            best = i;
    }
    return static_cast<int32_t>(best);
}

bool unusable(const double* x, int64_t n)
{
    for (int64_t i = 0; i < n; ++i)
        if (!std::isfinite(x[i]) || std::fabs(x[i]) > 1e250)
            return true;
    return false;
}

// The state of the largest flow |a_ii| x_i in the solution m->rhs.
int32_t largestFlow(const MATRIX& m)
{
    int32_t best = 0;
    double bestFlow = -1;
    for (int32_t c = 0; c < m.order; ++c) {
        const double flow = std::fabs(m.diagonalEntry(c) * m.rhs[c]);
        if (flow > bestFlow) {
            bestFlow = flow;
            best = c;
        }
    }
    return best;
}

// Runs one sparse method (attempt(i) fills m->rhs for attempt i); when its solution
// overflowed, runs it once more with the state of the largest entry fixed instead.
template <typename Attempt>
int solveReduced(MATRIX* m, ReducedSystem& sys, const char* method, Run& run, Attempt attempt)
{
    for (int i = 0;; ++i) {
        SparseStatus st = attempt(i);
        if (st == SparseStatus::OutOfMemory)
            return SOLVER_OUT_OF_MEMORY;
        if (st == SparseStatus::Cancelled || run.cancelled())
            return SOLVER_CANCELLED;
        // An unconverged answer far from its fixed state is tried once more from its
        // largest state.
        const bool retry = st == SparseStatus::NotConverged && i == 0 && far_from_fixed(m->rhs, m->order);
        if (st != SparseStatus::Ok && !retry)
            return SOLVER_NOT_SOLVED;
        int32_t k;
        if (st == SparseStatus::Ok && !unusable(m->rhs, m->order)) {
            const int rc = finishSolution(m, method, true, run);
            // The fixed state's balance is not solved for, only implied by the others':
            // when the answer misses the check, the state of the largest flow is the
            // one whose balance the others' rounding disturbs least.
            if (rc == 0 || i == 1 || (k = largestFlow(*m)) == sys.fixed)
                return rc;
        } else {
            k = largestEntry(m->rhs, m->order);
            if (i == 1 || k == sys.fixed)
                return SOLVER_NOT_SOLVED;
        }
        if (sys.colStart.empty())
            build_reduced_unknowns(*m, k, sys);
        else
            build_reduced(*m, k, sys);
    }
}

const char* const kSparseLu = "sparse LU (UMFPACK)";
const char* const kNestedDissectionLu = "sparse LU, nested dissection (MUMPS)";
const char* const kNestedDissectionUmfpack = "sparse LU, nested dissection (UMFPACK with METIS)";
const char* const kIteration = "BiCGSTAB with ILU(0)";

int solveSparseDirect(MATRIX* m, ReducedSystem& sys, const LuEstimate* analysis, LuOrdering ordering, Run& run)
{
    std::vector<double> y;
    const char* method = ordering == LuOrdering::NestedDissection ? kNestedDissectionUmfpack : kSparseLu;
    return solveReduced(m, sys, method, run, [&](int attempt) {
        if (run.reporting())
            run.report("Sparse LU of the reduced system, R = " + std::to_string(m->order));
        SparseStatus st = sparse_direct_solve(sys, y, attempt == 0 ? analysis : nullptr, ordering, run);
        if (st == SparseStatus::Ok)
            expand_solution(sys, y, m->rhs);
        return st;
    });
}

int solveIterative(MATRIX* m, ReducedSystem& sys, Run& run)
{
    long maxIt = m->options.maxIterations;
    if (maxIt <= 0)
        maxIt = std::max<long>(2000, std::min<long>(20000, m->order / 50));
    double residual = 0;
    return solveReduced(m, sys, kIteration, run, [&](int) {
        return iterative_solve(*m, sys, maxIt, kMaxBackwardError / 2, m->rhs, residual, run);
    });
}

// The bytes the sparse LU may take: the caller's limit, or what the machine has.
double directMemory(const MATRIX& m)
{
    return m.options.directMemoryLimit > 0 ? m.options.directMemoryLimit
                                           : static_cast<double>(available_memory_bytes());
}

// Whether the sparse LU of sys fits in memory and time comfortably.
bool directLooksAffordable(const LuEstimate& est, double memory)
{
    return est.valid && est.peakBytes < 0.5 * memory && est.flops < kMaxDirectFlops;
}

// Size of the envelope of the reduced matrix in its natural order (entries between
// the first nonzero of each row or column and the diagonal): the fill of an LU without
// reordering stays inside it.
double envelope(const ReducedSystem& sys)
{
    const int64_t n = sys.n;
    std::vector<int64_t> firstInRow(n);
    for (int64_t i = 0; i < n; ++i)
        firstInRow[i] = i;
    double total = 0;
    for (int64_t c = 0; c < n; ++c) {
        int64_t firstInCol = c;
        for (int64_t p = sys.colStart[c]; p < sys.colStart[c + 1]; ++p) {
            const int64_t row = sys.rowIndex[p];
            firstInCol = std::min(firstInCol, row);
            firstInRow[row] = std::min(firstInRow[row], c);
        }
        total += static_cast<double>(c - firstInCol);
    }
    for (int64_t i = 0; i < n; ++i)
        total += static_cast<double>(i - firstInRow[i]);
    return total;
}

// Chains whose transitions all stay within kMaxGthBand states of their source (a
// birth-death chain, a queue with a few phases) are solved by GTH elimination in the
// band: entrywise accurate however stiff or nearly decomposable, and in n·band² steps
// faster than any iteration. SOLVER_NOT_SOLVED when the chain is not of that kind.
int solveBanded(MATRIX* m, int64_t band, Run& run)
{
    const double bytes = static_cast<double>(m->order) * static_cast<double>(2 * band + 3) * 8.0;
    if (band == 0 || band > kMaxGthBand || bytes > 0.25 * static_cast<double>(available_memory_bytes()))
        return SOLVER_NOT_SOLVED;
    // The state that stays to the end must be recurrent: the first or the last.
    const std::vector<int32_t>& transient = m->classes.transient;
    const bool firstStays = transient.empty() || transient.front() != 0;
    const bool lastStays = transient.empty() || transient.back() != m->order - 1;
    if (!firstStays && !lastStays)
        return SOLVER_NOT_SOLVED;
    if (run.reporting())
        run.report("GTH elimination in a band of " + std::to_string(band) + ", R = " + std::to_string(m->order));
    return attempt(run, "banded GTH elimination", [&] {
        if (!banded_gth_solve(*m, band, firstStays, run))
            return static_cast<int>(run.cancelled() ? SOLVER_CANCELLED : SOLVER_NOT_SOLVED);
        return finishSolution(m, "banded GTH elimination", true, run);
    });
}

// The sparse LU in a nested-dissection ordering with its analysis made; on a second
// attempt (another state fixed) the new system is analysed again.
int solveNestedDissection(MATRIX* m, ReducedSystem& sys, NestedDissectionLu& analysed, Run& run)
{
    std::vector<double> y;
    return solveReduced(m, sys, kNestedDissectionLu, run, [&](int attempt) {
        if (run.reporting())
            run.report("Sparse LU of the reduced system in a nested-dissection ordering, R = " +
                       std::to_string(m->order));
        SparseStatus st;
        if (attempt == 0) {
            st = analysed.solve(y, run);
        } else {
            NestedDissectionLu again(sys);
            st = again.solve(y, run);
        }
        if (st == SparseStatus::Ok)
            expand_solution(sys, y, m->rhs);
        return st;
    });
}

// The LU in a nested-dissection ordering (MUMPS; UMFPACK with METIS without it), or in
// the default ordering when its analysis `est` (when made) needs less memory after all.
// When neither fits, the need and the memory available go to the figures and the result
// is code 18.
int solveNestedDissectionStep(MATRIX* m, ReducedSystem& sys, LuEstimate& est, Run& run)
{
    const double memory = directMemory(*m);
    const char* method = kNestedDissectionLu;
    return attempt(run, method, [&] {
        if (run.reporting())
            run.report("Analysing the sparse LU in a nested-dissection ordering");
        NestedDissectionLu nested(sys);
        LuEstimate umfpackNested;
        double need = nested.needBytes();
        if (nested.analysis() != SparseStatus::Ok) {
            method = kNestedDissectionUmfpack;
            umfpackNested = estimate_lu(sys, LuOrdering::NestedDissection);
            need = umfpackNested.valid ? umfpackNested.peakBytes : std::numeric_limits<double>::infinity();
        }
        if (est.valid && est.peakBytes < need) {
            method = kSparseLu;
            need = est.peakBytes;
        }
        if (need > memory) {
            if (std::isfinite(need)) {
                run.figures.directNeedBytes = need;
                run.figures.directAvailableBytes = memory;
                if (run.reporting())
                    run.report(direct_memory_text(need, memory));
            }
            return static_cast<int>(SOLVER_NOT_SOLVED);
        }
        if (method == kNestedDissectionLu)
            return solveNestedDissection(m, sys, nested, run);
        if (method == kSparseLu)
            return solveSparseDirect(m, sys, &est, LuOrdering::Default, run);
        est = LuEstimate();
        return solveSparseDirect(m, sys, &umfpackNested, LuOrdering::NestedDissection, run);
    });
}

// The fill analysis of the LU in the default ordering, made into est unless it was made.
const LuEstimate& fillAnalysis(const ReducedSystem& sys, LuEstimate& est, Run& run)
{
    if (!est.valid) {
        if (run.reporting())
            run.report("Estimating the fill of the sparse LU");
        est = estimate_lu(sys);
    }
    return est;
}

// The LU for an irreducible chain that the iteration did not solve, as long as one fits in
// memory: the default ordering when it fits comfortably (a cheap analysis, and the answer
// of every chain it solved), otherwise the nested-dissection step.
int solveLastResort(MATRIX* m, ReducedSystem& sys, LuEstimate& est, Run& run)
{
    if (directLooksAffordable(fillAnalysis(sys, est, run), directMemory(*m)))
        return attempt(run, kSparseLu, [&] { return solveSparseDirect(m, sys, &est, LuOrdering::Default, run); });
    if (run.cancelled())
        return SOLVER_CANCELLED;
    return solveNestedDissectionStep(m, sys, est, run);
}

// Whether the automatic choice takes the LU in the default ordering for sys: a narrow
// envelope has a small LU for certain; otherwise its own analysis (kept in est) decides.
bool sparseLuAffordable(const MATRIX& m, const ReducedSystem& sys, LuEstimate& est, Run& run)
{
    if (envelope(sys) <= 16.0 * static_cast<double>(sys.rowIndex.size() + 1))
        return true;
    return directLooksAffordable(fillAnalysis(sys, est, run), directMemory(m));
}

// The automatic choice's order (method_choice.h) for the chain, from its features.
std::vector<MethodStep> automaticOrder(const MATRIX* m, int32_t fixed, ChainFeatures& f, Run& run)
{
    f = measure_features(*m, fixed);
    if (needs_range_estimate(f))
        measure_range(*m, fixed, f);
    const std::vector<MethodStep> order = method_order(f);
    if (run.reporting()) {
        char line[200];
        int length = std::snprintf(line, sizeof line, "Band %lld, growth %.2g, %lld weak blocks (growth %.2g)",
                                   static_cast<long long>(f.band), f.dimensions, static_cast<long long>(f.weakBlocks),
                                   f.blockDimensions);
        if (f.decades >= 0)
            std::snprintf(line + length, sizeof line - length, ", estimate up to %.0f decades above the fixed state",
                          f.decades);
        std::string text = std::string(line) + "; methods in order:";
        for (size_t i = 0; i < order.size(); ++i)
            text += std::string(i ? ", " : " ") + method_step_name(order[i]);
        run.report(text);
    }
    return order;
}

int solveSparse(MATRIX* m, Run& run)
{
    if (!allocateSolution(m))
        return SOLVER_OUT_OF_MEMORY;
    int closedClasses = 0;
    const int32_t fixed = recurrent_state(*m, closedClasses);
    if (closedClasses != 1 || fixed < 0)
        return SOLVER_NOT_SOLVED;
    if (run.cancelled())
        return SOLVER_CANCELLED;
    const SolveMethod method = m->options.method;
    std::vector<MethodStep> order;
    ChainFeatures features;
    if (method == SolveMethod::Iterative)
        order = {MethodStep::Iteration, MethodStep::Direct};
    else if (method == SolveMethod::SparseDirect)
        order = {MethodStep::SparseLu, MethodStep::Iteration};
    else
        order = automaticOrder(m, fixed, features, run);

    // The reduced system is built for the first method that needs it, with its matrix only
    // for the LU (the iteration takes its rows from the chain), and again after a method
    // that fixed another state.
    ReducedSystem sys;
    bool built = false;
    LuEstimate est;
    auto prepare = [&](bool matrix) {
        if (built && sys.fixed == fixed && (!matrix || !sys.colStart.empty()))
            return;
        if (matrix)
            build_reduced(*m, fixed, sys);
        else
            build_reduced_unknowns(*m, fixed, sys);
        built = true;
        est = LuEstimate();
    };
    int failed = SOLVER_NOT_SOLVED;
    bool anyFailed = false, luFailedFirst = false, luTried = false;
    for (MethodStep step : order) {
        if (run.cancelled())
            return SOLVER_CANCELLED;
        int rc;
        if (anyFailed && run.reporting())
            run.report(std::string("Trying the ") + method_step_name(step));
        switch (step) {
        case MethodStep::BandedGth:
            // Not an attempt when the chain is not of that kind; its failure is never final.
            rc = solveBanded(m, features.band, run);
            if (rc == 0 || rc == SOLVER_CANCELLED)
                return rc;
            continue;
        case MethodStep::SparseLu:
            prepare(true);
            if (run.cancelled())
                return SOLVER_CANCELLED;
            if (method == SolveMethod::Automatic && !sparseLuAffordable(*m, sys, est, run))
                continue;
            luTried = true;
            rc = attempt(run, kSparseLu, [&] { return solveSparseDirect(m, sys, &est, LuOrdering::Default, run); });
            break;
        case MethodStep::NestedDissection:
            prepare(true);
            rc = solveNestedDissectionStep(m, sys, est, run);
            break;
        case MethodStep::Iteration:
            prepare(false);
            rc = attempt(run, kIteration, [&] { return solveIterative(m, sys, run); });
            break;
        case MethodStep::Direct:
        default:
            // After the LU in the default ordering has failed, not once more.
            if (luTried)
                continue;
            prepare(true);
            if (run.cancelled())
                return SOLVER_CANCELLED;
            rc = solveLastResort(m, sys, est, run);
            break;
        }
        if (rc == 0 || rc == SOLVER_CANCELLED)
            return rc;
        // The first failure's code stands, unless the LU ran out of memory and a method
        // after it failed otherwise.
        if (!anyFailed || (failed == SOLVER_OUT_OF_MEMORY && luFailedFirst))
            failed = rc;
        if (!anyFailed)
            luFailedFirst = step == MethodStep::SparseLu;
        anyFailed = true;
        if (m->options.noFallback)
            break;
    }
    return failed;
}

}  // namespace

int solve(MATRIX* m, Run& run)
{
    int rc;
    try {
        if (run.cancelled())
            rc = SOLVER_CANCELLED;
        else if (m->classes.count < 0 && (rc = check_closed_classes(m, run)) != 0)
            return rc;
        else if (m->order == 0)
            rc = SOLVER_NOT_SOLVED;
        else if (m->dense)
            rc = solveDense(m, run);
        else
            rc = solveSparse(m, run);
    } catch (const std::bad_alloc&) {
        // The sparse path's work arrays (class search, reduced system) are vectors.
        rc = SOLVER_OUT_OF_MEMORY;
    }
    if (rc == SOLVER_OUT_OF_MEMORY)
        return solver_error(rc, "", run);
    if (rc == SOLVER_INTERNAL)
        return solver_error(SOLVER_NOT_SOLVED, " (internal error)", run);
    if (rc == SOLVER_CANCELLED || (rc == SOLVER_NOT_SOLVED && run.cancelled()))
        return SOLVER_CANCELLED;
    if (rc)
        return solver_error(SOLVER_NOT_SOLVED, "", run);
    return 0;
}

int gen_pbt(MATRIX* m, const char* pbtPath, Run& run)
{
    switch (write_pbt_file(pbtPath, m->name, m->rhs, m->order, m->options.pbtDigits(), kMaxNegative, run)) {
    case FileStatus::Ok:
        return 0;
    case FileStatus::CannotOpen:
        return solver_error(SOLVER_CANNOT_OPEN, pbtPath, run);
    case FileStatus::Cancelled:
        return SOLVER_CANCELLED;
    case FileStatus::OutOfMemory:
        return solver_error(SOLVER_OUT_OF_MEMORY, "", run);
    case FileStatus::CannotClose:
        break;
    }
    return solver_error(SOLVER_CANNOT_CLOSE, pbtPath, run);
}

int solve_chain(MATRIX* m, const std::string& pbtPath, Run& run)
{
    int rc = solve(m, run);
    // A cancel that came while the last method finished still writes no pbt file.
    if (rc == 0 && run.cancelled())
        rc = SOLVER_CANCELLED;
    if (rc == 0)
        rc = gen_pbt(m, pbtPath.c_str(), run);
    return rc;
}

int solve_mtx(const char* mtxPath, const SolveOptions& options, Run& run)
{
    auto start = std::chrono::steady_clock::now();
    MATRIX m;
    m.options = options;
    run.phase("reading");
    int rc = read_mtx(mtxPath, &m, run);
    if (rc == 0) {
        run.phase("solving");
        rc = solve_chain(&m, path_stem(mtxPath) + ".pbt", run);
    }
    free_matrix(&m);
    run.figures.solveMs = msSince(start);
    return rc;
}

int s_mg(const char* mtxPath, const SolveOptions& options)
{
    Run run;
    const int rc = solve_mtx(mtxPath, options, run);
    run.publishErrors();
    return rc;
}

int s_mg(const char* mtxPath)
{
    return s_mg(mtxPath, SolveOptions());
}
