#include "distributed/distributed_solver.h"

#include <mpi.h>
#include <petscksp.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "distributed/mpi_job.h"
#include "distributed/mtx_share.h"
#include "files/number_format.h"
#include "run/Run.h"
#include "solver/accuracy.h"
#include "solver/chain.h"
#include "solver/codes.h"

namespace chainwell::distributed {

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A PETSc call that failed; its code decides the solver's (memory: 11, else 18).
struct PetscFailure {
    PetscErrorCode code;
};

void petsc(PetscErrorCode e)
{
    if (e != 0)
        throw PetscFailure{e};
}

struct OwnedMat {
    Mat m = nullptr;
    ~OwnedMat() { MatDestroy(&m); }
};
struct OwnedVec {
    Vec v = nullptr;
    ~OwnedVec() { VecDestroy(&v); }
};
struct OwnedKsp {
    KSP k = nullptr;
    ~OwnedKsp() { KSPDestroy(&k); }
};

int codeOf(MtxStatus status, const std::string& path, std::string& detail)
{
    detail.clear();
    switch (status) {
    case MtxStatus::Ok:
        return 0;
    case MtxStatus::CannotOpen:
        detail = path;
        return SOLVER_CANNOT_OPEN;
    case MtxStatus::CannotClose:
        detail = path;
        return SOLVER_CANNOT_CLOSE;
    case MtxStatus::MissingModule:
        return SOLVER_MISSING_MODULE;
    case MtxStatus::ExpectedBracket:
        return SOLVER_EXPECTED_BRACKET;
    case MtxStatus::ExpectedNumber:
        return SOLVER_EXPECTED_NUMBER;
    case MtxStatus::Absorbing:
        return SOLVER_ABSORBING;
    case MtxStatus::Cancelled:
    case MtxStatus::Refused:
    case MtxStatus::Malformed:
        break;
    }
    detail = path;
    return SOLVER_MALFORMED;
}

long long sumOver(long long mine)
{
    long long all = 0;
    MPI_Allreduce(&mine, &all, 1, MPI_LONG_LONG, MPI_SUM, PETSC_COMM_WORLD);
    return all;
}

// The chain of this rank's share and where it sits among the others'.
class DistributedChain {
public:
    explicit DistributedChain(MtxShare& share) : share(share) { }

    int64_t rows() const { return share.rows; }
    int64_t local() const { return share.count(); }
    int64_t first() const { return share.firstRow; }
    bool owns(int64_t row) const { return row >= first() && row < first() + local(); }

    // A x and the state-by-state figures of the check for x (this rank's rows of x,
    // already scaled to sum 1).
    SolutionCheck check(const std::vector<double>& x) const;
    // The row of the largest |a_ii| x_i, and of the largest or first non-finite |x_i|.
    int64_t largestFlow(const std::vector<double>& x) const;
    int64_t largestEntry(const std::vector<double>& x) const;
    // Sets this rank's entries of the transient states to 0 exactly.
    void zeroTransient(std::vector<double>& x) const
    {
        for (int32_t row : transient)
            x[static_cast<size_t>(row - first())] = 0;
    }

