// The one path of a solve, in stages: translate → write map, mtx (building the chain in
// the same walk), val, err → then the chain handed over, or solved → pbt. The translator
// and the solver know nothing of each other; this file hands the translator's record to
// the solver's.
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

#include "core/BuiltChain.h"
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
// text reads back to (or, for a chain in double precision, the exact rate). The first
// transition into a state without transitions (code 12) ends the building; running out of
// memory drops the chain. Either is reported by finish(), after the files are written, as
// a solver failure.
class ChainSink : public EdgeSink {
public:
    ChainSink(const MGD& mgd, const int32_t* rows, int32_t rowCount, const SolveOptions& options)
        : rows(rows), table(mgd.table)
    {
        try {
            chain.reset(new MATRIX);
            chain->options = options;
            chain->name = mgd.name;
            start_columns(chain.get(), rowCount, mgd.edges.size());
            builder.emplace(*chain);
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
                builder->add(target - 1, chain_rate(*chain, edges[e].rate));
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
        if (const int rc = choose_layout(chain.get(), run); rc != 0)
            return rc;
        if (absorbingState >= 0) {
            run.figures.absorbingState = absorbingState;
            return solver_error(SOLVER_ABSORBING, "", run);
        }
        return finish_chain(chain.get());
    }

    // The chain built (none when memory ran out); no row is added after this.
    OwnedChain take()
    {
        builder.reset();
        return std::move(chain);
    }

    // The state (its index) that the first transition into a state without transitions
    // leads to; -1 when there is none.
    int64_t absorbingState = -1;

private:
    void dropChain()
    {
        builder.reset();
        chain.reset();
        outOfMemory = true;
    }

    OwnedChain chain;
    const int32_t* rows;
    const StateTable& table;  // only while the mtx file is written
    std::optional<ChainBuilder> builder;
    bool outOfMemory = false;
};

// The state of each row of the chain, kept past the record for turning the rows that a
// failed solve names, or a start state, into states: the state of each row, or, when
// that is larger and the rows come in state order, a bit for each state of the box.
RowStates rowStatesOf(const MGD& mgd, const std::vector<int32_t>& rows, int32_t rowCount, bool inStateOrder)
{
    if (inStateOrder && size_t(mgd.states) / 32 < size_t(rowCount)) {
        std::vector<bool> hasRow(static_cast<size_t>(mgd.states));
        for (size_t slot = 0; slot < rows.size(); ++slot)
            if (rows[slot] != 0)
                hasRow[size_t(mgd.table.state(int32_t(slot)))] = true;
        return RowStates(std::move(hasRow));
    }
    std::vector<int32_t> states(static_cast<size_t>(rowCount));
    for (size_t slot = 0; slot < rows.size(); ++slot)
        if (rows[slot] != 0)
            states[size_t(rows[slot] - 1)] = mgd.table.state(int32_t(slot));
    return RowStates(std::move(states));
}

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

// Releases a translation record with its arrays.
struct ReleaseRecord {
    void operator()(MGD* mgd) const
    {
        free_mgd(mgd);
        delete mgd;
    }
};
using OwnedRecord = std::unique_ptr<MGD, ReleaseRecord>;

// The code that a stage ends the run with; none while the run goes on.
using Ending = std::optional<int>;

// One model on its way through the stages, which its caller takes in order and as far as
// it needs: translate, write, then one end (the files alone, the chain handed over, the
// solve, the search for closed classes). What a stage holds (the record, the chain, the
// writer of the map and val files) is released when the stages no longer need it, or
// with the object.
class Stages {
public:
    Stages(const char* path, const SolveOptions& options, Run& run)
        : path(path), stem(path_stem(path)), options(options), run(run), record(new MGD)
    {
        run.figures = SolveStats{};
    }

    // Reads and translates the model; ends the run when a generated file would replace
    // the source, a define value does not fit the model or the translation is cancelled.
    // A model that cannot be read or has errors goes on: its err file is written.
    Ending translate(const DefineValues& values)
    {
        if (replacesSource(path, stem)) {
            run.error(std::string("Generated file would replace the model source \"") + path + "\"\n");
            return TR_CANNOT_OPEN;
        }
        run.phase("translating");
        const auto t0 = Clock::now();
        readResult = read_source(path, source, run);
        std::string problem;
        if (readResult == TR_OK && !values.empty() && !apply_defines(source, values, problem)) {
            run.error(problem + "\n");
            return TR_BAD_DEFINE;
        }
        result = readResult == TR_OK ? translator::translate(source, record.get(), run, options.doublePrecision)
                                     : readResult;
        return noteTranslation(t0);
    }

