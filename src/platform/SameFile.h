// Whether two paths name one file, however they are spelt.
#pragma once

#include <string>

// True when both paths name the same existing file: the same device and inode, so that
// links, "./" and other spellings of one file compare equal. A path that names no existing
// file (the empty path among them) is the same file as none, not even as itself.
bool same_existing_file(const std::string& a, const std::string& b);