    MtxShare& share;
    // The state fixed first: the lowest row of the only closed class (-1: none known).
    int64_t fixed = -1;
    // The transient states among this rank's rows, ascending.
    std::vector<int32_t> transient;
};

// Hands rank 0's closed class to every rank: its lowest row to all, and to each rank
// the transient rows within its own range of rows (rank 0 alone holds the whole list).
void shareClasses(const ChainClasses& classes, DistributedChain& chain)
{
    int rank = 0, size = 1;
    MPI_Comm_rank(PETSC_COMM_WORLD, &rank);
    MPI_Comm_size(PETSC_COMM_WORLD, &size);
    long long fixed = rank == 0 && classes.count == 1 && !classes.firstRows.empty() ? classes.firstRows[0] : -1;
    MPI_Bcast(&fixed, 1, MPI_LONG_LONG, 0, PETSC_COMM_WORLD);
    chain.fixed = fixed < chain.rows() ? fixed : -1;

    long long range[2] = {chain.first(), chain.first() + chain.local()};
    std::vector<long long> ranges(rank == 0 ? 2 * static_cast<size_t>(size) : 0);
    MPI_Gather(range, 2, MPI_LONG_LONG, ranges.data(), 2, MPI_LONG_LONG, 0, PETSC_COMM_WORLD);
    std::vector<int> counts(rank == 0 ? size : 0), starts(rank == 0 ? size : 0);
    if (rank == 0) {
        const std::vector<int32_t>& all = classes.transient;
        for (int r = 0; r < size; ++r) {
            const auto from = std::lower_bound(all.begin(), all.end(), ranges[2 * r]);
            const auto to = std::lower_bound(from, all.end(), ranges[2 * r + 1]);
            starts[r] = static_cast<int>(from - all.begin());
            counts[r] = static_cast<int>(to - from);
        }
    }
    int mine = 0;
    MPI_Scatter(counts.data(), 1, MPI_INT, &mine, 1, MPI_INT, 0, PETSC_COMM_WORLD);
    chain.transient.resize(static_cast<size_t>(mine));
    MPI_Scatterv(rank == 0 ? classes.transient.data() : nullptr, counts.data(), starts.data(), MPI_INT32_T,
                 chain.transient.data(), mine, MPI_INT32_T, 0, PETSC_COMM_WORLD);
}

struct DoubleRank {
    double value;
    int rank;
};

// The global row at which `value` is largest over all ranks (ties: the lowest rank's).
int64_t argmaxOver(double value, int64_t row)
{
    int rank = 0;
    MPI_Comm_rank(PETSC_COMM_WORLD, &rank);
    DoubleRank mine{value, rank}, best{0, 0};
    MPI_Allreduce(&mine, &best, 1, MPI_DOUBLE_INT, MPI_MAXLOC, PETSC_COMM_WORLD);
    long long r = row;
    MPI_Bcast(&r, 1, MPI_LONG_LONG, best.rank, PETSC_COMM_WORLD);
    return r;
}

int64_t DistributedChain::largestFlow(const std::vector<double>& x) const
{
    double best = -1;
    int64_t row = first();
    for (int64_t i = 0; i < local(); ++i) {
        const double flow = std::fabs(share.total[i] * x[i]);
        if (flow > best) {
            best = flow;
            row = first() + i;
        }
    }
    return argmaxOver(best, row);
}

int64_t DistributedChain::largestEntry(const std::vector<double>& x) const
{
    double best = -1;
    int64_t row = first();
    for (int64_t i = 0; i < local(); ++i) {
        const double v = std::isfinite(x[i]) ? std::fabs(x[i]) : std::numeric_limits<double>::max();
        if (v > best) {
            best = v;
            row = first() + i;
        }
    }
    return argmaxOver(best, row);
}

SolutionCheck DistributedChain::check(const std::vector<double>& x) const
{
    SolutionCheck c;
    const int64_t n = local();
    int finite = 1;
    long double sum = 0, positive = 0;
    double mostNegative = 0;
    for (int64_t i = 0; i < n; ++i) {
        if (!std::isfinite(x[i]))
            finite = 0;
        mostNegative = std::min(mostNegative, x[i]);
        sum += x[i];
        positive += std::max(x[i], 0.0);
    }
    MPI_Allreduce(MPI_IN_PLACE, &finite, 1, MPI_INT, MPI_LAND, PETSC_COMM_WORLD);
    MPI_Allreduce(MPI_IN_PLACE, &mostNegative, 1, MPI_DOUBLE, MPI_MIN, PETSC_COMM_WORLD);
    MPI_Allreduce(MPI_IN_PLACE, &sum, 1, MPI_LONG_DOUBLE, MPI_SUM, PETSC_COMM_WORLD);
    MPI_Allreduce(MPI_IN_PLACE, &positive, 1, MPI_LONG_DOUBLE, MPI_SUM, PETSC_COMM_WORLD);
    c.finite = finite != 0;
    c.mostNegative = mostNegative;
    c.sumError = std::fabs(static_cast<double>(sum - 1.0L));
    c.backwardError = c.relativeResidual = std::numeric_limits<double>::infinity();
    if (!c.finite || !(positive > 0))
        return c;
    const double floor = static_cast<double>(positive) * kProbabilityFloor;

    // Row i of A x, of |A| max(x, floor) and of |A|, gathered from the columns of the
    // rows read here: the entries of rows owned by other ranks travel at assembly.
    OwnedVec y, flow, rowAbs;
    const PetscInt nLocal = static_cast<PetscInt>(n), nAll = static_cast<PetscInt>(rows());
    petsc(VecCreateMPI(PETSC_COMM_WORLD, nLocal, nAll, &y.v));
    petsc(VecDuplicate(y.v, &flow.v));
    petsc(VecDuplicate(y.v, &rowAbs.v));
    petsc(VecSet(y.v, 0.0));
    petsc(VecSet(flow.v, 0.0));
    petsc(VecSet(rowAbs.v, 0.0));
    std::vector<PetscInt> at;
    std::vector<PetscScalar> ys, fs, as;
    double xMax = 0;
    for (int64_t i = 0; i < n; ++i) {
        const double xc = x[i], xFloor = std::max(xc, floor);
        xMax = std::max(xMax, std::fabs(xc));
        at.assign(1, static_cast<PetscInt>(first() + i));
        ys.assign(1, -share.total[i] * xc);
        fs.assign(1, share.total[i] * xFloor);
        as.assign(1, share.total[i]);
        for (int64_t p = share.rowStart[i]; p < share.rowStart[i + 1]; ++p) {
            at.push_back(share.target[p]);
            ys.push_back(share.rate[p] * xc);
            fs.push_back(share.rate[p] * xFloor);
            as.push_back(share.rate[p]);
        }
        const PetscInt k = static_cast<PetscInt>(at.size());
        petsc(VecSetValues(y.v, k, at.data(), ys.data(), ADD_VALUES));
        petsc(VecSetValues(flow.v, k, at.data(), fs.data(), ADD_VALUES));
        petsc(VecSetValues(rowAbs.v, k, at.data(), as.data(), ADD_VALUES));
    }
    for (Vec v : {y.v, flow.v, rowAbs.v})
        petsc(VecAssemblyBegin(v));
    for (Vec v : {y.v, flow.v, rowAbs.v})
        petsc(VecAssemblyEnd(v));
    const PetscScalar *yv, *fv, *av;
    petsc(VecGetArrayRead(y.v, &yv));
    petsc(VecGetArrayRead(flow.v, &fv));
    petsc(VecGetArrayRead(rowAbs.v, &av));
    double worst = 0, yMax = 0, aMax = 0;
    for (int64_t i = 0; i < n; ++i) {
        yMax = std::max(yMax, std::fabs(yv[i]));
        aMax = std::max(aMax, av[i]);
        const double e = fv[i] > 0 ? std::fabs(yv[i]) / fv[i] : 0;
        if (!(e <= worst))
            worst = std::isnan(e) ? HUGE_VAL : e;
    }
    VecRestoreArrayRead(y.v, &yv);
    VecRestoreArrayRead(flow.v, &fv);
    VecRestoreArrayRead(rowAbs.v, &av);
    double figures[4] = {worst, yMax, aMax, xMax};
    MPI_Allreduce(MPI_IN_PLACE, figures, 4, MPI_DOUBLE, MPI_MAX, PETSC_COMM_WORLD);
    c.backwardError = figures[0];
    if (figures[2] > 0 && figures[3] > 0)
        c.relativeResidual = figures[1] / (figures[2] * figures[3]);
    else
        c.relativeResidual = figures[1] == 0 && figures[3] != 0 ? 0 : std::numeric_limits<double>::infinity();
    if (!std::isfinite(c.relativeResidual) || !std::isfinite(c.backwardError) || std::isnan(c.sumError))
        c.finite = false;
    return c;
}

// The rows of the reduced system, row and column `fixed` left out: their number, this
// rank's (the reduced indices [lo, hi)) and the reduced index of a row of the chain.
struct ReducedRows {
    ReducedRows(const DistributedChain& chain, int64_t fixed)
        : fixed(fixed),
          n(chain.rows() - 1),
          mine(chain.local() - (chain.owns(fixed) ? 1 : 0)),
          lo(chain.first() - (fixed < chain.first() ? 1 : 0)),
          hi(lo + mine)
    {
    }

