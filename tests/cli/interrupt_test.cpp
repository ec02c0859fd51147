// Ctrl-C in chainwell-cli: the built tool is started on work that would run for hours
// (a translation loop of 2·10^9 × 2·10^9 passes, a select of 2·10^9 rows folded into one
// group, a subselect that resets its outer counter for ever), SIGINT is sent once its
// handler is in place, and the process must end by itself with exit status 130 (a sweep
// after printing the points that finished). A second
// SIGINT ends a process whose work cannot stop yet (here: reading a script from a pipe
// that stays open) at once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/Files.h"
#include "support/ScratchDir.h"

namespace {

using testsupport::fileExists;
using testsupport::writeFile;

// Whether the process has a handler of SIGINT in place (SigCgt in /proc/PID/status).
bool catchesInterrupt(pid_t pid)
{
    FILE* status = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (!status)
        return false;
    char line[256];
    unsigned long long caught = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "SigCgt: %llx", &caught) == 1)
            break;
    std::fclose(status);
    return (caught >> (SIGINT - 1)) & 1u;
}

class Interrupt : public testsupport::ScratchDirTest {
protected:
    // Starts chainwell-cli ARGS in the scratch directory with SIGINT at its default
    // disposition (as a shell starts a foreground job), standard input from `input`
    // (a file descriptor, or -1 for /dev/null) and both outputs to files.
    pid_t start(const std::vector<std::string>& args, int input = -1)
    {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::signal(SIGINT, SIG_DFL);
            if (::chdir(dir.c_str()) != 0)
                ::_exit(126);
            const int in = input >= 0 ? input : ::open("/dev/null", O_RDONLY);
            const int out = ::open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(err, 2);
            std::vector<char*> argv{const_cast<char*>(CHAINWELL_CLI)};
            for (const std::string& arg : args)
                argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            ::execv(CHAINWELL_CLI, argv.data());
            ::_exit(127);
        }
        return pid;
    }

    // Waits (within generous bounds, so that a fault shows as a failure and not as a
    // hung test) until the handler is in place, then sends one SIGINT.
    static void interrupt(pid_t pid)
    {
        for (int i = 0; i < 500 && !catchesInterrupt(pid); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(catchesInterrupt(pid)) << "no handler of SIGINT";
        ::kill(pid, SIGINT);
    }

    // The exit status of the process; -1 when it ended by a signal, was already waited
    // for, or was killed for not ending within a minute.
    static int finish(pid_t pid)
    {
        int status = 0;
        for (int i = 0; i < 3000; ++i) {
            const pid_t ended = ::waitpid(pid, &status, WNOHANG);
            if (ended == pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            if (ended < 0)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        ADD_FAILURE() << "did not end within a minute";
        return -1;
    }
};

TEST_F(Interrupt, CtrlCEndsARunawayTranslation)
{
    writeFile(path("m.mdl"), "module m[2];\nfor (i; 0; 2000000000) { for (j; 0; 2000000000) { [0] = 1; } }\n");
    const pid_t pid = start({"solve", "m.mdl"});
    interrupt(pid);
    EXPECT_EQ(finish(pid), 130);
    EXPECT_EQ(testsupport::readFile(path("stdout.txt")), "");
    EXPECT_EQ(testsupport::readFile(path("stderr.txt")), "");
    for (const char* ext : {".map", ".mtx", ".val", ".err", ".pbt"})
        EXPECT_FALSE(fileExists(path(std::string("m") + ext))) << ext;
}

TEST_F(Interrupt, CtrlCEndsARunawayQuery)
{
    const char* const scripts[] = {
        "select 1 from dual for i := 0 to 2000000000 group 1",
        "select count(1) from dual for i := 0 to 5 where (select i from dual for i := 0 to 1) >= 0 group 1",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        writeFile(path("q.ecta"), script);
        const pid_t pid = start({"query", "q.ecta"});
        interrupt(pid);
        EXPECT_EQ(finish(pid), 130);
        EXPECT_EQ(testsupport::readFile(path("stdout.txt")), "");
        EXPECT_EQ(testsupport::readFile(path("stderr.txt")), "");
    }
}

// Ctrl-C on a sweep still shows the points that finished before it: here the point n = 1
// solves at once while n = 2000000001 translates a loop of 4·10^18 passes.
TEST_F(Interrupt, CtrlCOnASweepShowsThePointsFinished)
{
    writeFile(path("m.mdl"),
              "module m[2];\n#define n 1\nfor (i; 0; n) { for (j; 0; n) { [0] -> 1 [1]; [1] -> 1 [0]; } }\n");
    writeFile(path("q.ecta"), "load \"m\" as m select p[0] as prob from m");
    const pid_t pid = start({"sweep", "m.mdl", "q.ecta", "--vary", "n=1:2000000001:2000000000", "-v"});
    for (int i = 0; i < 1500 && testsupport::readFile(path("stderr.txt")).find("Sweep: 1 of 2") == std::string::npos;
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    interrupt(pid);
    EXPECT_EQ(finish(pid), 130);
    const std::string out = testsupport::readFile(path("stdout.txt"));
    EXPECT_NE(out.find("prob"), std::string::npos) << out;
    EXPECT_NE(out.find(" 1 "), std::string::npos) << out;
    EXPECT_NE(out.find("0.5"), std::string::npos) << out;
    EXPECT_EQ(out.find("2000000001"), std::string::npos) << out;
}

TEST_F(Interrupt, SecondCtrlCEndsAtOnce)
{
    int script[2];
    ASSERT_EQ(::pipe(script), 0);
    const pid_t pid = start({"query", "-"}, script[0]);
    ::close(script[0]);
    interrupt(pid);
    // The read of the script goes on after the first SIGINT; the second ends the process.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "ended by the first SIGINT";
    ::kill(pid, SIGINT);
    EXPECT_EQ(finish(pid), 130);
    ::close(script[1]);
}

}  // namespace

TEST_F(Interrupt, CtrlCEndsTransientProducts)
{
    // 1100 closed classes of two states: no steady state to stop at, too many rows to
    // square, 8*10^8 products to the last time.
    writeFile(path("pairs.mdl"),
              "module pairs [2, 1100];\nfor (j; 0; 1099){\n    [0,j]->1 [1,j];\n    [1,j]->1 [0,j];\n}\n");
    writeFile(path("pairs.ecta"), "load \"pairs\" as m\nselect p[0,0] from m");
    const pid_t pid = start({"transient", "pairs.mdl", "pairs.ecta", "--from", "0,0", "--times", "4e8"});
    interrupt(pid);
    EXPECT_EQ(finish(pid), 130);
    EXPECT_EQ(testsupport::readFile(path("stdout.txt")), "");
    EXPECT_FALSE(fileExists(path("pairs.pbt")));
}
