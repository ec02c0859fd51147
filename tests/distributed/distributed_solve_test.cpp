// `chainwell-cli solve --engine petsc` as a user runs it: on one process and under
// `mpirun -np 2`, on models copied into a temporary directory. The pbt file must hold
// the sequential solve's answer (within the accuracy the solver's check guarantees), and
// a failure, wherever in the chain it is met, must end every rank with the sequential
// code and text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/CliRun.h"
#include "support/Files.h"
#include "support/ScratchDir.h"

namespace {

using testsupport::CliRun;
using testsupport::readFile;
using testsupport::writeFile;

// The engine's runs: directly (one process) or under mpirun with two ranks.
enum class Launch { Sequential, OneProcess, TwoRanks };

const char* launchName(Launch launch)
{
    return launch == Launch::Sequential ? "sequential" : launch == Launch::OneProcess ? "one process" : "two ranks";
}

class DistributedSolve : public testsupport::ScratchDirTest {
protected:
    void SetUp() override
    {
        std::filesystem::create_directory(dir + "/out");
        std::filesystem::create_directory(dir + "/tmp");
    }

    CliRun cli(Launch launch, const std::string& args)
    {
        if (launch == Launch::Sequential)
            return testsupport::runCli(dir, "solve " + args);
        if (launch == Launch::OneProcess)
            return testsupport::runCli(dir, "solve --engine petsc " + args);
        // Open MPI refuses root without these two, and two ranks on fewer cores without
        // --oversubscribe.
        return testsupport::runInDir(dir,
                                     "OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 '" CHAINWELL_MPIEXEC
                                     "' --oversubscribe -np 2 '" CHAINWELL_CLI "' solve --engine petsc " +
                                         args);
    }

