// What the sweep and the transient run share: a scratch directory for the generated
// files of their runs, and the rows of a query gathered with values in front. Their
// runs work on the core's own records (core/Internals.h).
#pragma once

#include <string>
#include <vector>

#include "core/CoreApi.h"
#include "core/Internals.h"

namespace chainwell {

// A scratch directory under the system's temporary directory, removed with everything in
// it when the object goes.
class ScratchTree {
public:
    ScratchTree() = default;
    ScratchTree(const ScratchTree&) = delete;
    ScratchTree& operator=(const ScratchTree&) = delete;
    ~ScratchTree();

    // Makes the directory, named after `prefix` ("chainwell-sweep"); false with `failure`
    // set when it cannot be made.
    bool make(const std::string& prefix);
    // Writes `source` into the directory under the file name of modelPath and sets `copy`
    // to its path; "" or why it could not be written.
    std::string copyModel(const std::string& modelPath, const std::string& source, std::string& copy) const;

    std::string path;
    std::string failure;
};

// Appends each of `rows` to `table` with `values` in front (the rows are moved from).
void appendRowsAfterValues(const std::vector<double>& values, ResultRows& rows, ResultRows& table);

// Where the query's loads of a relative name look when the model at modelPath is worked
// on: the caller's folders, then the model's folder.
std::vector<std::string> queryLoadFolders(const std::vector<std::string>& folders, const std::string& modelPath);

}  // namespace chainwell
