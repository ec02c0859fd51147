#include "core/ScratchTree.h"

#include <stdlib.h>

#include <filesystem>
#include <system_error>

namespace chainwell {

bool ScratchTree::make(const std::string& prefix)
{
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error)
        base = "/tmp";
    std::string pattern = (base / (prefix + "-XXXXXX")).string();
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

void appendRowsAfterValues(const std::vector<double>& values, ResultRows& rows, ResultRows& table)
{
    for (std::vector<Variant>& row : rows) {
        std::vector<Variant> full;
        full.reserve(values.size() + row.size());
        for (double value : values)
            full.emplace_back(value);
        full.insert(full.end(), std::make_move_iterator(row.begin()), std::make_move_iterator(row.end()));
        table.push_back(std::move(full));
    }
}

std::vector<std::string> queryLoadFolders(const std::vector<std::string>& folders, const std::string& modelPath)
{
    std::vector<std::string> all = folders;
    all.push_back(std::filesystem::path(modelPath).parent_path().string());
    if (all.back().empty())
        all.back() = ".";
    return all;
}

std::string queryFailureText(const QueryOutcome& answer)
{
    std::string text = answer.failure();
    if (!answer.loadSearch.empty())
        text += "\n" + answer.loadSearchText();
    return text;
}

}  // namespace chainwell
