// A scratch directory under the system's temporary directory, removed with everything in
// it when its owner ends: where the core translates and solves copies of a model without
// touching the files beside the model itself.
#pragma once

#include <string>

namespace chainwell {

class ScratchTree {
public:
    ScratchTree() = default;
    ~ScratchTree();
    ScratchTree(const ScratchTree&) = delete;
    ScratchTree& operator=(const ScratchTree&) = delete;

    // Makes the directory, named "chainwell-PURPOSE-" and six random characters; false (with
    // `failure` telling why) when it cannot be made.
    bool make(const std::string& purpose);

    std::string path;
    std::string failure;
};

}  // namespace chainwell
