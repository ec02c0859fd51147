// `chainwell-cli solve` as a user runs it: the built tool is started on models copied
// into a temporary directory, and its standard output, standard error and exit status
// are checked.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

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

// A mistake inside a loop is met on every pass: it is told once, with the count of its
// passes and the range of the loop's counter, and a second mistake after it, beyond the
// err file's ten records, is told too. The err file keeps the first ten.
TEST_F(SolveCli, EachSyntaxErrorOnceWithItsRepeatsAndTheLaterOnesToo)
{
    writeFile(dir + "/mm1k.mdl", "module mm1k [11];\n#define K 10\n#define lambda 0.5\n\n"
                                 "for (i; 0; K-1){\n    [i]->lambda [i+1]\n}\n\n"
                                 "for (i; 0; K-1){\n  for (j; 1; 2){\n    [i+1]->mux [i];\n  }\n}\n");
    CliRun r = cli("solve mm1k.mdl");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error solving model.\n"
                     "Error parsing file \n\n"
                     "mm1k.mdl:7:2: Ocekavan symbol ';' (expected symbol ';') (x10, i = 0..9)\n"
                     "mm1k.mdl:11:15: Neznamy identifikator (unknown identifier) (x20, i = 0..9, j = 1..2)\n");
    const std::string err = readFile(dir + "/mm1k.err");
    std::size_t records = 0;
    for (std::size_t at = 0; (at = err.find("\n7,2: ", at)) != std::string::npos; ++at)
        ++records;
    EXPECT_EQ(records, 10u) << err;
    EXPECT_EQ(err.find("11,15"), std::string::npos) << err;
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
    // Once: the solver's own line on standard error is not repeated. Then where.
    EXPECT_EQ(r.err, "Error solving model.\nThere are absorbing states\nThe first absorbing state is [1]\n");
}

