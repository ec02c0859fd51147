// Whole-file text reading and writing for the core's own files (model sources read for
// overrides, the sweep's scratch copies).
#pragma once

#include <string>

namespace chainwell {

// The whole file appended to `text`; false when it cannot be opened or read (a directory).
bool readText(const std::string& path, std::string& text);
// Writes `text` as the whole file; false when it cannot be written completely.
bool writeText(const std::string& path, const std::string& text);

}  // namespace chainwell
