// The scratch directory of a benchmark run: under $TMPDIR (or the system's temporary
// directory), removed with everything in it when the run ends.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "support/ScratchDirectory.h"

// The directory <prefix>-XXXXXX; when it cannot be made the program ends with the reason.
inline std::unique_ptr<testsupport::ScratchDir> benchScratch(const std::string& prefix)
{
    try {
        return std::make_unique<testsupport::ScratchDir>(prefix);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        std::exit(1);
    }
}