// A failed solve says where the chain fails, after the collected texts: the closed
// classes with one state of each (code 18), or the first absorbing state that a
// transition leads to (code 12), in coordinates of the state space.
TEST_F(SolveCli, FailureNamesTheStatesWhereTheChainFails)
{
    const struct {
        const char* label;
        const char* model;
        int status;
        const char* line;
    } cases[] = {
        {"two closed classes",
         "module m[3,2];\n[0,0]->1 [1,0]; [1,0]->1 [0,0];\n[0,1]->1 [2,1]; [2,1]->1 [0,1];\n[1,1]->1 [0,1];\n", 18,
         "The chain has 2 closed classes; one state of each: [0,0] [0,1]\n"},
        {"state that only loops on itself",
         "module m[4];\n[3]->1 [1]; [1]->1 [3]; [2]->1 [3]; [0]->1 [0];\n[0]->0 [2];\n", 18,
         "The chain has 2 closed classes; one state of each: [0] [1]\n"},
        {"twelve classes", "module m[2,12];\nfor (i; 0; 11) { [0,i]->1 [1,i]; [1,i]->1 [0,i]; }\n", 18,
         "The chain has 12 closed classes; one state of each of the first 10: [0,0] [0,1] [0,2] [0,3] [0,4] [0,5] "
         "[0,6] [0,7] [0,8] [0,9]\n"},
        {"absorbing state in two dimensions",
         "module m[2,2];\n[0,0]->1 [1,0];\n[1,0]->1 [0,1];\n[0,1]->1 [0,0];\n[0,1]->2 [1,1];\n", 12,
         "The first absorbing state is [1,1]\n"},
        {"first absorbing state met", "module m[5];\n[0]->1 [4]; [0]->1 [1]; [1]->1 [0]; [1]->1 [2];\n", 12,
         "The first absorbing state is [4]\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        writeFile(dir + "/m.mdl", c.model);
        CliRun r = cli("solve m.mdl");
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        const char* text = c.status == 12 ? "There are absorbing states\n"
                                          : "Solver was not able to compute vector of asymptotic probabilities\n";
        EXPECT_EQ(r.err, std::string("Error solving model.\n") + text + c.line);
    }
}

// Code 18 of a chain with one closed class (none: a model without transitions) adds
// nothing.
TEST_F(SolveCli, ChainWithoutTransitionsAddsNoLine)
{
    writeFile(dir + "/m.mdl", "module m[2];\n[0] = 1;\n");
    CliRun r = cli("solve -v m.mdl");
    EXPECT_EQ(r.status, 18);
    EXPECT_EQ(r.err, "Error solving model.\nSolver was not able to compute vector of asymptotic probabilities\n");
    EXPECT_NE(r.out.find("\nClosed classes: 0\n"), std::string::npos) << r.out;
}

TEST_F(SolveCli, VerboseCountsTheClosedClasses)
{
    writeFile(dir + "/bufferexample.mdl", readFile(EXAMPLE));
    CliRun r = cli("solve -v bufferexample.mdl");
    EXPECT_EQ(r.status, 0);
    // The figures end with the time of each file written.
    EXPECT_TRUE(std::regex_search(r.out, std::regex("\nClosed classes: 1\n"
                                                    "File map: [0-9]+ ms \\(in the background\\)\n"
                                                    "File mtx: [0-9]+ ms\n"
                                                    "File val: [0-9]+ ms \\(in the background\\)\n"
                                                    "File err: [0-9]+ ms\nFile pbt: [0-9]+ ms\n$")))
        << r.out;
    writeFile(dir + "/two.mdl", "module two[4];\n[0]->1 [1]; [1]->1 [0]; [2]->1 [3]; [3]->1 [2];\n");
    r = cli("solve -v two.mdl");
    EXPECT_EQ(r.status, 18);
    EXPECT_TRUE(std::regex_search(r.out, std::regex("\nClosed classes: 2\n(File [a-z]+: [0-9]+ ms.*\n){4}$"))) << r.out;
}

// -v lists every method the solver tried, with its time and its outcome.
TEST_F(SolveCli, VerboseListsTheAttempts)
{
    writeFile(dir + "/bufferexample.mdl", readFile(EXAMPLE));
    CliRun r = cli("solve -v bufferexample.mdl");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(std::regex_search(
        r.out, std::regex("\nAttempt: dense LU, [0-9]+ ms: solved \\(backward error [-+.e0-9]+\\)\nClosed classes: 1\n"
                          "(File [a-z]+: [0-9]+ ms( \\(in the background\\))?\n)+$")))
        << r.out;
}

// Chains whose value depends on their grouping are warned about on standard error, as
// compilers write warnings, once each; the solve and its files are those of the model
// that writes out the grouping the language reads.
TEST_F(SolveCli, GroupingWarnings)
{
    writeFile(dir + "/w.mdl", "module w[10];\n#define N 9\n#define a 2\nfor (i; 0; N-a-1) {\n   [i] -> 1 [i+1];\n"
                              "   [i+1] -> N - i -\n      1 [i];\n}\n[9] -> 8/4/2 [8];\n[8] -> 1 [9];\n");
    writeFile(dir + "/p.mdl", "module p[10];\n#define N 9\n#define a 2\nfor (i; 0; N-(a-1)) {\n   [i] -> 1 [i+1];\n"
                              "   [i+1] -> N - (i - 1) [i];\n}\n[9] -> 8/(4/2) [8];\n[8] -> 1 [9];\n");
    CliRun r = cli("solve w.mdl");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(std::regex_match(r.out, std::regex("Model solved in [0-9]+ s\\.\n"))) << r.out;
    EXPECT_EQ(r.err, "w.mdl:4:12: warning: 'N-a-1' is read as N-(a-1); write (N-a)-1 if that is meant\n"
                     "w.mdl:6:13: warning: 'N - i - 1' is read as N - (i - 1); write (N - i) - 1 if that is meant\n"
                     "w.mdl:9:8: warning: '8/4/2' is read as 8/(4/2); write (8/4)/2 if that is meant\n");
    ASSERT_EQ(cli("solve p.mdl").status, 0);
    for (const char* ext : {".map", ".mtx", ".val", ".pbt"}) {
        SCOPED_TRACE(ext);
        const std::string w = readFile(dir + "/w" + ext);
        const std::string p = readFile(dir + "/p" + ext);
        EXPECT_EQ(w.substr(w.find('\n')), p.substr(p.find('\n')));
    }
}

// A failed solve lists its warnings after everything else it reports.
TEST_F(SolveCli, GroupingWarningsAfterTheFailure)
{
    writeFile(dir + "/bad.mdl", "module bad[3];\n[0] = x - 1 - 1;\n");
    CliRun r = cli("solve bad.mdl");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error solving model.\n"
                     "Error parsing file \n\n"
                     "bad.mdl:2:8: Neznamy identifikator (unknown identifier)\n"
                     "bad.mdl:2:7: warning: 'x - 1 - 1' is read as x - (1 - 1); write (x - 1) - 1 if that is meant\n");
}