    // Writes the generated files; with `buildChain` the chain is built in the walk that
    // writes the mtx file. Ends the run when that walk is cancelled.
    Ending write(bool absorbingRows, bool buildChain)
    {
        run.phase("writing");
        const auto t0 = Clock::now();
        if (result == 0)
            writeChainFiles(absorbingRows, buildChain);
        if (mtxCode == TR_CANCELLED)
            return cancelled();
        const auto tErr = Clock::now();
        errCode = gen_err(record.get(), (stem + ".err").c_str(), path, readResult == TR_OK ? &source : nullptr, run);
        run.figures.fileTimes.push_back(FileTime{"err", msSince(tErr), false});
        run.figures.writeMs = msSince(t0);
        if (run.reporting() && run.figures.writeMs >= 1000)
            run.report("Files written");
        return std::nullopt;
    }

    // Whether the translation or the writing failed: no chain goes further.
    bool failed() const { return result != 0 || written != 0 || mtxCode != 0; }

    // Ends the run with the files: the translation's code, or the first failure of the
    // writing in the order of the files.
    int endWithFiles()
    {
        int code = firstFailure({written, mtxCode, errCode});
        if (stateFiles) {
            const std::pair<int, int> codes = stateFiles->finish(run);
            if (codes.first == TR_CANCELLED || codes.second == TR_CANCELLED)
                return cancelled();
            code = firstFailure({written, codes.first, mtxCode, codes.second, errCode});
        }
        return result != 0 ? result : code;
    }

    // Ends the run by handing over the chain built, which goes only beside complete map
    // and val files.
    int handOver(BuiltChain& out)
    {
        const int rc = completeChain();
        if (const Ending end = awaitStateFiles())
            return *end;
        if (rc != 0)
            return rc;
        out.matrix = std::move(chain);
        out.dims = std::move(dims);
        out.rowStates = std::move(rowStates);
        return 0;
    }

    // Ends the run with the solve and the pbt file, written only beside complete map and
    // val files.
    int solve()
    {
        const auto t0 = Clock::now();
        int rc = chainForSolve();
        if (rc == 0) {
            run.phase("solving");
            rc = ::solve(chain.get(), run);
            // A cancel that came while the last method finished still writes no pbt file.
            if (rc == 0 && run.cancelled())
                rc = SOLVER_CANCELLED;
        }
        if (const Ending end = awaitStateFiles())
            return *end;
        if (rc == 0)
            rc = writePbt();
        return endSolve(rc, t0);
    }

    // Ends the run with the solve's search for closed classes, for a solve that another
    // engine makes.
    int searchClasses(ChainClasses& classes)
    {
        const auto t0 = Clock::now();
        int rc = chainForSolve();
        if (rc == 0) {
            run.phase("solving");
            if ((rc = check_closed_classes(chain.get(), run)) == 0)
                classes = std::move(chain->classes);
        }
        if (const Ending end = awaitStateFiles())
            return *end;
        return endSolve(rc, t0);
    }

private:
    // The translation's figures, errors and warnings; ends a cancelled translation.
    Ending noteTranslation(Clock::time_point t0)
    {
        SolveStats& stats = run.figures;
        stats.translateMs = msSince(t0);
        stats.states = record->states;
        stats.transitions = record->edges.size();
        for (int i = 0; i < record->nerrors && i < MAX_ERRORS; ++i)
            run.syntaxErrors.push_back(
                SyntaxErrorAt{record->errors[i].row, record->errors[i].col, record->errors[i].code});
        run.warnings = std::move(record->warnings);
        if (result == TR_CANCELLED)
            return TR_CANCELLED;
        if (run.reporting() && stats.translateMs >= 1000)
            run.report("Translated: " + std::to_string(stats.states) + " states, " + std::to_string(stats.transitions) +
                       " transitions enumerated");
        return std::nullopt;
    }

    // Numbers the rows and writes the files of a translated model: the map and val files
    // go out on a thread of their own, the mtx file here (the chain built in its walk).
    void writeChainFiles(bool absorbingRows, bool buildChain)
    {
        written = number_rows(record.get(), *rows, rowCount, run, absorbingRows);
        if (written == 0)
            written = index_edges(record.get(), run);
        run.figures.rows = rowCount;
        if (written == 0 && !removeEarlierPbt(stem + ".pbt", run))
            written = TR_CANNOT_OPEN;
        if (written == 0)
            startStateFiles(!absorbingRows, buildChain);
        if (written != 0)
            return;
        if (buildChain)
            sink.emplace(*record, rows->data(), rowCount, options);
        const auto t0 = Clock::now();
        mtxCode = gen_mtx(record.get(), rows->data(), rowCount, (stem + ".mtx").c_str(), run, sink ? &*sink : nullptr);
        run.figures.fileTimes.push_back(FileTime{"mtx", msSince(t0), false});
    }

    // Starts the writer of the map and val files and, for a chain, keeps the state of
    // each row; out of memory is code 4.
    void startStateFiles(bool inStateOrder, bool buildChain)
    {
        try {
            stateFiles.emplace(*record, rows, stem, run);
            if (buildChain)
                rowStates = rowStatesOf(*record, *rows, rowCount, inStateOrder);
        } catch (const std::bad_alloc&) {
            stateFiles.reset();
            run.error(error_text(TR_OUT_OF_MEMORY, ""));
            written = TR_OUT_OF_MEMORY;
        }
    }

