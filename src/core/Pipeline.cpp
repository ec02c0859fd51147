// The one path of a solve: translate → write map, mtx (building the chain in the same
// walk), val, err → solve → pbt. The translator and the solver know nothing of each
// other; this file hands the translator's record to the solver's.
#include "core/Pipeline.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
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
    ChainSink(MATRIX& m, const int32_t* rows, int32_t rowCount, int64_t transitions, const StateTable& table)
        : m(m), rows(rows), table(table)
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
                    absorbingState = table.state(edges[e].target);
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
    const StateTable& table;  // only while the mtx file is written
    std::optional<ChainBuilder> builder;
    bool outOfMemory = false;
};

// The state (its index) of each row of the chain, kept past the record for turning the
// rows that a failed solve names into states: the state of each row, or, when that is
// larger and the rows come in state order, a bit for each state of the box.
class RowStates {
public:
    RowStates() = default;
    RowStates(const MGD& mgd, const std::vector<int32_t>& rows, int32_t rowCount, bool inStateOrder)
    {
        if (inStateOrder && size_t(mgd.states) / 32 < size_t(rowCount)) {
            hasRow.resize(size_t(mgd.states));
            for (size_t slot = 0; slot < rows.size(); ++slot)
                if (rows[slot] != 0)
                    hasRow[size_t(mgd.table.state(int32_t(slot)))] = true;
            return;
        }
        states.resize(size_t(rowCount));
        for (size_t slot = 0; slot < rows.size(); ++slot)
            if (rows[slot] != 0)
                states[size_t(rows[slot] - 1)] = mgd.table.state(int32_t(slot));
    }

    // The state of row `row` (from 0), -1 when there is none.
    int32_t state(int32_t row) const
    {
        if (row < 0)
            return -1;
        if (hasRow.empty())
            return size_t(row) < states.size() ? states[size_t(row)] : -1;
        for (size_t s = 0; s < hasRow.size(); ++s)
            if (hasRow[s] && row-- == 0)
                return int32_t(s);
        return -1;
    }

private:
    std::vector<int32_t> states;
    std::vector<bool> hasRow;
};

// The states of the chain's closed classes by their first rows (ascending).
std::vector<StateAt> statesOfRows(const std::vector<int32_t>& wanted, const RowStates& rowStates,
                                  const std::vector<int>& dims)
{
    std::vector<StateAt> found;
    for (const int32_t row : wanted)
        if (const int32_t state = rowStates.state(row); state >= 0)
            found.push_back(StateAt{row, state, state_coordinates(state, dims)});
    return found;
}

// The map and val files, written on a thread of their own while the mtx and err files are
// written and the chain is solved: they have a line for every state of the box, most of
// them 0, and take as long as their bytes take to reach the disk. The thread reports to
// a run of its own, which finish() hands over; it stops only when discard() tells it to
// (a cancel while the files are written), so that a cancelled solve leaves them complete.
// When no thread can be started, they are written at once.
class StateFiles {
public:
    // Takes what the files hold from the record, which may go once this returns: the
    // states with a value other than 0, or, when the record's slots are state indexes, its
    // arrays themselves (the rows shared, the valuations taken from the record).
    StateFiles(MGD& mgd, const std::shared_ptr<std::vector<int32_t>>& rows, const std::string& stem, const Run& run)
        : name(mgd.name),
          dims(mgd.dims, mgd.dims + mgd.ndims),
          states(mgd.states),
          stem(stem),
          own(ProgressCallback(), &stop, run.echoSolverErrors())
    {
        if (mgd.table.byIndex()) {
            files[0].lines = rows;
            files[1].lines = std::make_shared<std::vector<int32_t>>(std::move(mgd.vals));
        } else {
            files[0].values = map_values(&mgd, rows->data());
            files[1].values = val_values(&mgd);
        }
        try {
            thread = std::thread([this] { writeAll(); });
            background = true;
        } catch (const std::system_error&) {
            writeAll();
        }
    }
    StateFiles(const StateFiles&) = delete;
    StateFiles& operator=(const StateFiles&) = delete;
    ~StateFiles() { discard(); }