// The pbt file at the default precision is byte for byte the one solves have always
// written (the golden file); --precision 17 writes every probability of an M/M/1/K queue
// (arrivals 1, services 2, K = 40) to 1e-12 of its closed form; neither has a -0 for the
// states that transient ones leave at zero.
TEST_F(SolveCli, PrecisionOfThePbtFile)
{
    writeFile(dir + "/bufferexample.mdl", readFile(EXAMPLE));
    ASSERT_EQ(cli("solve bufferexample.mdl").status, 0);
    EXPECT_EQ(readFile(dir + "/bufferexample.pbt"),
              readFile(std::string(CHAINWELL_TEST_DATA_DIR) + "/solver/bufferexample.pbt"));

    writeFile(dir + "/mm1k.mdl", "module mm1k[42];\n#define K 40\nfor (i; 0; K-1) {\n  [i] -> 1 [i+1];\n"
                                 "  [i+1] -> 2 [i];\n}\n[41] -> 1 [0];\n");
    CliRun r = cli("solve --precision 17 mm1k.mdl");
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream pbt(readFile(dir + "/mm1k.pbt"));
    std::string line;
    std::getline(pbt, line);
    EXPECT_EQ(line, "module mm1k[42];");
    const double rho = 0.5;
    for (int i = 0; i <= 40; ++i) {
        ASSERT_TRUE(std::getline(pbt, line));
        const double exact = (1 - rho) * std::pow(rho, i) / (1 - std::pow(rho, 41));
        EXPECT_NEAR(std::stod(line), exact, 1e-12 * exact) << "state " << i << ": " << line;
    }
    // State 41 only leaves: transient.
    ASSERT_TRUE(std::getline(pbt, line));
    EXPECT_EQ(line, "0");
    EXPECT_FALSE(std::getline(pbt, line));

    for (const char* args : {"solve mm1k.mdl", "solve --precision 17 mm1k.mdl", "solve --precision 1 mm1k.mdl"}) {
        SCOPED_TRACE(args);
        ASSERT_EQ(cli(args).status, 0);
        const std::string text = readFile(dir + "/mm1k.pbt");
        EXPECT_EQ(text.find("\n-"), std::string::npos) << text;
        EXPECT_EQ(text.substr(text.size() - 3), "\n0\n");
    }
}

