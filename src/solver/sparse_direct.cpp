// Sparse direct solve of the reduced balance system with UMFPACK (64-bit indices),
// and the estimate of its fill and work that decides between it and the iterative
// method. Without UMFPACK the direct path reports itself unavailable.
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "run/Run.h"
#include "solver/accuracy.h"
#include "solver/sparse_direct.h"

namespace {

// Componentwise backward error of y for the reduced system, and its residual
// r = b - A y computed in extended precision (the correction's right-hand side).
double reducedResidual(const ReducedSystem& sys, const std::vector<double>& y, std::vector<double>& r)
{
    const int64_t n = sys.n;
    std::vector<long double> acc(sys.rhs.begin(), sys.rhs.end());
    std::vector<double> scale(n);
    for (int64_t i = 0; i < n; ++i)
        scale[i] = std::fabs(sys.rhs[i]);
    for (int64_t c = 0; c < n; ++c)
        for (int64_t p = sys.colStart[c]; p < sys.colStart[c + 1]; ++p) {
            acc[sys.rowIndex[p]] -= static_cast<long double>(sys.value[p]) * y[c];
            scale[sys.rowIndex[p]] += std::fabs(sys.value[p] * y[c]);
        }
    double worst = 0;
    r.resize(n);
    for (int64_t i = 0; i < n; ++i) {
        r[i] = static_cast<double>(acc[i]);
        if (scale[i] > 0)
            worst = std::max(worst, std::fabs(r[i]) / scale[i]);
    }
    return worst;
}

// Refinement steps at most, and the componentwise backward error they stop at.
constexpr int kRefineSteps = 4;
constexpr double kRefinedEnough = 1e-15;

}  // namespace

void refine_solution(const ReducedSystem& sys, std::vector<double>& y,
                     const std::function<bool(const std::vector<double>& r, std::vector<double>& d)>& correct)
{
    std::vector<double> r, d(sys.n);
    double error = reducedResidual(sys, y, r);
    for (int step = 0; step < kRefineSteps && error > kRefinedEnough; ++step) {
        if (!correct(r, d))
            return;
        std::vector<double> refined(y);
        for (int64_t i = 0; i < sys.n; ++i)
            refined[i] += d[i];
        std::vector<double> rNext;
        const double next = reducedResidual(sys, refined, rNext);
        if (!(next < error))
            return;
        y.swap(refined);
        r.swap(rNext);
        error = next;
    }
}

#ifdef CHAINWELL_HAVE_UMFPACK
#include <umfpack.h>

namespace {

void defaultControl(double* control)
{
    umfpack_dl_defaults(control);
    control[UMFPACK_PRL] = 0;
}

std::shared_ptr<void> analyse(const ReducedSystem& sys, LuOrdering ordering, double* info, SparseStatus& status)
{
    double control[UMFPACK_CONTROL];
    defaultControl(control);
    if (ordering == LuOrdering::NestedDissection)
        control[UMFPACK_ORDERING] = UMFPACK_ORDERING_METIS;
    void* symbolic = nullptr;
    long rc = umfpack_dl_symbolic(sys.n, sys.n, sys.colStart.data(), sys.rowIndex.data(), sys.value.data(), &symbolic,
                                  control, info);
    if (rc != UMFPACK_OK) {
        status = rc == UMFPACK_ERROR_out_of_memory ? SparseStatus::OutOfMemory : SparseStatus::Singular;
        return nullptr;
    }
    status = SparseStatus::Ok;
    return std::shared_ptr<void>(symbolic, [](void* s) { umfpack_dl_free_symbolic(&s); });
}

}  // namespace

LuEstimate estimate_lu(const ReducedSystem& sys, LuOrdering ordering)
{
    LuEstimate est;
    if (sys.n <= 0)
        return est;
    double info[UMFPACK_INFO];
    SparseStatus status;
    est.symbolic = analyse(sys, ordering, info, status);
    if (!est.symbolic)
        return est;
    est.valid = true;
    est.peakBytes = info[UMFPACK_PEAK_MEMORY_ESTIMATE] * info[UMFPACK_SIZE_OF_UNIT];
    est.flops = info[UMFPACK_FLOPS_ESTIMATE];
    return est;
}

SparseStatus sparse_direct_solve(const ReducedSystem& sys, std::vector<double>& y, const LuEstimate* analysis,
                                 LuOrdering ordering, Run& run)
{
    y.clear();
    if (sys.n == 0)
        return SparseStatus::Ok;  // a one-state chain: nothing is left to solve for
    FlushSubnormals flush;
    double control[UMFPACK_CONTROL], info[UMFPACK_INFO];
    defaultControl(control);
    std::shared_ptr<void> symbolic;
    if (analysis && analysis->symbolic) {
        symbolic = analysis->symbolic;
    } else {
        SparseStatus status;
        symbolic = analyse(sys, ordering, info, status);
        if (!symbolic)
            return status;
    }
    if (run.reporting())
        run.report("Sparse LU: numeric factorisation of " + std::to_string(sys.n) + " unknowns");
    void* numeric = nullptr;
    long rc = umfpack_dl_numeric(sys.colStart.data(), sys.rowIndex.data(), sys.value.data(), symbolic.get(), &numeric,
                                 control, info);
    if (rc != UMFPACK_OK) {
        if (numeric)
            umfpack_dl_free_numeric(&numeric);
        return rc == UMFPACK_ERROR_out_of_memory ? SparseStatus::OutOfMemory : SparseStatus::Singular;
    }
    if (run.reporting()) {
        char line[160];
        std::snprintf(line, sizeof line, "Sparse LU: factors hold %.0f nonzeros",
                      info[UMFPACK_LNZ] + info[UMFPACK_UNZ]);
        run.report(line);
    }
    y.assign(sys.n, 0.0);
    // The LU's own refinement is left out: the steps below compute their residual in
    // extended precision and judge it state by state, which the slow states of a stiff
    // chain need.
    control[UMFPACK_IRSTEP] = 0;
    rc = umfpack_dl_solve(UMFPACK_A, sys.colStart.data(), sys.rowIndex.data(), sys.value.data(), y.data(),
                          sys.rhs.data(), numeric, control, info);
    if (rc == UMFPACK_OK)
        refine_solution(sys, y, [&](const std::vector<double>& r, std::vector<double>& d) {
            rc = umfpack_dl_solve(UMFPACK_A, sys.colStart.data(), sys.rowIndex.data(), sys.value.data(), d.data(),
                                  r.data(), numeric, control, info);
            return rc == UMFPACK_OK;
        });
    umfpack_dl_free_numeric(&numeric);
    if (rc == UMFPACK_ERROR_out_of_memory)
        return SparseStatus::OutOfMemory;
    return rc == UMFPACK_OK ? SparseStatus::Ok : SparseStatus::Singular;
}

#else

LuEstimate estimate_lu(const ReducedSystem&, LuOrdering)
{
    return LuEstimate();
}

SparseStatus sparse_direct_solve(const ReducedSystem&, std::vector<double>&, const LuEstimate*, LuOrdering, Run&)
{
    return SparseStatus::Unavailable;
}

#endif