    PetscInt operator()(int64_t row) const { return static_cast<PetscInt>(row < fixed ? row : row - 1); }

    int64_t fixed, n, mine, lo, hi;
};

// Q: the generator without `fixed`, by rows of the source states (all local), made with
// room for each row's entries within this rank's block of columns and outside it.
void createGenerator(const DistributedChain& chain, const ReducedRows& reduced, OwnedMat& q)
{
    const MtxShare& share = chain.share;
    const int64_t mine = reduced.mine, n = reduced.n;
    petsc(MatCreate(PETSC_COMM_WORLD, &q.m));
    petsc(MatSetSizes(q.m, static_cast<PetscInt>(mine), static_cast<PetscInt>(mine), static_cast<PetscInt>(n),
                      static_cast<PetscInt>(n)));
    petsc(MatSetType(q.m, MATAIJ));
    std::vector<PetscInt> inBlock, offBlock;
    inBlock.reserve(static_cast<size_t>(mine));
    offBlock.reserve(static_cast<size_t>(mine));
    for (int64_t i = 0; i < chain.local(); ++i) {
        if (chain.first() + i == reduced.fixed)
            continue;
        PetscInt d = 1, o = 0;
        for (int64_t p = share.rowStart[i]; p < share.rowStart[i + 1]; ++p) {
            const int64_t t = share.target[p];
            if (t == reduced.fixed)
                continue;
            const int64_t r = reduced(t);
            (r >= reduced.lo && r < reduced.hi ? d : o) += 1;
        }
        inBlock.push_back(std::min<PetscInt>(d, static_cast<PetscInt>(mine)));
        offBlock.push_back(std::min<PetscInt>(o, static_cast<PetscInt>(n - mine)));
    }
    petsc(MatSeqAIJSetPreallocation(q.m, 0, inBlock.data()));
    petsc(MatMPIAIJSetPreallocation(q.m, 0, inBlock.data(), 0, offBlock.data()));
}

// Puts this rank's rows into Q, and into b the rates out of the fixed state where this
// rank holds it (b = minus column `fixed` of the system).
void fillGenerator(const DistributedChain& chain, const ReducedRows& reduced, Mat q, Vec b)
{
    const MtxShare& share = chain.share;
    const int64_t fixed = reduced.fixed;
    std::vector<PetscInt> cols;
    std::vector<PetscScalar> vals;
    for (int64_t i = 0; i < chain.local(); ++i) {
        const int64_t row = chain.first() + i;
        cols.clear();
        vals.clear();
        for (int64_t p = share.rowStart[i]; p < share.rowStart[i + 1]; ++p) {
            if (share.target[p] == fixed)
                continue;
            cols.push_back(reduced(share.target[p]));
            vals.push_back(row == fixed ? -share.rate[p] : share.rate[p]);
        }
        if (row == fixed) {
            petsc(VecSetValues(b, static_cast<PetscInt>(cols.size()), cols.data(), vals.data(), ADD_VALUES));
            continue;
        }
        cols.push_back(reduced(row));
        vals.push_back(-share.total[i]);
        const PetscInt r = reduced(row);
        petsc(MatSetValues(q, 1, &r, static_cast<PetscInt>(cols.size()), cols.data(), vals.data(), ADD_VALUES));
    }
}

// The reduced system A = Q^T and its right-hand side b, assembled.
void assembleSystem(const DistributedChain& chain, const ReducedRows& reduced, OwnedMat& a, OwnedVec& b)
{
    OwnedMat q;
    createGenerator(chain, reduced, q);
    petsc(VecCreateMPI(PETSC_COMM_WORLD, static_cast<PetscInt>(reduced.mine), static_cast<PetscInt>(reduced.n), &b.v));
    petsc(VecSet(b.v, 0.0));
    fillGenerator(chain, reduced, q.m, b.v);
    petsc(MatAssemblyBegin(q.m, MAT_FINAL_ASSEMBLY));
    petsc(MatAssemblyEnd(q.m, MAT_FINAL_ASSEMBLY));
    petsc(VecAssemblyBegin(b.v));
    petsc(VecAssemblyEnd(b.v));
    petsc(MatTranspose(q.m, MAT_INITIAL_MATRIX, &a.m));
    petsc(MatDestroy(&q.m));
}

// The method that solved: "<factor> LU" for a direct solve, else the Krylov method with
// its preconditioner (and factor package); its iterations, 0 for a direct method, which
// applies its factors once.
void nameMethod(KSP ksp, PC pc, DistributedFigures& figures)
{
    PetscInt iterations = 0;
    petsc(KSPGetIterationNumber(ksp, &iterations));
    KSPType kspType;
    PCType pcType;
    petsc(KSPGetType(ksp, &kspType));
    figures.phases.iterations = std::string(kspType) == KSPPREONLY ? 0 : static_cast<int>(iterations);
    petsc(PCGetType(pc, &pcType));
    MatSolverType factorType = nullptr;
    PetscBool lu = PETSC_FALSE;
    petsc(PetscObjectTypeCompare(reinterpret_cast<PetscObject>(pc), PCLU, &lu));
    if (lu)
        petsc(PCFactorGetMatSolverType(pc, &factorType));
    figures.method = lu && factorType && std::string(kspType) == KSPPREONLY
                         ? std::string(factorType) + " LU"
                         : std::string(kspType) + " with " + pcType + (factorType ? std::string(" ") + factorType : "");
}

// Solves A y = b: MUMPS unless PETSc's options choose otherwise; a Krylov method chosen
// there iterates far below PETSc's default tolerance, as the check asks. The solver,
// with its factors, stays with the caller. 0, SOLVER_NOT_SOLVED or SOLVER_OUT_OF_MEMORY
// (the factor did not fit).
int solveSystem(Mat a, Vec b, Vec y, OwnedKsp& ksp, DistributedFigures& figures)
{
    petsc(KSPCreate(PETSC_COMM_WORLD, &ksp.k));
    petsc(KSPSetOperators(ksp.k, a, a));
    petsc(KSPSetType(ksp.k, KSPPREONLY));
    PC pc;
    petsc(KSPGetPC(ksp.k, &pc));
    petsc(PCSetType(pc, PCLU));
    petsc(PCFactorSetMatSolverType(pc, MATSOLVERMUMPS));
    petsc(KSPSetTolerances(ksp.k, 1e-14, 1e-300, PETSC_DEFAULT, 20000));
    petsc(KSPSetFromOptions(ksp.k));
    petsc(KSPSolve(ksp.k, b, y));
    KSPConvergedReason reason;
    petsc(KSPGetConvergedReason(ksp.k, &reason));
    nameMethod(ksp.k, pc, figures);
    if (reason >= 0)
        return 0;
    PCFailedReason failed = PC_NOERROR;
    PCGetFailedReason(pc, &failed);
    return failed == PC_FACTOR_OUTMEMORY ? SOLVER_OUT_OF_MEMORY : SOLVER_NOT_SOLVED;
}

// The reduced system with row and column `fixed` left out, its right-hand side and its
// solution, expanded to this rank's rows of x (x_fixed = 1). SOLVER_NOT_SOLVED when
// the method failed, SOLVER_OUT_OF_MEMORY when its factor did not fit.
int solveReduced(const DistributedChain& chain, int64_t fixed, std::vector<double>& x, DistributedFigures& figures)
{
    const ReducedRows reduced(chain, fixed);
    auto assembleStart = Clock::now();
    OwnedMat a;
    OwnedVec b, y;
    assembleSystem(chain, reduced, a, b);
    petsc(VecDuplicate(b.v, &y.v));
    figures.phases.assembleMs += msSince(assembleStart);

    auto solveStart = Clock::now();
    OwnedKsp ksp;
    const int rc = solveSystem(a.m, b.v, y.v, ksp, figures);
    figures.phases.solveMs += msSince(solveStart);
    if (rc != 0)
        return rc;
    const PetscScalar* yv;
    petsc(VecGetArrayRead(y.v, &yv));
    x.resize(static_cast<size_t>(chain.local()));
    for (int64_t i = 0, k = 0; i < chain.local(); ++i)
        x[i] = chain.first() + i == fixed ? 1.0 : yv[k++];
    VecRestoreArrayRead(y.v, &yv);
    return 0;
}

// Whether some x_i is not finite or beyond any use (on any rank).
bool unusable(const std::vector<double>& x)
{
    int bad = std::any_of(x.begin(), x.end(), [](double v) { return !std::isfinite(v) || std::fabs(v) > 1e250; });
    MPI_Allreduce(MPI_IN_PLACE, &bad, 1, MPI_INT, MPI_LOR, PETSC_COMM_WORLD);
    return bad != 0;
}

void normalise(std::vector<double>& x)
{
    long double s = 0;
    for (double v : x)
        s += v;
    MPI_Allreduce(MPI_IN_PLACE, &s, 1, MPI_LONG_DOUBLE, MPI_SUM, PETSC_COMM_WORLD);
    for (double& v : x)
        v = static_cast<double>(v / s);
}

// Solves with the lowest state of the closed class fixed; the transient states' entries
// are then set to 0. When the answer overflowed or misses the check, once more with the
// state of the largest entry or flow fixed instead, as the sequential solver does.
int solveChecked(const DistributedChain& chain, std::vector<double>& x, Run& run, DistributedFigures& figures)
{
    int64_t fixed = chain.fixed;
    if (fixed < 0)
        return SOLVER_NOT_SOLVED;
    for (int attempt = 0;; ++attempt) {
        int rc = solveReduced(chain, fixed, x, figures);
        if (rc != 0)
            return rc;
        int64_t next;
        if (!unusable(x)) {
            chain.zeroTransient(x);
            normalise(x);
            auto checkStart = Clock::now();
            const SolutionCheck c = chain.check(x);
            figures.phases.checkMs += msSince(checkStart);
            figures.backwardError = c.backwardError;
            figures.residual = c.relativeResidual;
            if (run.reporting()) {
                char line[200];
                std::snprintf(line, sizeof line, "%s: backward error %.3g, relative residual %.3g, sum error %.3g",
                              figures.method.c_str(), c.backwardError, c.relativeResidual, c.sumError);
                run.report(line);
            }
            if (c.ok())
                return 0;
            next = chain.largestFlow(x);
        } else {
            next = chain.largestEntry(x);
        }
        if (attempt == 1 || next == fixed)
            return SOLVER_NOT_SOLVED;
        fixed = next;
    }
}

// Writes the pbt file: rank 0 the header, every rank its own lines at their offset.
int writePbt(const DistributedChain& chain, const std::vector<double>& x, const std::string& path, int precision,
             std::string& detail)
{
    std::vector<char> text;
    text.reserve(static_cast<size_t>(chain.local()) * 14);
    char number[48];
    for (double v : x) {
        char* end = format_probability(number, v, precision, kMaxNegative);
        *end++ = '\n';
        text.insert(text.end(), number, end);
    }
    int rank = 0;
    MPI_Comm_rank(PETSC_COMM_WORLD, &rank);
    const std::string header = "module " + chain.share.name + "[" + std::to_string(chain.rows()) + "];\n";
    long long bytes = static_cast<long long>(text.size()), before = 0;
    MPI_Exscan(&bytes, &before, 1, MPI_LONG_LONG, MPI_SUM, PETSC_COMM_WORLD);
    if (rank == 0)
        before = 0;
    MPI_File file;
    detail = path;
    if (MPI_File_open(PETSC_COMM_WORLD, path.c_str(), MPI_MODE_CREATE | MPI_MODE_WRONLY, MPI_INFO_NULL, &file) !=
        MPI_SUCCESS)
        return SOLVER_CANNOT_OPEN;
    int failed = MPI_File_set_size(file, 0) != MPI_SUCCESS;
    if (rank == 0 && !failed)
        failed = MPI_File_write_at(file, 0, header.data(), static_cast<int>(header.size()), MPI_CHAR,
                                   MPI_STATUS_IGNORE) != MPI_SUCCESS;
    const MPI_Offset start = static_cast<MPI_Offset>(header.size()) + before;
    constexpr size_t kPiece = size_t(1) << 28;
    for (size_t done = 0; done < text.size() && !failed; done += kPiece) {
        const size_t piece = std::min(kPiece, text.size() - done);
        failed = MPI_File_write_at(file, start + static_cast<MPI_Offset>(done), text.data() + done,
                                   static_cast<int>(piece), MPI_CHAR, MPI_STATUS_IGNORE) != MPI_SUCCESS;
    }
    if (MPI_File_close(&file) != MPI_SUCCESS)
        failed = 1;
    return failed ? SOLVER_CANNOT_CLOSE : 0;
}

long long peakBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    long long mine = static_cast<long long>(usage.ru_maxrss) * 1024, most = 0;
    MPI_Allreduce(&mine, &most, 1, MPI_LONG_LONG, MPI_MAX, PETSC_COMM_WORLD);
    return most;
}