// The built-in example's rates are 0.9 and 1: the probabilities fall by the factor of the
// rates as read, 0.899999976 in single precision and 0.9 with --double, while the other
// generated files stay as they are. --from takes --double too: the ruin probability of a
// walk up at 0.9 and down at 1.1 from the middle of 0..2 is 1.1 / 2.
TEST_F(SolveCli, DoubleKeepsTheRatesAsWritten)
{
    writeFile(dir + "/bufferexample.mdl", readFile(EXAMPLE));
    const auto ratios = [this](const char* args) {
        EXPECT_EQ(cli(args).status, 0) << args;
        std::istringstream pbt(readFile(dir + "/bufferexample.pbt"));
        std::string line;
        std::getline(pbt, line);
        std::vector<double> p;
        while (std::getline(pbt, line))
            p.push_back(std::stod(line));
        std::vector<double> ratio;
        for (size_t i = 0; i + 1 < p.size() && i < 50; ++i)
            ratio.push_back(p[i + 1] / p[i]);
        return ratio;
    };
    for (double r : ratios("solve --precision 17 bufferexample.mdl"))
        EXPECT_NEAR(r, double(0.9f), 1e-13);
    std::string files;
    for (const char* ext : {".map", ".mtx", ".val", ".err"})
        files += readFile(dir + "/bufferexample" + ext);
    for (double r : ratios("solve --double --precision 17 bufferexample.mdl"))
        EXPECT_NEAR(r, 0.9, 1e-13);
    std::string doubleFiles;
    for (const char* ext : {".map", ".mtx", ".val", ".err"})
        doubleFiles += readFile(dir + "/bufferexample" + ext);
    EXPECT_EQ(doubleFiles, files);

    writeFile(dir + "/ruin.mdl", "module ruin[3];\n[1] -> 0.9 [2];\n[1] -> 1.1 [0];\n");
    for (const char* option : {"", "--double "}) {
        SCOPED_TRACE(option);
        CliRun r = cli(std::string("solve --from 1 --precision 17 ") + option + "ruin.mdl");
        ASSERT_EQ(r.status, 0) << r.err;
        std::istringstream pbt(readFile(dir + "/ruin.pbt"));
        std::string header, ruined;
        std::getline(pbt, header);
        std::getline(pbt, ruined);  // row 1: state 1; the absorbing ends follow
        std::getline(pbt, ruined);
        const double exact = *option ? 1.1 / 2.0 : double(1.1f) / (double(1.1f) + double(0.9f));
        EXPECT_NEAR(std::stod(ruined), exact, 1e-15) << readFile(dir + "/ruin.pbt");
    }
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

// Every usage error exits 2 and names what is wrong after the tool's name; help and the
// version exit 0.
TEST_F(SolveCli, UsageErrorsExitTwo)
{
    struct Case {
        const char* args;
        int status;
        const char* firstLine;
    };
    const Case cases[] = {
        {"", 2, "chainwell-cli: A subcommand is required"},
        {"bogus", 2, "chainwell-cli: unknown command 'bogus'"},
        {"solve a b", 2, "chainwell-cli: The following argument was not expected: b"},
        {"solve", 2, "chainwell-cli: MODEL is required"},
        {"query --csv --gnuplot", 2, "chainwell-cli: --csv excludes --gnuplot"},
        {"solve --frobnicate x.mdl", 2, "chainwell-cli: The following argument was not expected: --frobnicate"},
        {"solve --precision 0 x.mdl", 2, "chainwell-cli: --precision: Value 0 not in range 1 to 17"},
        {"solve --precision 18 x.mdl", 2, "chainwell-cli: --precision: Value 18 not in range 1 to 17"},
        {"solve --precision abc x.mdl", 2, "chainwell-cli: --precision: Value abc not in range 1 to 17"},
        {"solve x.mdl --precision", 2, "chainwell-cli: --precision: 1 required INT:INT in [1 - 17] missing"},
        {"query --precision 0", 2, "chainwell-cli: --precision: Value 0 not in range 1 to 17"},
        {"query --precision 2.5", 2, "chainwell-cli: --precision: Value 2.5 not in range 1 to 17"},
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

namespace {

// --from: the long run of gambler's ruin on 0..2 (one step from either end: ruin 3/4 at
// rates 1 up and 3 down); the wrong start states are usage errors that write no pbt, and
// a plain solve of the same model stays code 12.
TEST_F(SolveCli, FromAStartStateWritesTheLongRunOfAnAbsorbingChain)
{
    writeFile(dir + "/ruin.mdl", "module ruin [3];\n[1]->1 [2];\n[1]->3 [0];\n");
    CliRun r = cli("solve --from 1 --precision 17 ruin.mdl");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::regex_match(r.out, std::regex("Model solved from \\[1\\] in [0-9]+ s\\.\n"))) << r.out;
    EXPECT_EQ(readFile(dir + "/ruin.map"), "module ruin[3];\n2\n1\n3\n");
    EXPECT_EQ(readFile(dir + "/ruin.pbt"), "module ruin[3];\n0\n0.75\n0.25\n");

    r = cli("solve -v --from 1 ruin.mdl");
    EXPECT_NE(r.out.find("Closed classes: 2\nTransient rows: 1\nMean time to a closed class: 0.25\n"),
              std::string::npos)
        << r.out;

    struct Case {
        const char* from;
        const char* message;
    };
    for (const Case& c : {Case{"3", "--from 3: The start state 3 lies outside the model's states [3]"},
                          Case{"x", "--from x: Not a state's coordinates (integers separated by commas): \"x\""}}) {
        std::filesystem::remove(dir + "/ruin.pbt");
        r = cli(std::string("solve --from ") + c.from + " ruin.mdl");
        EXPECT_EQ(r.status, 2) << c.from;
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), std::string("chainwell-cli: ") + c.message) << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir + "/ruin.pbt")) << c.from;
    }

    r = cli("solve ruin.mdl");
    EXPECT_EQ(r.status, 12);
    EXPECT_EQ(readFile(dir + "/ruin.map"), "module ruin[3];\n0\n1\n0\n");
}

}  // namespace
