// The one path of a solve: translate → write map, mtx (building the chain in the same
// walk), val, err → solve → pbt. The translator and the solver know nothing of each
// other; this file hands the translator's record to the solver's.
#include "core/Pipeline.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files/paths.h"
#include "run/Run.h"
#include "solver/chain_classes.h"
#include "translator/record.h"

namespace chainwell {

namespace {

using Clock = std::chrono::steady_clock;
using namespace translator;

double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Whether one of the generated files would be the model source itself: the same name, or
// the same file reached through a link (same device and inode).
bool replacesSource(const char* path, const std::string& stem)
{
    struct stat source;
    const bool sourceExists = ::stat(path, &source) == 0;
    for (const char* ext : kGeneratedExtensions) {
        const std::string generated = stem + ext;
        if (generated == path)
            return true;
        struct stat target;
        if (sourceExists && ::stat(generated.c_str(), &target) == 0 && target.st_dev == source.st_dev &&
            target.st_ino == source.st_ino)
            return true;
    }
    return false;
}

// Removes the pbt file of the model solved before, so that it is never read together with
// new map and val files. A directory of that name stays (the solver reports that it cannot
// write there). False, reported as code 2, when a file is there and cannot be removed.
bool removeEarlierPbt(const std::string& pbt, Run& run)
{
    struct stat st;
    if (::lstat(pbt.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return true;
    if (::unlink(pbt.c_str()) == 0 || errno == ENOENT)
        return true;
    run.error(error_text(TR_CANNOT_OPEN, pbt.c_str()));
    return false;
}

// Builds the solver's chain from the transitions the mtx writer walks over, as reading
// the mtx file written from them would: rows renumbered, each rate the float that its
// text reads back to (or, for a chain in double precision, the exact rate). The first transition into a state without
// transitions (code 12) ends the building; running out of memory drops the chain. Either is reported by finish(), after
// the files are written, as a solver failure.
class ChainSink : public EdgeSink {
public:
    ChainSink(MATRIX& m, const int32_t* rows, int32_t rowCount, int64_t transitions) : m(m), rows(rows)
    {
        try {
            start_columns(&m, rowCount, transitions);
            builder.emplace(m);
        } catch (const std::bad_alloc&) {
            dropChain();
        }
    }

    void row(int32_t, const EDGE* edges, int32_t count) override
    {
        if (outOfMemory || absorbingState >= 0)
            return;
        try {
            for (int32_t e = 0; e < count; ++e) {
                const int32_t target = rows[edges[e].target];
                if (target == 0) {
                    absorbingState = edges[e].target;
                    return;
                }
                builder->add(target - 1, chain_rate(m, edges[e].rate));
            }
            builder->endRow();
        } catch (const std::bad_alloc&) {
            dropChain();
        }
    }

    // 0 once the chain is complete (the dense system built on the dense path), or the
    // solver's code, reported.
    int finish(Run& run)
    {
        if (outOfMemory)
            return solver_error(SOLVER_OUT_OF_MEMORY, "", run);
        if (const int rc = choose_layout(&m, run); rc != 0)
            return rc;
        if (absorbingState >= 0) {
            run.figures.absorbingState = absorbingState;
            return solver_error(SOLVER_ABSORBING, "", run);
        }
        return finish_chain(&m);
    }

    // The state (its index) that the first transition into a state without transitions
    // leads to; -1 when there is none.
    int64_t absorbingState = -1;

private:
    void dropChain()
    {
        builder.reset();
        const int32_t order = m.order;
        free_matrix(&m);
        m.order = order;
        outOfMemory = true;
    }

    MATRIX& m;
    const int32_t* rows;
    std::optional<ChainBuilder> builder;
    bool outOfMemory = false;
};

// Which states have a row of the chain (a transition out), kept past the record for
// turning the rows that a failed solve names into states.
std::vector<bool> statesWithRows(const std::vector<int32_t>& rows)
{
    std::vector<bool> has(rows.size());
    for (size_t s = 0; s < rows.size(); ++s)
        has[s] = rows[s] != 0;
    return has;
}

// The states of the chain's closed classes by their first rows (ascending).
std::vector<StateAt> statesOfRows(const std::vector<int32_t>& wanted, const std::vector<bool>& hasRow,
                                  const std::vector<int>& dims)
{
    std::vector<StateAt> found;
    int64_t row = 0;
    for (size_t s = 0; s < hasRow.size() && found.size() < wanted.size(); ++s) {
        if (!hasRow[s])
            continue;
        if (row == wanted[found.size()])
            found.push_back(StateAt{row, static_cast<int64_t>(s), state_coordinates(static_cast<int64_t>(s), dims)});
        ++row;
    }
    return found;
}

}  // namespace

int runPipeline(const char* path, bool solveToo, const SolveOptions& options, const DefineValues& values, Run& run,
                bool absorbingRows, MATRIX* keptChain, ChainClasses* classesOnly)
{
    run.figures = SolveStats{};
    SolveStats& stats = run.figures;
    const std::string stem = path_stem(path);
    if (replacesSource(path, stem)) {
        run.error(std::string("Generated file would replace the model source \"") + path + "\"\n");
        return TR_CANNOT_OPEN;
    }

    // Translate.
    run.phase("translating");
    auto t0 = Clock::now();
    MGD mgd;
    std::string source;
    const int readResult = read_source(path, source, run);
    std::string problem;
    if (readResult == TR_OK && !values.empty() && !apply_defines(source, values, problem)) {
        run.error(problem + "\n");
        return TR_BAD_DEFINE;
    }
    int result = readResult == TR_OK ? translate(source, &mgd, run, options.doublePrecision) : readResult;
    stats.translateMs = msSince(t0);
    stats.states = mgd.states;
    stats.transitions = mgd.edges.size();
    for (int i = 0; i < mgd.nerrors && i < MAX_ERRORS; ++i)
        run.syntaxErrors.push_back(SyntaxErrorAt{mgd.errors[i].row, mgd.errors[i].col, mgd.errors[i].code});
    run.warnings = std::move(mgd.warnings);
    if (result == TR_CANCELLED) {
        free_mgd(&mgd);
        return TR_CANCELLED;
    }
    if (run.reporting() && stats.translateMs >= 1000)
        run.report("Translated: " + std::to_string(stats.states) + " states, " + std::to_string(stats.transitions) +
                   " transitions enumerated");

    // Write the generated files; the chain is built from the mtx writer's walk.
    run.phase("writing");
    auto t1 = Clock::now();
    std::vector<int32_t> rows;
    int32_t rowCount = 0;
    int written = 0;
    MATRIX m;
    m.options = options;
    // The class search reads the columns alone: no dense system for it.
    if (classesOnly)
        m.options.method = SolveMethod::SparseDirect;
    m.name = mgd.name;
    std::optional<ChainSink> chain;
    if (result == 0) {
        written = number_rows(&mgd, rows, rowCount, run, absorbingRows);
        if (written == 0)
            written = index_edges(&mgd, run);
        stats.rows = rowCount;
        if (written == 0 && !removeEarlierPbt(stem + ".pbt", run))
            written = TR_CANNOT_OPEN;
        if (written == 0) {
            if (solveToo || keptChain)
                chain.emplace(m, rows.data(), rowCount, mgd.edges.size());
            const int codes[3] = {
                gen_map(&mgd, rows.data(), (stem + ".map").c_str(), run),
                gen_mtx(&mgd, rows.data(), rowCount, (stem + ".mtx").c_str(), run, chain ? &*chain : nullptr),
                gen_val(&mgd, (stem + ".val").c_str(), run),
            };
            for (int code : codes)
                if (code == TR_CANCELLED) {
                    free_matrix(&m);
                    free_mgd(&mgd);
                    return TR_CANCELLED;
                }
            for (int code : codes)
                if (written == 0)
                    written = code;
        }
    }
    int errCode = gen_err(&mgd, (stem + ".err").c_str(), path, readResult == TR_OK ? &source : nullptr, run);
    if (written == 0)
        written = errCode;
    stats.writeMs = msSince(t1);
    if (run.reporting() && stats.writeMs >= 1000)
        run.report("Files written");
    if (result != 0 || written != 0 || !(solveToo || keptChain)) {
        free_matrix(&m);
        free_mgd(&mgd);
        return result != 0 ? result : written;
    }
    if (keptChain) {
        free_mgd(&mgd);
        const int rc = chain->finish(run);
        if (rc != 0) {
            free_matrix(&m);
            return rc;
        }
        // The arrays change hands: m lets them go.
        *keptChain = std::move(m);
        m.rhs = nullptr;
        m.matrix = nullptr;
        return 0;
    }

    // Solve: the record goes before the solve; which states have rows, and the
    // dimensions, stay to name the states of a failure.
    auto t2 = Clock::now();
    const std::vector<int> dims(mgd.dims, mgd.dims + mgd.ndims);
    free_mgd(&mgd);
    std::string().swap(source);
    int rc = chain->finish(run);
    if (rc == SOLVER_ABSORBING)
        run.absorbing = StateAt{-1, chain->absorbingState, state_coordinates(chain->absorbingState, dims)};
    std::vector<bool> hasRow;
    if (rc == 0) {
        try {
            hasRow = statesWithRows(rows);
        } catch (const std::bad_alloc&) {
            // Only the states a failed solve names are lost with it.
            hasRow.clear();
        }
        std::vector<int32_t>().swap(rows);
        run.phase("solving");
        if (!classesOnly) {
            rc = solve_chain(&m, stem + ".pbt", run);
        } else if ((rc = check_closed_classes(&m, run)) == 0) {
            *classesOnly = std::move(m.classes);
        }
    }
    free_matrix(&m);
    if (rc == SOLVER_NOT_SOLVED && stats.closedClasses > 1)
        run.closedClassStates = statesOfRows(stats.closedClassRows, hasRow, dims);
    stats.solveMs = msSince(t2);
    return rc;
}

}  // namespace chainwell

namespace {

int runOnce(const char* path, bool solveToo, const SolveOptions& options, const DefineValues& values)
{
    Run run;
    const int rc = chainwell::runPipeline(path, solveToo, options, values, run);
    run.publishErrors();
    return rc;
}

}  // namespace

int t_mg(const char* path)
{
    return runOnce(path, false, SolveOptions(), DefineValues());
}

int ts_mg(const char* path)
{
    return runOnce(path, true, SolveOptions(), DefineValues());
}

int ts_mg(const char* path, const SolveOptions& options)
{
    return runOnce(path, true, options, DefineValues());
}

int ts_mg(const char* path, const SolveOptions& options, const DefineValues& values)
{
    return runOnce(path, true, options, values);
}