// The steps of the solve, each ending with every rank agreeing on how it ended.
int solveSteps(const std::string& mtxPath, const std::string& pbtPath, int precision, const ChainClasses& classes,
               Run& run, DistributedFigures& figures, std::string& detail)
{
    int rank = 0, size = 1;
    MPI_Comm_rank(PETSC_COMM_WORLD, &rank);
    MPI_Comm_size(PETSC_COMM_WORLD, &size);
    figures.phases.ranks = size;

    auto readStart = Clock::now();
    MtxShare share;
    int rc;
    try {
        rc = codeOf(read_mtx_share(mtxPath.c_str(), rank, size, share), mtxPath, detail);
    } catch (const std::bad_alloc&) {
        rc = SOLVER_OUT_OF_MEMORY;
        detail.clear();
    }
    if ((rc = agree(rc, detail)) != 0)
        return rc;
    detail.clear();
    const long long counted = sumOver(share.count());
    figures.rows = share.rows;
    figures.transitions = sumOver(static_cast<long long>(share.target.size()));
    if (counted != share.rows) {
        detail = mtxPath;
        return SOLVER_MALFORMED;
    }
    long long mine = share.count(), firstRow = 0;
    MPI_Exscan(&mine, &firstRow, 1, MPI_LONG_LONG, MPI_SUM, PETSC_COMM_WORLD);
    number_share(share, rank == 0 ? 0 : firstRow);
    figures.phases.readMs = msSince(readStart);
    if (share.rows == 0)
        return SOLVER_NOT_SOLVED;

    DistributedChain chain(share);
    shareClasses(classes, chain);
    std::vector<double> x;
    if (share.rows == 1) {
        x.assign(static_cast<size_t>(share.count()), 1.0);
        figures.method = "one state";
    } else {
        try {
            rc = solveChecked(chain, x, run, figures);
        } catch (const std::bad_alloc&) {
            rc = SOLVER_OUT_OF_MEMORY;
        } catch (const PetscFailure& failure) {
            rc = failure.code == PETSC_ERR_MEM ? SOLVER_OUT_OF_MEMORY : SOLVER_NOT_SOLVED;
        }
        if ((rc = agree(rc)) != 0)
            return rc;
    }
    auto writeStart = Clock::now();
    rc = writePbt(chain, x, pbtPath, precision, detail);
    figures.phases.writeMs = msSince(writeStart);
    return agree(rc, detail);
}

}  // namespace

int solve_mtx_distributed(const std::string& mtxPath, const std::string& pbtPath, int precision,
                          const ChainClasses& classes, Run& run, DistributedFigures& figures)
{
    std::string detail;
    const int rc = solveSteps(mtxPath, pbtPath, precision, classes, run, figures, detail);
    figures.phases.peakBytes = peakBytes();
    int rank = 0;
    MPI_Comm_rank(PETSC_COMM_WORLD, &rank);
    if (rank != 0)
        return rc;
    if (rc == 0)
        run.figures.written.push_back(pbtPath);
    else
        solver_error(rc, rc == SOLVER_OUT_OF_MEMORY || rc == SOLVER_NOT_SOLVED ? "" : detail, run);
    return rc;
}

}  // namespace chainwell::distributed
