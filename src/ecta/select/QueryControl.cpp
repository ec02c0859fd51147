// QueryControl: the thread's cancel flag and the watch on the memory of gathered rows.
#include "ecta/select/QueryControl.h"

#include <cstdint>
#include <filesystem>
#include <string>

#include "ecta/values/Exceptions.h"
#include "platform/AvailableMemory.h"

namespace querycontrol {

namespace detail {

thread_local const std::atomic<bool>* cancelFlag = nullptr;

void throwCancelled()
{
    throw QueryCancelledException("Query cancelled");
}

}  // namespace detail

namespace {

// Values gathered between two looks at the available memory: a few megabytes of rows.
constexpr std::size_t kValuesPerCheck = std::size_t(1) << 16;

// The state of the outermost watch of this thread, shared by the nested ones.
struct WatchState {
    int depth = 0;
    uint64_t floor = 0;  // the query ends when less than this is available
    std::size_t valuesSinceCheck = 0;
    unsigned long long rows = 0;
};

thread_local WatchState watch;

// The redirect lent to this thread: the model's stem as compared, and the other stem.
struct Redirect {
    bool set = false;
    std::filesystem::path stem;
    std::string files;
};

thread_local Redirect redirect;

// The path made absolute and its existing part resolved; the path as given when that fails.
std::filesystem::path comparable(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error)
        return std::filesystem::path(path).lexically_normal();
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
    return error ? absolute.lexically_normal() : resolved;
}

}  // namespace

LoadRedirectScope::LoadRedirectScope(const std::string& stem, const std::string& files) : active(!stem.empty())
{
    if (active)
        redirect = Redirect{true, comparable(stem), files};
}

LoadRedirectScope::~LoadRedirectScope()
{
    if (active)
        redirect = Redirect{};
}

std::string loadStem(const std::string& name)
{
    if (redirect.set && comparable(name) == redirect.stem)
        return redirect.files;
    return name;
}

CancelScope::CancelScope(const std::atomic<bool>* flag) : previous(detail::cancelFlag)
{
    detail::cancelFlag = flag;
}

CancelScope::~CancelScope()
{
    detail::cancelFlag = previous;
}

RowWatch::RowWatch()
{
    if (watch.depth++ == 0) {
        watch.floor = available_memory_bytes() / 2;
        watch.valuesSinceCheck = 0;
        watch.rows = 0;
    }
}

RowWatch::~RowWatch()
{
    --watch.depth;
}

void RowWatch::rowAdded(std::size_t values)
{
    ++watch.rows;
    watch.valuesSinceCheck += values + 1;
    if (watch.valuesSinceCheck < kValuesPerCheck)
        return;
    watch.valuesSinceCheck = 0;
    if (available_memory_bytes() < watch.floor)
        throw ECTADerivationTreeException("Query result does not fit in the available memory (stopped after " +
                                          std::to_string(watch.rows) + " rows)");
}

}  // namespace querycontrol
