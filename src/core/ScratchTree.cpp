/*
 * Makes the scratch directory that sweep and transient runs write their model copies into, and
 * removes it with its contents on destruction. copyModel builds on path, so make must have
 * succeeded first.
 */
#include "core/ScratchTree.h"
#include "core/TextFile.h"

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
    // mkdtemp rewrites the trailing XXXXXX of pattern in place, so pattern afterwards holds the
    // created directory's name.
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
        // Failures are ignored, since a destructor has no way to report them. An empty path means
        // make never succeeded, so nothing is removed.
        std::filesystem::remove_all(path, ignored);
    }
}

std::string ScratchTree::copyModel(const std::string& modelPath, const std::string& source, std::string& copy) const
{
    // Only the file name of modelPath is kept, so "models/a.pm" is copied to path/a.pm.
    copy = (std::filesystem::path(path) / std::filesystem::path(modelPath).filename()).string();
    return writeText(copy, source) ? "" : "Cannot write the scratch copy \"" + copy + "\"";
}

void appendRowsAfterValues(const std::vector<double>& values, ResultRows& rows, ResultRows& table)
{
    for (std::vector<Variant>& row : rows) {
        std::vector<Variant> full;
        full.reserve(values.size() + row.size());
        for (double value : values)
            full.emplace_back(value);
        // Each row's cells are moved after the point's values, leaving the source rows' cells
        // moved-from.
        full.insert(full.end(), std::make_move_iterator(row.begin()), std::make_move_iterator(row.end()));
        table.push_back(std::move(full));
    }
}

std::vector<std::string> queryLoadFolders(const std::vector<std::string>& folders, const std::string& modelPath)
{
    std::vector<std::string> all = folders;
    // The caller's folders stay first, so they are searched before the model's own folder.
    for (std::string& folder : loadFoldersFor("", modelPath))
        all.push_back(std::move(folder));
    return all;
}

}  // namespace chainwell