    // Lets the record go (keeping the model's dimensions) and completes the chain: 0, or
    // the solver's code, reported.
    int completeChain()
    {
        dims.assign(record->dims, record->dims + record->ndims);
        record.reset();
        std::string().swap(source);
        rows.reset();
        const int rc = sink->finish(run);
        chain = sink->take();
        return rc;
    }

    // The chain completed for a solve, which names the state of code 12.
    int chainForSolve()
    {
        const int rc = completeChain();
        if (rc == SOLVER_ABSORBING)
            run.absorbing = StateAt{-1, sink->absorbingState, state_coordinates(sink->absorbingState, dims)};
        return rc;
    }

    // Waits for the map and val files; ends the run when they were cancelled or failed.
    Ending awaitStateFiles()
    {
        const std::pair<int, int> codes = stateFiles->finish(run);
        if (codes.first == TR_CANCELLED || codes.second == TR_CANCELLED)
            return cancelled();
        if (const int code = firstFailure({codes.first, codes.second, errCode}); code != 0)
            return code;
        return std::nullopt;
    }

    int writePbt()
    {
        const auto t0 = Clock::now();
        const int rc = gen_pbt(chain.get(), (stem + ".pbt").c_str(), run);
        run.figures.fileTimes.push_back(FileTime{"pbt", msSince(t0), false});
        return rc;
    }

    // The end of a solve begun at t0: the states of several closed classes named.
    int endSolve(int rc, Clock::time_point t0)
    {
        chain.reset();
        if (rc == SOLVER_NOT_SOLVED && run.figures.closedClasses > 1)
            run.closedClassStates = statesOfRows(run.figures.closedClassRows, rowStates, dims);
        run.figures.solveMs = msSince(t0);
        return rc;
    }

    // Ends a cancelled run: no pbt, and none of the files that were being written.
    int cancelled()
    {
        if (stateFiles)
            stateFiles->discard();
        return TR_CANCELLED;
    }

    const char* path;
    const std::string stem;
    const SolveOptions& options;
    Run& run;
    OwnedRecord record;
    std::string source;
    int readResult = TR_OK;
    int result = 0;  // the translation's code
    // The row of each slot, shared with the map file's writer when slots are state indexes.
    std::shared_ptr<std::vector<int32_t>> rows = std::make_shared<std::vector<int32_t>>();
    int32_t rowCount = 0;
    int written = 0;  // the code of numbering the rows and starting the writing
    int mtxCode = 0;
    int errCode = 0;
    std::optional<StateFiles> stateFiles;
    std::optional<ChainSink> sink;
    RowStates rowStates;
    std::vector<int> dims;
    OwnedChain chain;
};

}  // namespace

int translateToFiles(const char* path, const SolveOptions& options, const DefineValues& values, Run& run,
                     bool absorbingRows)
{
    Stages stages(path, options, run);
    if (const Ending end = stages.translate(values))
        return *end;
    if (const Ending end = stages.write(absorbingRows, false))
        return *end;
    return stages.endWithFiles();
}

int translateAndSolve(const char* path, const SolveOptions& options, const DefineValues& values, Run& run,
                      bool absorbingRows)
{
    Stages stages(path, options, run);
    if (const Ending end = stages.translate(values))
        return *end;
    if (const Ending end = stages.write(absorbingRows, true))
        return *end;
    return stages.failed() ? stages.endWithFiles() : stages.solve();
}

int translateToChain(const char* path, const SolveOptions& options, const DefineValues& values, Run& run,
                     bool absorbingRows, BuiltChain& chain)
{
    Stages stages(path, options, run);
    if (const Ending end = stages.translate(values))
        return *end;
    if (const Ending end = stages.write(absorbingRows, true))
        return *end;
    return stages.failed() ? stages.endWithFiles() : stages.handOver(chain);
}

int translateToClasses(const char* path, const SolveOptions& options, const DefineValues& values, Run& run,
                       bool absorbingRows, ChainClasses& classes)
{
    // The class search reads the columns alone: no dense system for it.
    SolveOptions searched = options;
    searched.method = SolveMethod::SparseDirect;
    Stages stages(path, searched, run);
    if (const Ending end = stages.translate(values))
        return *end;
    if (const Ending end = stages.write(absorbingRows, true))
        return *end;
    return stages.failed() ? stages.endWithFiles() : stages.searchClasses(classes);
}

}  // namespace chainwell

int t_mg(const char* path)
{
    Run run;
    const int rc = chainwell::translateToFiles(path, SolveOptions(), DefineValues(), run);
    run.publishErrors();
    return rc;
}

int ts_mg(const char* path)
{
    return ts_mg(path, SolveOptions(), DefineValues());
}

int ts_mg(const char* path, const SolveOptions& options)
{
    return ts_mg(path, options, DefineValues());
}

int ts_mg(const char* path, const SolveOptions& options, const DefineValues& values)
{
    Run run;
    const int rc = chainwell::translateAndSolve(path, options, values, run);
    run.publishErrors();
    return rc;
}
