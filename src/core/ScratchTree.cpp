#include "core/ScratchTree.h"

#include <stdlib.h>

#include <filesystem>
#include <system_error>

namespace chainwell {

bool ScratchTree::make(const std::string& purpose)
{
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error)
        base = "/tmp";
    std::string pattern = (base / ("chainwell-" + purpose + "-XXXXXX")).string();
    if (!::mkdtemp(&pattern[0])) {
        failure = "Cannot make a scratch directory in \"" + base.string() + "\"";
        return false;
    }
    path = pattern;
    return true;
}

ScratchTree::~ScratchTree()
{
    if (!path.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
}

}  // namespace chainwell
