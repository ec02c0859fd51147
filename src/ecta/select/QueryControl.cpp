// QueryControl: the cancel flag, the load redirect, the step limit and the watch on the
// memory of gathered rows of one query.
#include "ecta/select/QueryControl.h"

#include <algorithm>
#include <string>

#include "ecta/values/Exceptions.h"
#include "platform/AvailableMemory.h"

namespace {

// Values gathered between two looks at the available memory: a few megabytes of rows.
constexpr std::size_t kValuesPerCheck = std::size_t(1) << 16;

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

void QueryControl::throwCancelled()
{
    throw QueryCancelledException("Query cancelled");
}

void QueryControl::redirectLoad(const std::string& stem, const std::string& files)
{
    redirected = !stem.empty();
    redirectedStem = redirected ? comparable(stem) : std::filesystem::path();
    redirectedFiles = redirected ? files : std::string();
}

std::string QueryControl::loadStem(const std::string& name)
{
    const auto redirect = [this](const std::string& stem) {
        return redirected && comparable(stem) == redirectedStem ? redirectedFiles : stem;
    };
    searched.clear();
    const std::filesystem::path written(name);
    if (loadFolders.empty() || written.empty() || written.is_absolute())
        return redirect(name);
    // A folder's stem for the name; the working directory's "." leaves the name as written.
    const auto inFolder = [&written, &name](const std::string& folder) {
        return folder == "." ? name : (std::filesystem::path(folder) / written).string();
    };
    // The model the run computes is the answer wherever the name finds it: files of the
    // same stem that lie in an earlier folder (an older copy beside the query) are not.
    if (redirected) {
        for (const std::string& folder : loadFolders)
            if (!folder.empty() && comparable(inFolder(folder)) == redirectedStem)
                return redirectedFiles;
        if (comparable(name) == redirectedStem)
            return redirectedFiles;
    }
    for (const std::string& folder : loadFolders) {
        if (folder.empty())
            continue;
        const std::string stem = inFolder(folder);
        std::error_code error;
        if (std::filesystem::is_regular_file(stem + ".map", error)) {
            searched.clear();
            return stem;
        }
        note(stem + ".map");
    }
    note(name + ".map");
    return redirect(name);
}

void QueryControl::note(const std::string& path)
{
    const std::string shown = comparable(path).string();
    if (std::find(searched.begin(), searched.end(), shown) == searched.end())
        searched.push_back(shown);
}

void QueryControl::takeStep()
{
    if (stepsLeft == 0)
        throw ForCounterException("Step limit reached");
    if (stepsLeft > 0)
        --stepsLeft;
}

QueryControl::RowWatch::RowWatch(QueryControl& control) : control(control)
{
    WatchState& watch = control.watch;
    if (watch.depth++ == 0) {
        watch.floor = available_memory_bytes() / 2;
        watch.valuesSinceCheck = 0;
        watch.rows = 0;
    }
}

QueryControl::RowWatch::~RowWatch()
{
    --control.watch.depth;
}

void QueryControl::RowWatch::rowAdded(std::size_t values)
{
    WatchState& watch = control.watch;
    ++watch.rows;
    watch.valuesSinceCheck += values + 1;
    if (watch.valuesSinceCheck < kValuesPerCheck)
        return;
    watch.valuesSinceCheck = 0;
    if (available_memory_bytes() < watch.floor)
        throw ECTADerivationTreeException("Query result does not fit in the available memory (stopped after " +
                                          std::to_string(watch.rows) + " rows)");
}
