// QueryControl: what keeps the evaluation of a query within bounds on its thread. The
// caller may lend a cancel flag (any thread may set it; the evaluation loops poll it and
// end the query with QueryCancelledException), and the rows that selects gather are
// watched against the memory the process can still obtain (the query ends with an
// ECTADerivationTreeException before the system has to step in).
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

namespace querycontrol {

namespace detail {
extern thread_local const std::atomic<bool>* cancelFlag;
void throwCancelled();
}  // namespace detail

// Lends a cancel flag to the queries evaluated on this thread while it lives (nullptr:
// none); the flag belongs to the caller and must outlive the scope.
class CancelScope {
public:
    explicit CancelScope(const std::atomic<bool>* flag);
    ~CancelScope();
    CancelScope(const CancelScope&) = delete;
    CancelScope& operator=(const CancelScope&) = delete;

private:
    const std::atomic<bool>* previous;
};

// Lends, while it lives, another place to the files of one model: a load on this thread
// whose name is the same path as `stem` (compared absolute, with the links of existing
// directories resolved) reads the map, pbt and val files of `files` instead. An empty
// stem lends nothing.
class LoadRedirectScope {
public:
    LoadRedirectScope(const std::string& stem, const std::string& files);
    ~LoadRedirectScope();
    LoadRedirectScope(const LoadRedirectScope&) = delete;
    LoadRedirectScope& operator=(const LoadRedirectScope&) = delete;

private:
    bool active;
};

// The stem whose files a load of `name` reads on this thread: `name` itself unless a
// LoadRedirectScope sends it elsewhere.
std::string loadStem(const std::string& name);

// Throws QueryCancelledException "Query cancelled" when this thread's flag is set. Cheap
// enough for every pass of a loop.
inline void pollCancel()
{
    const std::atomic<bool>* flag = detail::cancelFlag;
    if (flag && flag->load(std::memory_order_relaxed))
        detail::throwCancelled();
}

// The watch on the rows of one select evaluation and of every select nested in it. The
// outermost watch of the thread notes how much memory the process can obtain when it
// starts; the rows may take half of it. Every few megabytes of values gathered, the
// memory still available is asked again; when less than the other half is left the query
// ends with ECTADerivationTreeException "Query result does not fit in the available memory
// (stopped after N rows)".
class RowWatch {
public:
    RowWatch();
    ~RowWatch();
    RowWatch(const RowWatch&) = delete;
    RowWatch& operator=(const RowWatch&) = delete;

    // One row of `values` values was gathered.
    void rowAdded(std::size_t values);
};

}  // namespace querycontrol
