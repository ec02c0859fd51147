// The test fixture with a scratch directory of its own for each test (ScratchDir, in
// ScratchDirectory.h).
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "support/ScratchDirectory.h"

namespace testsupport {

// A test fixture with a scratch directory of its own for each test.
class ScratchDirTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return scratch.file(name); }

    ScratchDir scratch;
    const std::string dir = scratch.path();
};

}  // namespace testsupport
