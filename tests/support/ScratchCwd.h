// A test fixture that runs in its scratch directory: the working directory is the scratch
// directory while the test runs, and TMPDIR its folder tmp/ (made here), so that the
// scratch directories a run makes under the temporary directory can be looked for. Both
// are restored afterwards.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/ScratchDir.h"

namespace testsupport {

class ScratchCwdTest : public ScratchDirTest {
protected:
    void SetUp() override
    {
        std::filesystem::create_directory(path("tmp"));
        const char* previous = std::getenv("TMPDIR");
        savedTmp = previous ? previous : "";
        hadTmp = previous != nullptr;
        setenv("TMPDIR", path("tmp").c_str(), 1);
        savedCwd = std::filesystem::current_path();
        std::filesystem::current_path(dir);
    }
    void TearDown() override
    {
        std::filesystem::current_path(savedCwd);
        if (hadTmp)
            setenv("TMPDIR", savedTmp.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    // Whether anything is left under TMPDIR.
    bool scratchLeft() const { return !std::filesystem::is_empty(path("tmp")); }

private:
    std::string savedTmp;
    bool hadTmp = false;
    std::filesystem::path savedCwd;
};

}  // namespace testsupport
