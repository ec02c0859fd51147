// MUMPS (sequential, double precision) on the reduced balance system: the matrix as
// 1-based coordinates, the ordering METIS's nested dissection, no output of its own.
#include "solver/nested_dissection.h"

#include <cstdint>
#include <limits>
#include <string>

#include "run/Run.h"
#include "solver/accuracy.h"
#include "solver/sparse_direct.h"

#ifdef CHAINWELL_HAVE_MUMPS
#include <dlfcn.h>
#include <dmumps_c.h>

namespace {

// The sanitizers' runtimes refuse libraries opened with their own symbol scope first.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

using MumpsEntry = void (*)(DMUMPS_STRUC_C*);

// MUMPS' entry point, from its sequential build opened on first use; null when it cannot
// be opened (the method is then unavailable). The build carries stand-ins for MPI's
// functions under MPI's names: RTLD_LOCAL keeps its names out of the program's, and
// RTLD_DEEPBIND makes its own calls find its stand-ins before a real MPI that the program
// may hold (the distributed solve). Never closed: MUMPS keeps nothing between calls, and
// closing would only race a second solve's use.
MumpsEntry mumpsEntry()
{
    static const MumpsEntry entry = []() -> MumpsEntry {
        int flags = RTLD_NOW | RTLD_LOCAL;
        if (!kSanitized)
            flags |= RTLD_DEEPBIND;
        void* library = dlopen(CHAINWELL_MUMPS_SEQ_SONAME, flags);
        return library ? reinterpret_cast<MumpsEntry>(dlsym(library, "dmumps_c")) : nullptr;
    }();
    return entry;
}

// MUMPS's own values: the communicator of the sequential build, its job codes, the
// ordering of ICNTL(7).
constexpr int kCommWorld = -987654;
enum Job { kInit = -1, kEnd = -2, kAnalyse = 1, kFactor = 2, kSolve = 3 };
constexpr int kMetisOrdering = 5;
// INFOG(1) of a failed allocation.
constexpr int kAllocationFailed = -13;

}  // namespace

struct NestedDissectionLu::Solver {
    DMUMPS_STRUC_C id{};
    std::vector<MUMPS_INT> rows, cols;
    std::vector<double> values;
    bool started = false;

    ~Solver()
    {
        if (started) {
            id.job = kEnd;
            mumpsEntry()(&id);
        }
    }
    void run(int job)
    {
        id.job = job;
        mumpsEntry()(&id);
    }
    bool ok() const { return id.infog[0] >= 0; }
    SparseStatus failure() const
    {
        return id.infog[0] == kAllocationFailed ? SparseStatus::OutOfMemory : SparseStatus::Singular;
    }
};

NestedDissectionLu::NestedDissectionLu(const ReducedSystem& system) : sys(system)
{
    if (sys.n <= 0 || sys.n > std::numeric_limits<MUMPS_INT>::max() || !mumpsEntry())
        return;
    solver = std::make_unique<Solver>();
    DMUMPS_STRUC_C& id = solver->id;
    id.par = 1;
    id.sym = 0;
    id.comm_fortran = kCommWorld;
    solver->run(kInit);
    solver->started = true;
    if (!solver->ok()) {
        analysed = solver->failure();
        return;
    }
    // Messages, diagnostics, global information and statistics off.
    id.icntl[0] = id.icntl[1] = id.icntl[2] = -1;
    id.icntl[3] = 0;
    id.icntl[6] = kMetisOrdering;
    const size_t nnz = sys.rowIndex.size();
    solver->rows.resize(nnz);
    solver->cols.resize(nnz);
    for (int64_t c = 0; c < sys.n; ++c)
        for (int64_t p = sys.colStart[c]; p < sys.colStart[c + 1]; ++p) {
            solver->rows[p] = static_cast<MUMPS_INT>(sys.rowIndex[p] + 1);
            solver->cols[p] = static_cast<MUMPS_INT>(c + 1);
        }
    id.n = static_cast<MUMPS_INT>(sys.n);
    id.nnz = static_cast<MUMPS_INT8>(nnz);
    id.irn = solver->rows.data();
    id.jcn = solver->cols.data();
    // MUMPS reads the values and does not change them.
    id.a = const_cast<double*>(sys.value.data());
    solver->run(kAnalyse);
    if (!solver->ok()) {
        analysed = solver->failure();
        return;
    }
    analysed = SparseStatus::Ok;
    // INFOG(17): megabytes of the in-core factorisation.
    need = static_cast<double>(id.infog[16]) * 1e6 + static_cast<double>(nnz) * 2 * sizeof(MUMPS_INT);
}

NestedDissectionLu::~NestedDissectionLu() = default;

SparseStatus NestedDissectionLu::solve(std::vector<double>& y, Run& run)
{
    y.clear();
    if (analysed != SparseStatus::Ok)
        return analysed;
    FlushSubnormals flush;
    DMUMPS_STRUC_C& id = solver->id;
    if (run.reporting())
        run.report("Sparse LU in a nested-dissection ordering: numeric factorisation of " + std::to_string(sys.n) +
                   " unknowns");
    solver->run(kFactor);
    if (!solver->ok())
        return solver->failure();
    if (run.reporting())
        run.report("Sparse LU: factors hold " + std::to_string(static_cast<long long>(id.infog[28])) + " entries");
    id.nrhs = 1;
    id.lrhs = id.n;
    auto solveFor = [&](std::vector<double>& x) {
        id.rhs = x.data();
        solver->run(kSolve);
        return solver->ok();
    };
    y = sys.rhs;
    if (!solveFor(y))
        return solver->failure();
    // A correction that fails leaves y as it was: the accuracy check judges it.
    refine_solution(sys, y, [&](const std::vector<double>& r, std::vector<double>& d) {
        d = r;
        return solveFor(d);
    });
    return SparseStatus::Ok;
}

#else

struct NestedDissectionLu::Solver { };

NestedDissectionLu::NestedDissectionLu(const ReducedSystem& system) : sys(system) { }

NestedDissectionLu::~NestedDissectionLu() = default;

SparseStatus NestedDissectionLu::solve(std::vector<double>& y, Run&)
{
    y.clear();
    return SparseStatus::Unavailable;
}

#endif
