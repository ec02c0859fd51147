// QueryControl: what keeps one query within bounds. Whoever runs a query makes one and
// lends it to the interpreter, which hands it to its parsers and they to every select
// they build; the evaluation reads it from there and from nowhere else. The caller may
// lend a cancel flag (any thread may set it; the evaluation loops poll it and end the
// query with QueryCancelledException), send the loads of one model to files elsewhere,
// and limit the steps of the loop counters; the rows that selects gather are watched
// against the memory the process can still obtain (the query ends with an
// ECTADerivationTreeException before the system has to step in). A control serves one
// query at a time on one thread; only its cancel flag may be set from another.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class QueryControl {
public:
    // No cancel flag, no redirect, no step limit.
    QueryControl() = default;
    QueryControl(const QueryControl&) = delete;
    QueryControl& operator=(const QueryControl&) = delete;

    // The flag that cancels the query (nullptr: none); it belongs to the caller and must
    // outlive the query.
    void setCancelFlag(const std::atomic<bool>* flag) { cancelFlag = flag; }
    // Throws QueryCancelledException "Query cancelled" when the flag is set. Cheap
    // enough for every pass of a loop.
    void pollCancel() const
    {
        if (cancelFlag && cancelFlag->load(std::memory_order_relaxed))
            throwCancelled();
    }

    // Another place for the files of one model: a load whose name is the same path as
    // `stem` (compared absolute, with the links of existing directories resolved) reads
    // the map, pbt and val files of `files` instead. An empty stem sends nothing anywhere.
    void redirectLoad(const std::string& stem, const std::string& files);
    // Folders where a load of a relative name looks first, in this order, before the
    // working directory: the query file's, the model's. A folder counts when the model's
    // map file is there (or the redirect above takes that stem).
    void setLoadFolders(std::vector<std::string> folders) { loadFolders = std::move(folders); }
    // The stem whose files a load of `name` reads: the redirected files when the name in
    // any of the folders, or as written, is the redirected stem (whatever files lie in an
    // earlier folder); else the first folder's (see above), else `name` itself. A folder
    // "." gives the name as written. Notes the stems looked at.
    std::string loadStem(const std::string& name);
    // The map files that the last load looked for in vain (every folder's and the working
    // directory's, absolute) when it fell back on the working directory after searching
    // folders; empty otherwise.
    const std::vector<std::string>& lastLoadSearch() const { return searched; }

    // The loop steps that the counters of the query may still take. Negative (the
    // default): no limit. The fuzz target of the query interpreter sets one, so that an
    // input cannot loop for hours.
    void setStepLimit(long long steps) { stepsLeft = steps; }
    long long remainingSteps() const { return stepsLeft; }
    // One step of a loop counter; throws ForCounterException "Step limit reached" when
    // the limit is used up.
    void takeStep();

    // Whether a select that cannot tell the states absent from its model's chain from one
    // another visits the chain's states alone instead of every combination of its
    // counters (ChainWalk). On by default; the tests turn it off to compare the two.
    void setChainWalk(bool on) { chainWalkOn = on; }
    bool chainWalk() const { return chainWalkOn; }

    // The watch on the rows of one select evaluation and of every select nested in it.
    // The outermost watch of the control notes how much memory the process can obtain
    // when it starts; the rows may take half of it. Every few megabytes of values
    // gathered, the memory still available is asked again; when less than the other half
    // is left the query ends with ECTADerivationTreeException "Query result does not fit
    // in the available memory (stopped after N rows)".
    class RowWatch {
    public:
        explicit RowWatch(QueryControl& control);
        ~RowWatch();
        RowWatch(const RowWatch&) = delete;
        RowWatch& operator=(const RowWatch&) = delete;

        // One row of `values` values was gathered.
        void rowAdded(std::size_t values);

    private:
        QueryControl& control;
    };

private:
    [[noreturn]] static void throwCancelled();

    const std::atomic<bool>* cancelFlag = nullptr;

    bool redirected = false;
    std::filesystem::path redirectedStem;  // as compared
    std::string redirectedFiles;
    std::vector<std::string> loadFolders;
    std::vector<std::string> searched;
    // Adds the path, absolute, to `searched` unless it is there already.
    void note(const std::string& path);

    long long stepsLeft = -1;
    bool chainWalkOn = true;

    // The state of the outermost watch, shared by the nested ones.
    struct WatchState {
        int depth = 0;
        uint64_t floor = 0;  // the query ends when less than this is available
        std::size_t valuesSinceCheck = 0;
        unsigned long long rows = 0;
    };
    WatchState watch;
};
