/*
 * Creates a uniquely named directory under the canonical temporary base with mkdtemp, and removes
 * it with everything in it on destruction.
 */
#include "support/ScratchDirectory.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace testsupport {

namespace {

std::filesystem::path temporaryBase()
{
    const char* tmpdir = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    const std::filesystem::path base =
        tmpdir && *tmpdir ? std::filesystem::path(tmpdir) : std::filesystem::temp_directory_path();
    std::error_code error;
    // canonical fails on a base that does not exist, so a missing TMPDIR throws instead of being
    // created.
    const std::filesystem::path real = std::filesystem::canonical(base, error);
    if (error) {
        throw std::runtime_error("temporary directory " + base.string() + ": " + error.message());
    }
    return real;
}

}  // namespace

ScratchDir::ScratchDir(const std::string& prefix)
{
    std::string pattern = (temporaryBase() / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the six X's inside the buffer it is given, so it must write into pattern's
    // own storage.
    if (!::mkdtemp(&pattern[0])) {
        throw std::runtime_error("cannot create " + pattern + ": " + std::strerror(errno));
    }
    dir = pattern;
}

ScratchDir::~ScratchDir()
{
    // Errors are ignored so that the destructor never throws.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

}  // namespace testsupport