    // Waits for the files; their texts, names and times go to the run (names and times in
    // the order of the generated files). The codes of the map and the val file.
    std::pair<int, int> finish(Run& run)
    {
        if (thread.joinable())
            thread.join();
        for (const std::string& text : own.errors().texts())
            run.error(text);
        SolveStats& figures = run.figures;
        figures.written.insert(figures.written.end(), own.figures.written.begin(), own.figures.written.end());
        std::stable_sort(figures.written.begin(), figures.written.end(),
                         [](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
        for (const File& file : files)
            figures.fileTimes.push_back(FileTime{file.what, file.ms, background});
        std::stable_sort(figures.fileTimes.begin(), figures.fileTimes.end(),
                         [](const FileTime& a, const FileTime& b) { return rank("." + a.file) < rank("." + b.file); });
        own.figures.written.clear();
        return {files[0].code, files[1].code};
    }

    // Stops the writing and removes what was written: nothing of a cancelled writing stays.
    void discard()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
        for (const std::string& path : own.figures.written)
            std::remove(path.c_str());
        own.figures.written.clear();
    }

private:
    struct File {
        const char* what;
        StateValues values;
        std::shared_ptr<const std::vector<int32_t>> lines;  // or the value of every state
        int code = 0;
        double ms = 0;
    };

    // Where a generated file (a path, or an extension) comes in the order map, mtx, val,
    // err, pbt.
    static int rank(const std::string& path)
    {
        for (int k = 0; k < 5; ++k) {
            const std::string ext = kGeneratedExtensions[k];
            if (path.size() >= ext.size() && path.compare(path.size() - ext.size(), ext.size(), ext) == 0)
                return k;
        }
        return 5;
    }

    void writeAll()
    {
        for (File& file : files) {
            const auto t0 = Clock::now();
            const std::string path = stem + "." + file.what;
            file.code = file.lines ? gen_state_lines(name, dims, *file.lines, file.what, path.c_str(), own)
                                   : gen_state_file(name, dims, file.values, states, file.what, path.c_str(), own);
            file.ms = msSince(t0);
            StateValues().swap(file.values);
            file.lines.reset();
        }
    }

    std::string name;
    std::vector<int32_t> dims;
    int32_t states;
    std::string stem;
    std::atomic<bool> stop{false};
    Run own;
    File files[2] = {{"map", {}, {}}, {"val", {}, {}}};
    bool background = false;
    std::thread thread;
};

// The first code that is not 0, in the order given.
int firstFailure(std::initializer_list<int> codes)
{
    for (int code : codes)
        if (code != 0)
            return code;
    return 0;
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

    // Write the generated files; the chain is built from the mtx writer's walk, the map
    // and val files go out beside it and the solve.
    run.phase("writing");
    auto t1 = Clock::now();
    // The row of each slot, shared with the map file's writer when slots are state indexes.
    auto sharedRows = std::make_shared<std::vector<int32_t>>();
    std::vector<int32_t>& rows = *sharedRows;
    int32_t rowCount = 0;
    int written = 0;
    MATRIX m;
    m.options = options;
    // The class search reads the columns alone: no dense system for it.
    if (classesOnly)
        m.options.method = SolveMethod::SparseDirect;
    m.name = mgd.name;
    std::optional<ChainSink> chain;
    std::optional<StateFiles> stateFiles;
    RowStates rowStates;
    int mtxCode = 0;
    if (result == 0) {
        written = number_rows(&mgd, rows, rowCount, run, absorbingRows);
        if (written == 0)
            written = index_edges(&mgd, run);
        stats.rows = rowCount;
        if (written == 0 && !removeEarlierPbt(stem + ".pbt", run))
            written = TR_CANNOT_OPEN;
        if (written == 0) {
            try {
                stateFiles.emplace(mgd, sharedRows, stem, run);
                if (solveToo)
                    rowStates = RowStates(mgd, rows, rowCount, !absorbingRows);
            } catch (const std::bad_alloc&) {
                stateFiles.reset();
                run.error(error_text(TR_OUT_OF_MEMORY, ""));
                written = TR_OUT_OF_MEMORY;
            }
        }
        if (written == 0) {
            if (solveToo || keptChain)
                chain.emplace(m, rows.data(), rowCount, mgd.edges.size(), mgd.table);
            const auto tMtx = Clock::now();
            mtxCode = gen_mtx(&mgd, rows.data(), rowCount, (stem + ".mtx").c_str(), run, chain ? &*chain : nullptr);
            stats.fileTimes.push_back(FileTime{"mtx", msSince(tMtx), false});
        }
    }
    // Ends the run of a cancelled writer: no pbt, and none of the files it was writing.
    auto cancelled = [&] {
        if (stateFiles)
            stateFiles->discard();
        free_matrix(&m);
        free_mgd(&mgd);
        return TR_CANCELLED;
    };
    if (mtxCode == TR_CANCELLED)
        return cancelled();
    const auto tErr = Clock::now();
    int errCode = gen_err(&mgd, (stem + ".err").c_str(), path, readResult == TR_OK ? &source : nullptr, run);
    stats.fileTimes.push_back(FileTime{"err", msSince(tErr), false});
    stats.writeMs = msSince(t1);
    if (run.reporting() && stats.writeMs >= 1000)
        run.report("Files written");
    if (result != 0 || written != 0 || mtxCode != 0 || !(solveToo || keptChain)) {
        if (stateFiles) {
            const std::pair<int, int> codes = stateFiles->finish(run);
            if (codes.first == TR_CANCELLED || codes.second == TR_CANCELLED)
                return cancelled();
            written = firstFailure({written, codes.first, mtxCode, codes.second, errCode});
        } else {
            written = firstFailure({written, mtxCode, errCode});
        }
        free_matrix(&m);
        free_mgd(&mgd);
        return result != 0 ? result : written;
    }
    if (keptChain) {
        free_mgd(&mgd);
        int rc = chain->finish(run);
        // The chain is handed over only beside a complete map and val file.
        const std::pair<int, int> codes = stateFiles->finish(run);
        if (codes.first == TR_CANCELLED || codes.second == TR_CANCELLED)
            return cancelled();
        written = firstFailure({codes.first, codes.second, errCode});
        if (written != 0)
            rc = written;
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

    // Solve: the record goes before the solve; the state of each row, and the
    // dimensions, stay to name the states of a failure.
    auto t2 = Clock::now();
    const std::vector<int> dims(mgd.dims, mgd.dims + mgd.ndims);
    free_mgd(&mgd);
    std::string().swap(source);
    sharedRows.reset();
    int rc = chain->finish(run);
    if (rc == SOLVER_ABSORBING)
        run.absorbing = StateAt{-1, chain->absorbingState, state_coordinates(chain->absorbingState, dims)};
    if (rc == 0) {
        run.phase("solving");
        if (classesOnly) {
            // Another engine solves: the search for closed classes is as far as this goes.
            if ((rc = check_closed_classes(&m, run)) == 0)
                *classesOnly = std::move(m.classes);
        } else {
            rc = solve(&m, run);
            // A cancel that came while the last method finished still writes no pbt file.
            if (rc == 0 && run.cancelled())
                rc = SOLVER_CANCELLED;
        }
    }
    // The pbt file is written only beside a complete map and val file.
    const std::pair<int, int> codes = stateFiles->finish(run);
    if (codes.first == TR_CANCELLED || codes.second == TR_CANCELLED)
        return cancelled();
    written = firstFailure({codes.first, codes.second, errCode});
    if (written != 0) {
        free_matrix(&m);
        return written;
    }
    if (rc == 0 && !classesOnly) {
        const auto tPbt = Clock::now();
        rc = gen_pbt(&m, (stem + ".pbt").c_str(), run);
        stats.fileTimes.push_back(FileTime{"pbt", msSince(tPbt), false});
    }
    free_matrix(&m);
    if (rc == SOLVER_NOT_SOLVED && stats.closedClasses > 1)
        run.closedClassStates = statesOfRows(stats.closedClassRows, rowStates, dims);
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
