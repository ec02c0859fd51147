// Whole-file reading and writing for the tests, byte for byte (no newline translation).
#pragma once

#include <string>

namespace testsupport {

// The whole content of the file; "" when it cannot be opened.
std::string readFile(const std::string& path);

// Replaces the file's content with text; false when the file could not be written.
bool writeFile(const std::string& path, const std::string& text);

// Whether something exists at path (symbolic links followed).
bool fileExists(const std::string& path);

}  // namespace testsupport
