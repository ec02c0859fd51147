#include "platform/DataPaths.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <vector>

// The install directories relative to the directory the executables are installed to,
// as the build was configured ("../share/chainwell" and "../share/doc/chainwell" for the
// usual layout).
#ifndef CHAINWELL_BIN_TO_DATA_DIR
#define CHAINWELL_BIN_TO_DATA_DIR "../share/chainwell"
#endif
#ifndef CHAINWELL_BIN_TO_DOC_DIR
#define CHAINWELL_BIN_TO_DOC_DIR "../share/doc/chainwell"
#endif

namespace fs = std::filesystem;

namespace {

const char* const kIconFile = "cw-sphere.png";
const char* const kReadmeFile = "README.md";

bool isRegularFile(const fs::path& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// The installed copy when it is there, else the copy beside the executable when that is
// there, else the installed path. "bin/../share" is written "share": the executable's
// path has its links resolved, so its directories are real ones.
std::string installedOrBeside(const fs::path& installed, const fs::path& beside)
{
    if (isRegularFile(installed) || !isRegularFile(beside))
        return installed.lexically_normal().string();
    return beside.lexically_normal().string();
}

}  // namespace

std::string executable_path()
{
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return "";
        if (static_cast<std::size_t>(n) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
}

DataPaths data_paths_for(const std::string& executable)
{
    fs::path binDir = fs::path(executable).parent_path();
    if (binDir.empty())
        binDir = ".";
    DataPaths paths;
    paths.icon = installedOrBeside(binDir / CHAINWELL_BIN_TO_DATA_DIR / kIconFile, binDir / kIconFile);
    paths.readme = installedOrBeside(binDir / CHAINWELL_BIN_TO_DOC_DIR / kReadmeFile, binDir / kReadmeFile);
    return paths;
}
