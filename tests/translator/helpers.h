// Shared helpers of the translator tests: a scratch directory per test with a way to
// write a model into it, and whole-file reading and writing.
#pragma once

#include <string>

#include "support/Files.h"
#include "support/ScratchDir.h"

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::writeFile;

class TempDirTest : public testsupport::ScratchDirTest {
protected:
    // Writes text as dir/m.mdl and returns that path.
    std::string model(const std::string& text, const std::string& file = "m.mdl") const
    {
        writeFile(path(file), text);
        return path(file);
    }
};
