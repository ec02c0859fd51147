// Running the built chainwell-cli from a test (CHAINWELL_CLI, defined for the test
// programs) as a user runs it from a shell.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/Files.h"

namespace testsupport {

struct CliRun {
    int status;
    std::string out;
    std::string err;
};

// Runs `commandLine` (shell words) in `dir`, standard input from /dev/null and TMPDIR at
// dir/tmp; both outputs pass through files in dir/out/ (which must exist) that are
// removed afterwards.
inline CliRun runInDir(const std::string& dir, const std::string& commandLine)
{
    const std::string cmd =
        "cd '" + dir + "' && TMPDIR='" + dir + "/tmp' " + commandLine + " >out/stdout.txt 2>out/stderr.txt </dev/null";
    const int w = std::system(cmd.c_str());
    CliRun r{WIFEXITED(w) ? WEXITSTATUS(w) : -1, readFile(dir + "/out/stdout.txt"), readFile(dir + "/out/stderr.txt")};
    std::filesystem::remove(dir + "/out/stdout.txt");
    std::filesystem::remove(dir + "/out/stderr.txt");
    return r;
}

// runInDir with chainwell-cli and `args`.
inline CliRun runCli(const std::string& dir, const std::string& args)
{
    return runInDir(dir, "'" CHAINWELL_CLI "' " + args);
}

}  // namespace testsupport
