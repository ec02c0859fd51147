// Helpers of the fuzz targets: a scratch directory per process for the files that the
// readers under test open, and whole-file writing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzzsupport {

// <base>/chainwell-fuzz-XXXXXX, where base is $TMPDIR when that is set and /tmp
// otherwise; made on the first call and removed with everything in it at exit. Aborts
// when it cannot be made: a target without it would test nothing.
const std::string& scratchDir();

// scratchDir() + "/" + name
std::string scratchFile(const std::string& name);

// Replaces the file at path with the bytes given. Aborts when that fails.
void writeFile(const std::string& path, std::string_view bytes);
inline void writeFile(const std::string& path, const uint8_t* data, std::size_t size)
{
    writeFile(path, std::string_view(reinterpret_cast<const char*>(data), size));
}

// The deepest nesting of "(" in text, counting each unclosed one.
int parenthesisDepth(std::string_view text);

// The query parsers recurse once per level of parentheses and run out of stack some
// thousands of levels deep; the targets of the query language skip inputs nested deeper
// than this, a depth that the parsers must accept.
constexpr int kMaxQueryNesting = 1000;

}  // namespace fuzzsupport
