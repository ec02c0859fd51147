// The real application binary under the test's X server: started in a directory with
// or without the icon file, closed with Ctrl+Q sent by xdotool; it must write exactly
// "Done." (after "Error loading icon" when no icon is found) and exit with status 0. An
// installed window, and one run from the build tree, find the icon installed with them or
// beside them from any working directory.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "WindowTestSupport.h"

namespace {

struct RunResult {
    std::string output;
    int status = -1;
    bool exited = false;
};

// Starts the binary in dir with its standard output in a file, waits for its window,
// sends Ctrl+Q to it and waits (at most 30 seconds) for the process to end.
RunResult runAndQuit(const std::string& dir, const std::string& binary = CHAINWELL_APP_BINARY)
{
    const std::string outputFile = dir + "/stdout.txt";
    pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(dir.c_str()) != 0 || !std::freopen(outputFile.c_str(), "w", stdout)) {
            ::_exit(127);
        }
        ::execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    RunResult result;
    // The keys go in a second xdotool run: chained after the search they are sent to the
    // window found, which is gone once Ctrl+Q has been pressed, and xdotool then dies of
    // the X error before releasing the keys; an X server that does not reset between the
    // two runs below (one with a client of its own left, or started with -noreset) would
    // keep Ctrl and Q pressed, and the second window would never see the key.
    // The search takes the child's own window only, and the key is sent again while the
    // child lives: window tests running beside this one on the same display show windows
    // titled "Chainwell" too, and their dialogs can take the focus before the key comes.
    const std::string command = "timeout 10 xdotool search --sync --onlyvisible --all --pid " + std::to_string(child) +
                                " --name '^Chainwell$' windowfocus --sync >/dev/null 2>&1 && "
                                "timeout 10 xdotool key --clearmodifiers ctrl+q >/dev/null 2>&1";

    int status = 0;
    for (int i = 0; i < 300; ++i) {
        if (::waitpid(child, &status, WNOHANG) == child) {
            result.exited = WIFEXITED(status);
            result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            result.output = readFile(outputFile);
            return result;
        }
        // Its status is not used: whether the window got the key shows in how the process
        // ends.
        if (i % 20 == 0) {
            (void)std::system(command.c_str());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    result.output = readFile(outputFile);
    return result;
}

}  // namespace

TEST(AppBinary, QuitsWithDoneAndStatusZero)
{
    if (!displayAvailable()) {
        GTEST_SKIP() << kNoDisplay;
    }
    ScratchDir dir;
    // A copy of the binary with no icon beside it and none installed with it.
    ScratchDir bin;
    std::filesystem::copy_file(CHAINWELL_APP_BINARY, bin.file("chainwell"));
    RunResult withoutIcon = runAndQuit(dir.path(), bin.file("chainwell"));
    EXPECT_TRUE(withoutIcon.exited);
    EXPECT_EQ(0, withoutIcon.status);
    EXPECT_EQ("Error loading icon\nDone.\n", withoutIcon.output);

    std::filesystem::copy_file(CHAINWELL_ICON_FILE, dir.file("cw-sphere.png"));
    RunResult withIcon = runAndQuit(dir.path(), bin.file("chainwell"));
    EXPECT_TRUE(withIcon.exited);
    EXPECT_EQ(0, withIcon.status);
    EXPECT_EQ("Done.\n", withIcon.output);
}

// The build tree's binary finds the icon the build puts beside it, and an installed one
// the icon installed under its own prefix, from a working directory without the icon.
TEST(AppBinary, FindsTheIconBesideItOrInstalledWithIt)
{
    if (!displayAvailable()) {
        GTEST_SKIP() << kNoDisplay;
    }
    const std::string binary = CHAINWELL_APP_BINARY;
    const std::string buildDir = binary.substr(0, binary.rfind("/src/app/"));
    ScratchDir dir;
    ScratchDir prefix;
    const std::string command = "cmake -DCMAKE_INSTALL_PREFIX='" + prefix.path() + "' -P '" + buildDir +
                                "/src/app/cmake_install.cmake' >/dev/null 2>&1";
    ASSERT_EQ(0, std::system(command.c_str()));
    for (const std::string& program : {binary, prefix.file("bin/chainwell")}) {
        SCOPED_TRACE(program);
        RunResult run = runAndQuit(dir.path(), program);
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(0, run.status);
        EXPECT_EQ("Done.\n", run.output);
    }
}

// Installing puts the binary, the icon (beside the fallback the window looks in,
// and in the icon theme) and a desktop entry that names both.
TEST(AppBinary, InstallPutsBinaryIconAndDesktopEntry)
{
    const std::string binary = CHAINWELL_APP_BINARY;
    const std::string buildDir = binary.substr(0, binary.rfind("/src/app/"));
    ScratchDir prefix;
    // The window's own install rules (those `cmake --install` runs for src/app).
    const std::string command = "cmake -DCMAKE_INSTALL_PREFIX='" + prefix.path() + "' -P '" + buildDir +
                                "/src/app/cmake_install.cmake' >/dev/null 2>&1";
    ASSERT_EQ(0, std::system(command.c_str()));
    EXPECT_TRUE(fileExists(prefix.file("bin/chainwell")));
    EXPECT_EQ(readFile(CHAINWELL_ICON_FILE), readFile(prefix.file("share/chainwell/cw-sphere.png")));
    EXPECT_TRUE(fileExists(prefix.file("share/icons/hicolor/128x128/apps/chainwell.png")));
    const std::string entry = readFile(prefix.file("share/applications/chainwell.desktop"));
    EXPECT_NE(std::string::npos, entry.find("\nExec=chainwell %F\n"));
    EXPECT_NE(std::string::npos, entry.find("\nIcon=chainwell\n"));
}
