// A scratch directory, removed with everything in it when the object goes. Free of
// GoogleTest, so that the benchmarks use it too.
#pragma once

#include <string>

namespace testsupport {

// Creates <base>/<prefix>-XXXXXX, where base is $TMPDIR when that is set and the
// system's temporary directory otherwise (the real path, symbolic links resolved, so
// that it compares equal to what getcwd and the file choosers report). Throws
// std::runtime_error when the directory cannot be created.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& prefix = "chainwell-test");
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return dir; }
    // path() + "/" + name
    std::string file(const std::string& name) const { return dir + "/" + name; }

private:
    std::string dir;
};

}  // namespace testsupport