    // The pbt file's header line and its values.
    static void readPbt(const std::string& text, std::string& header, std::vector<double>& values)
    {
        std::istringstream in(text);
        std::getline(in, header);
        values.clear();
        for (double v; in >> v;)
            values.push_back(v);
    }
};

// A tandem of two queues of k places with a transition of every state to itself and every
// arrival declared twice (the solver keeps neither as the model writes them).
std::string tandem(int k)
{
    std::ostringstream m;
    m << "module tandem[" << k << "," << k << "];\n#define k " << k << "\n"
      << "for (a; 0; k-2) { for (b; 0; k-1) { [a,b]->0.45 [a+1,b]; [a,b]->0.45 [a+1,b]; } }\n"
      << "for (a; 1; k-1) { for (b; 0; k-2) { [a,b]->1.0 [a-1,b+1]; } }\n"
      << "for (a; 0; k-1) { for (b; 1; k-1) { [a,b]->1.1 [a,b-1]; } }\n"
      << "for (a; 0; k-1) { for (b; 0; k-1) { [a,b]->0.5 [a,b]; } }\n";
    return m.str();
}

// The answers agree when each probability that the check holds to its relative accuracy
// (those above its floor, far above 1e-20 here) agrees to nearly all 17 digits.
TEST_F(DistributedSolve, OneAndTwoRanksGiveTheSequentialProbabilities)
{
    const struct {
        const char* label;
        std::string model;
    } cases[] = {
        {"buffer example, 200 states", readFile(std::string(CHAINWELL_SOURCE_DIR) + "/examples/bufferexample.mdl")},
        {"tandem 40x40: repeated and self transitions", tandem(40)},
        {"tandem 120x120: the sequential sparse path", tandem(120)},
        {"one state with a loop", "module one[1];\n[0]->1 [0];\n"},
        {"first state transient", "module start[3];\n[0]->1 [1];\n[1]->1 [2];\n[2]->1 [1];\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        writeFile(dir + "/m.mdl", c.model);
        const CliRun seq = cli(Launch::Sequential, "--precision 17 m.mdl");
        ASSERT_EQ(seq.status, 0) << seq.err;
        std::string header;
        std::vector<double> expected;
        readPbt(readFile(dir + "/m.pbt"), header, expected);
        for (Launch launch : {Launch::OneProcess, Launch::TwoRanks}) {
            SCOPED_TRACE(launchName(launch));
            std::remove((dir + "/m.pbt").c_str());
            const CliRun r = cli(launch, "--precision 17 m.mdl");
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out.rfind("Model solved in ", 0), 0u) << r.out;
            std::string gotHeader;
            std::vector<double> got;
            readPbt(readFile(dir + "/m.pbt"), gotHeader, got);
            EXPECT_EQ(gotHeader, header);
            ASSERT_EQ(got.size(), expected.size());
            for (size_t i = 0; i < got.size(); ++i) {
                if (std::fabs(expected[i]) > 1e-20) {
                    ASSERT_NEAR(got[i], expected[i], 1e-9 * std::fabs(expected[i])) << "row " << i + 1;
                }
            }
        }
    }
}

// The pbt file's text is the sequential writer's, byte for byte: "%g" or "%.Ng", and
// every rank's lines in row order after the header.
TEST_F(DistributedSolve, PbtTextIsTheSequentialWritersOnEveryLaunch)
{
    writeFile(dir + "/two.mdl", "module two [2];\n[0]->1 [1];\n[1]->2 [0];\n");
    for (Launch launch : {Launch::Sequential, Launch::OneProcess, Launch::TwoRanks}) {
        SCOPED_TRACE(launchName(launch));
        ASSERT_EQ(cli(launch, "two.mdl").status, 0);
        EXPECT_EQ(readFile(dir + "/two.pbt"), "module two[2];\n0.666667\n0.333333\n");
        ASSERT_EQ(cli(launch, "--precision 3 two.mdl").status, 0);
        EXPECT_EQ(readFile(dir + "/two.pbt"), "module two[2];\n0.667\n0.333\n");
    }
}

// A model that fails ends every rank with the sequential code, rank 0 prints the
// sequential text, and no pbt file is written. The absorbing state of the long chain is
// met in the last rows of the mtx file, which the second rank alone reads.
TEST_F(DistributedSolve, FailuresEndEveryRankWithTheSequentialCodeAndText)
{
    std::string longAbsorbing =
        "module longabs[400];\nfor (i; 0; 397) { [i]->1 [i+1]; [i+1]->1 [i]; }\n[398]->1 [399];\n";
    const struct {
        const char* label;
        std::string model;
        int status;
        const char* text;
    } cases[] = {
        {"absorbing state at the end of the chain", longAbsorbing, 12, "There are absorbing states\n"},
        {"absorbing state at the start", "module abs[3];\n[0]->1 [2];\n[1]->1 [0];\n[0]->1 [1];\n", 12,
         "There are absorbing states\n"},
        {"two closed classes", "module m[3,2];\n[0,0]->1 [1,0]; [1,0]->1 [0,0];\n[0,1]->1 [2,1]; [2,1]->1 [0,1];\n", 18,
         "Solver was not able to compute vector of asymptotic probabilities\n"},
        {"no transitions", "module m[2];\n[0] = 1;\n", 18,
         "Solver was not able to compute vector of asymptotic probabilities\n"},
        {"syntax error", "module m[2];\n[0] -> ;\n", 1, "Error parsing file \n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        writeFile(dir + "/m.mdl", c.model);
        for (Launch launch : {Launch::Sequential, Launch::OneProcess, Launch::TwoRanks}) {
            SCOPED_TRACE(launchName(launch));
            const CliRun r = cli(launch, "m.mdl");
            EXPECT_EQ(r.status, c.status);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err.rfind(std::string("Error solving model.\n") + c.text, 0), 0u) << r.err;
            EXPECT_FALSE(testsupport::fileExists(dir + "/m.pbt"));
        }
    }
}

// What `solve -v` prints whatever the engine: the outcome line, the sizes and the closed
// classes (the method, its figures and the times are the engine's own; seconds masked).
std::string engineFreeLines(const std::string& out)
{
    static const char* const kept[] = {"Model solved in ",
                                       "States: ", "Rows (R): ", "Transitions: ", "Closed classes: "};
    std::istringstream in(out);
    std::string lines;
    for (std::string line; std::getline(in, line);)
        for (const char* start : kept)
            if (line.rfind(start, 0) == 0)
                lines += (line.rfind("Model solved in ", 0) == 0 ? "Model solved in N s." : line) + "\n";
    return lines;
}

// The output with every "N ms" masked.
std::string withoutTimes(const std::string& out)
{
    // "Solve: 12 ms", "File map: 3 ms (in the background)": every time becomes N.
    static const std::regex time(": [0-9]+ ms");
    std::istringstream in(out);
    std::string text;
    for (std::string line; std::getline(in, line);)
        text += std::regex_replace(line, time, ": N ms") + "\n";
    return text;
}

// Standard error without the notice that mpirun adds when a rank exits with a code (from
// its first line of dashes on).
std::string withoutLauncherNotice(const std::string& err)
{
    const size_t notice = err.find("\n-----");
    return notice == std::string::npos ? err : err.substr(0, notice + 1);
}

// The sequential solver finds the closed classes before it solves: it fixes the lowest
// state of the only one, sets the transient states to 0, and ends a chain with several
// (or with an absorbing state) with lines that name the states. One and two ranks must do
// the same, byte for byte: the pbt file, what -v prints of the chain, and for a failure
// the whole of both outputs. The transient states of the long chain are the last rows of
// the mtx file, which the second rank alone reads.
TEST_F(DistributedSolve, ClosedClassesAndTransientStatesAsInTheSequentialSolve)
{
    const std::string transientTail = "module tail[400];\nfor (i; 0; 198) { [i]->1 [i+1]; [i+1]->1 [i]; }\n"
                                      "for (i; 200; 398) { [i]->1 [i+1]; }\n[399]->1 [0];\n";
    const std::string absorbingTail =
        "module longabs[400];\nfor (i; 0; 397) { [i]->1 [i+1]; [i+1]->1 [i]; }\n[398]->1 [399];\n";
    const struct {
        const char* label;
        std::string model;
        int status;
    } cases[] = {
        {"first two states transient (the lowest reached one too)",
         "module m[4];\n[0]->1 [1];\n[1]->1 [2];\n[2]->1 [3];\n[3]->2 [2];\n", 0},
        {"a transient state between two recurrent ones", "module m[3];\n[0]->1 [2];\n[2]->1 [0];\n[1]->1 [0];\n", 0},
        {"transient states in the last rows", transientTail, 0},
        {"transient states in two dimensions",
         "module g[3,2];\nfor (a; 0; 2) { [a,1]->0.5 [a,0]; }\n[0,0]->1 [1,0]; [1,0]->1 [2,0]; [2,0]->3 [0,0];\n", 0},
        {"two closed classes", "module m[3,2];\n[0,0]->1 [1,0]; [1,0]->1 [0,0];\n[0,1]->1 [2,1]; [2,1]->1 [0,1];\n",
         18},
        {"three closed classes behind a transient start",
         "module m[5];\n[0]->1 [1]; [0]->1 [2]; [0]->1 [3];\n[1]->1 [1];\n[2]->1 [4]; [4]->1 [2];\n[3]->1 [3];\n", 18},
        {"absorbing state at the start", "module abs[3];\n[0]->1 [2];\n[1]->1 [0];\n[0]->1 [1];\n", 12},
        {"absorbing state at the end of a long chain", absorbingTail, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        writeFile(dir + "/m.mdl", c.model);
        const CliRun seq = cli(Launch::Sequential, "-v m.mdl");
        ASSERT_EQ(seq.status, c.status) << seq.err;
        const bool solved = testsupport::fileExists(dir + "/m.pbt");
        ASSERT_EQ(solved, c.status == 0);
        const std::string pbt = solved ? readFile(dir + "/m.pbt") : "";
        for (Launch launch : {Launch::OneProcess, Launch::TwoRanks}) {
            SCOPED_TRACE(launchName(launch));
            std::remove((dir + "/m.pbt").c_str());
            const CliRun r = cli(launch, "-v m.mdl");
            EXPECT_EQ(r.status, c.status) << r.err;
            EXPECT_EQ(engineFreeLines(r.out), engineFreeLines(seq.out));
            const bool written = testsupport::fileExists(dir + "/m.pbt");
            EXPECT_EQ(written ? readFile(dir + "/m.pbt") : "(no pbt file)", solved ? pbt : "(no pbt file)");
            if (!solved) {
                EXPECT_EQ(withoutTimes(r.out), withoutTimes(seq.out));
                EXPECT_EQ(withoutLauncherNotice(r.err), seq.err);
            }
        }
    }
}

// A pbt file that cannot be written is code 13 with its path, as in the sequential solve.
TEST_F(DistributedSolve, UnwritablePbtIsCode13)
{
    writeFile(dir + "/two.mdl", "module two[2];\n[0]->1 [1];\n[1]->2 [0];\n");
    ASSERT_EQ(std::system(("mkdir '" + dir + "/two.pbt'").c_str()), 0);
    for (Launch launch : {Launch::Sequential, Launch::TwoRanks}) {
        SCOPED_TRACE(launchName(launch));
        const CliRun r = cli(launch, "two.mdl");
        EXPECT_EQ(r.status, 13);
        EXPECT_EQ(r.err.rfind("Error solving model.\nCannot open file two.pbt\n", 0), 0u) << r.err;
    }
}

TEST_F(DistributedSolve, EngineOptionsThatDoNotFitAreUsageErrors)
{
    writeFile(dir + "/two.mdl", "module two[2];\n[0]->1 [1];\n[1]->2 [0];\n");
    for (const char* args :
         {"--engine cluster two.mdl", "--engine petsc --from 0 two.mdl", "--engine petsc --double two.mdl"}) {
        SCOPED_TRACE(args);
        EXPECT_EQ(cli(Launch::Sequential, args).status, 2);
    }
}

}  // namespace
