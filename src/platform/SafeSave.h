// Replacing a file's whole content so that a failure at any step leaves the old file as it
// was: the bytes go to a new temporary file beside the target, are flushed to the disk,
// and the temporary file is renamed over the target.
#pragma once

#include <string>

// Writes `bytes` as the whole content of the file at `path`. A symbolic link at `path`
// stays a link: the file it names is replaced. The replacement keeps the permission bits
// of the file it replaces; a new file gets what the process's umask leaves of 0666.
// Returns false when any step fails (an empty path, a folder that cannot be written, a
// full disk); the file at `path` is then as it was and no temporary file is left behind.
bool save_file_safely(const std::string& path, const std::string& bytes);
