// Running a shell command from a test and keeping what it printed.
#pragma once

#include <string>

namespace testsupport {

struct CommandResult {
    // The exit status, or -1 when the command did not exit normally.
    int status = -1;
    // Everything it wrote on standard output (standard error goes where the command
    // line sends it: add 2>&1 to keep it too).
    std::string output;
};

// Runs command with /bin/sh and waits for it.
CommandResult runCommand(const std::string& command);

// The text in single quotes for /bin/sh, whatever characters it holds.
std::string shellQuoted(const std::string& text);

}  // namespace testsupport
