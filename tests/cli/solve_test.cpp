// `chainwell-cli solve` as a user runs it: the built tool is started on models copied
// into a temporary directory, and its standard output, standard error and exit status
// are checked.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "support/Files.h"
#include "support/ScratchDir.h"

namespace {

using testsupport::readFile;
using testsupport::writeFile;

struct CliRun {
    int status;
    std::string out;
    std::string err;
};

class SolveCli : public testsupport::ScratchDirTest {
protected:
    CliRun cli(const std::string& args)
    {
        std::string cmd = "cd '" + dir + "' && '" CHAINWELL_CLI "' " + args + " >stdout.txt 2>stderr.txt </dev/null";
        int w = std::system(cmd.c_str());
        CliRun r;
        r.status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
        r.out = readFile(dir + "/stdout.txt");
        r.err = readFile(dir + "/stderr.txt");
        return r;
    }
};

const std::string EXAMPLE = std::string(CHAINWELL_SOURCE_DIR) + "/examples/bufferexample.mdl";

TEST_F(SolveCli, ExampleSolves)
{
    writeFile(dir + "/bufferexample.mdl", readFile(EXAMPLE));
    CliRun r = cli("solve bufferexample.mdl");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(std::regex_match(r.out, std::regex("Model solved in [0-9]+ s\\.\n"))) << r.out;
    EXPECT_EQ(r.err, "");
    for (const char* ext : {".map", ".mtx", ".val", ".err", ".pbt"})
        EXPECT_FALSE(readFile(dir + "/bufferexample" + ext).empty()) << ext;
}

TEST_F(SolveCli, VerbosePrintsTheFigures)
{
    writeFile(dir + "/bufferexample.mdl", readFile(EXAMPLE));
    CliRun r = cli("solve -v bufferexample.mdl");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(std::regex_search(r.out, std::regex("^Model solved in [0-9]+ s\\.\n"
                                                    "States: 200\nRows \\(R\\): 200\nTransitions: 398\n"
                                                    "Translate: [0-9]+ ms\nWrite files: [0-9]+ ms\n"
                                                    "Solve: [0-9]+ ms\n")))
        << r.out;
}

TEST_F(SolveCli, SyntaxErrorsGoToTheErrFileAndTheCollectedTexts)
{
    writeFile(dir + "/bad.mdl", "module bad[3];\n[0] = x;\n[5] = 1;\n");
    CliRun r = cli("solve bad.mdl");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // The collected text once, then each syntax error where it is, as compilers write
    // them: the unknown name, then the coordinate out of range and the three errors its
    // recovery raises on the same line.
    EXPECT_EQ(r.err, "Error solving model.\n"
                     "Error parsing file \n\n"
                     "bad.mdl:2:8: Neznamy identifikator (unknown identifier)\n"
                     "bad.mdl:3:4: Vyraz mimo ocekavany rozsah (expression out of the expected range)\n"
                     "bad.mdl:3:4: Ocekavan symbol '->' nebo '=' (expected symbol '->' or '=')\n"
                     "bad.mdl:3:4: Ocekavan symbol ';' (expected symbol ';')\n"
                     "bad.mdl:3:4: Neocekavany symbol (unexpected symbol)\n");
    std::string err = readFile(dir + "/bad.err");
    EXPECT_NE(err.find("\n2,8: Neznamy identifikator\n"), std::string::npos) << err;
}

TEST_F(SolveCli, MissingModelIsCodeTwo)
{
    CliRun r = cli("solve none.mdl");
    EXPECT_EQ(r.status, 2);
    // The translator stores the text twice (reading and listing the source); it is
    // printed once.
    EXPECT_EQ(r.err, "Error solving model.\nCannot open file  \"none.mdl\"\n\n");
}

TEST_F(SolveCli, SolverFailureExitsWithItsCode)
{
    writeFile(dir + "/abs.mdl", "module abs[2];\n[0]->1 [1];\n");
    CliRun r = cli("solve abs.mdl");
    EXPECT_EQ(r.status, 12);
    // Once: the solver's own line on standard error is not repeated.
    EXPECT_EQ(r.err, "Error solving model.\nThere are absorbing states\n");
}

// Standard output that cannot be written (a full device): every command says so on
// standard error and does not exit 0; a command that failed keeps its own status.
TEST_F(SolveCli, UnwritableStandardOutputIsExitOne)
{
    if (!testsupport::fileExists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    writeFile(dir + "/bufferexample.mdl", readFile(EXAMPLE));
    writeFile(dir + "/abs.mdl", "module abs[2];\n[0]->1 [1];\n");
    writeFile(dir + "/q.ecta", "select 1 from dual");
    const struct {
        const char* args;
        int status;
    } cases[] = {
        {"solve bufferexample.mdl", 1},
        {"solve -v bufferexample.mdl", 1},
        {"selftest", 1},
        {"query q.ecta", 1},
        {"--version", 1},
        {"solve -v abs.mdl", 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string cmd =
            "cd '" + dir + "' && '" CHAINWELL_CLI "' " + c.args + " >/dev/full 2>stderr.txt </dev/null";
        const int w = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(w));
        EXPECT_EQ(WEXITSTATUS(w), c.status);
        const std::string err = readFile(dir + "/stderr.txt");
        const std::string tail = "Error writing standard output.\n";
        ASSERT_GE(err.size(), tail.size()) << err;
        EXPECT_EQ(err.substr(err.size() - tail.size()), tail);
    }
}

TEST_F(SolveCli, Version)
{
    CliRun r = cli("--version");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("0.1.0"), std::string::npos);
}

}  // namespace

// Every usage error exits 2 and names what is wrong; help and the version exit 0.
TEST_F(SolveCli, UsageErrorsExitTwo)
{
    struct Case {
        const char* args;
        int status;
        const char* firstLine;
    };
    const Case cases[] = {
        {"", 2, "A subcommand is required"},
        {"bogus", 2, "chainwell-cli: unknown command 'bogus'"},
        {"solve a b", 2, "The following argument was not expected: b"},
        {"solve", 2, "MODEL is required"},
        {"query --csv --gnuplot", 2, "--csv excludes --gnuplot"},
        {"solve --frobnicate x.mdl", 2, "The following argument was not expected: --frobnicate"},
        {"--help", 0, ""},
        {"--version", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        CliRun r = cli(c.args);
        EXPECT_EQ(c.status, r.status);
        EXPECT_EQ(c.firstLine, r.err.substr(0, r.err.find('\n')));
    }
}
