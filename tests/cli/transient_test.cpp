// `chainwell-cli transient` as a user runs it: the built tool in a scratch directory
// holding a two-state model. Checked: the table with the time in front (its values to the
// digits printed, against the closed form), -v's figures, the plot, and the usage errors
// (exit 2, the offending word named, nothing written beside the model), and an absorbing
// state read as the probability of absorption.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "support/CliRun.h"
#include "support/Files.h"
#include "support/ScratchDir.h"

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

using testsupport::CliRun;

class TransientCli : public testsupport::ScratchDirTest {
protected:
    void SetUp() override
    {
        writeFile(path("two.mdl"), "module two [2];\n#define lambda 0.9\n#define mu 2.3\n"
                                   "[0]->lambda [1];\n[1]->mu [0];\n");
        writeFile(path("two.ecta"), "load \"two\" as m\nselect p[1] as busy from m");
        fs::create_directory(path("out"));
        fs::create_directory(path("tmp"));
    }
    CliRun cli(const std::string& args) { return testsupport::runCli(dir, args); }
};

TEST_F(TransientCli, CsvTableFollowsTheClosedForm)
{
    const CliRun r = cli("transient two.mdl two.ecta --from 0 --times 0:2:0.5 --csv --precision 12");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::istringstream lines(r.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "\"t\",\"busy\"");
    const double lambda = double(0.9f), mu = double(2.3f);
    for (double t : {0.0, 0.5, 1.0, 1.5, 2.0}) {
        ASSERT_TRUE(std::getline(lines, line));
        const std::size_t comma = line.find(',');
        EXPECT_EQ(std::stod(line.substr(0, comma)), t);
        const double busy = lambda / (lambda + mu) * (1 - std::exp(-(lambda + mu) * t));
        EXPECT_NEAR(std::stod(line.substr(comma + 1)), busy, 1e-11) << line;
    }
    EXPECT_FALSE(std::getline(lines, line));
    EXPECT_FALSE(fs::exists(path("two.pbt")));
    EXPECT_TRUE(fs::is_empty(path("tmp")));
}

TEST_F(TransientCli, AbsorbingStateReadsTheProbabilityOfAbsorption)
{
    // [1] -> [2] -> [0] at rates a and b: [0] absorbs and takes the last row; P(absorbed by
    // t) = 1 - (b e^{-a t} - a e^{-b t}) / (b - a).
    writeFile(path("drop.mdl"), "module drop [3];\n[1]->1.5 [2];\n[2]->0.5 [0];\n");
    writeFile(path("drop.ecta"), "load \"drop\" as m\nselect p[0] as gone from m");
    const CliRun r = cli("transient drop.mdl drop.ecta --from 1 --times 0,1,4 --csv --precision 12");
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "\"t\",\"gone\"");
    const double a = 1.5, b = 0.5;
    for (double t : {0.0, 1.0, 4.0}) {
        ASSERT_TRUE(std::getline(lines, line));
        const double gone = 1 - (b * std::exp(-a * t) - a * std::exp(-b * t)) / (b - a);
        EXPECT_NEAR(std::stod(line.substr(line.find(',') + 1)), gone, 1e-11) << line;
    }
    EXPECT_FALSE(fs::exists(path("drop.map")));
}

TEST_F(TransientCli, AbsorbPrintsTheQueryOnTheTimesBeforeAbsorptionAndTheMeanTime)
{
    // From 1 of [1] -> [2] -> [0] at rates 1.5 and 0.5: 1/1.5 in [1], 2 in [2], [0] entered.
    writeFile(path("drop.mdl"), "module drop [3];\n[1]->1.5 [2];\n[2]->0.5 [0];\n");
    writeFile(path("drop.ecta"), "load \"drop\" as m\nselect p[0] as entered, p[1] as y1, p[2] as y2 from m");
    CliRun r = cli("absorb drop.mdl drop.ecta --from 1 -v --csv --precision 12");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\"entered\",\"y1\",\"y2\"\n1,0.666666666667,2\n");
    EXPECT_EQ(r.err, "Mean time to absorption: 2.66666666666667 (1 closed class, 2 transient rows)\n");
    // From a state of the closed class there is nothing to absorb, and the user is told so.
    r = cli("absorb drop.mdl drop.ecta --from ' 0 ' -v --csv");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\"entered\",\"y1\",\"y2\"\n1,0,0\n");
    EXPECT_EQ(r.err, "Mean time to absorption: 0 (1 closed class, 2 transient rows)\nNothing to absorb: the start "
                     "state lies in a closed class, which is entered at once (each of its states reads 1)\n");
    r = cli("absorb drop.mdl drop.ecta --from 9");
    EXPECT_EQ(r.status, 2);
    EXPECT_FALSE(fs::exists(path("drop.pbt")));
}

TEST_F(TransientCli, VerbosePrintsTheFiguresAndPlotIsWritten)
{
    const CliRun r = cli("transient two.mdl two.ecta --from 1 --times 0.5,1 -v --bound 1e-12 --plot out/busy.png");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Bound 1e-12 (total error of each p(t) over all states); q = 2.346;"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("matrix-vector products"), std::string::npos) << r.err;
    EXPECT_GT(fs::file_size(path("out/busy.png")), 100u);
}

TEST_F(TransientCli, UsageErrorsNameTheWordAndWriteNothing)
{
    const struct {
        const char* args;
        const char* says;
    } cases[] = {
        {"transient two.mdl two.ecta --times 1", "--from is required"},
        {"transient two.mdl two.ecta --from 0", "--times is required"},
        {"transient two.mdl two.ecta --from 0 --times 1,-1", "--times 1,-1: the time -1 is negative"},
        {"transient two.mdl two.ecta --from 0 --times 0:1", "expected FROM:TO:STEP or T1,T2,..."},
        {"transient two.mdl two.ecta --from x --times 1", "--from x: Not a state's coordinates"},
        {"transient two.mdl two.ecta --from 2 --times 1", "The start state 2 lies outside the model's states [2]"},
        {"transient two.mdl two.ecta --from 0,0 --times 1",
         "The start state 0,0 has 2 coordinates; the model has 1 dimension [2]"},
        {"transient two.mdl two.ecta --from ' 0, ' --times 1", "--from  0, : Not a state's coordinates"},
        {"transient two.mdl two.ecta --from 0 --times 1 -D nu=2", "No #define nu in the model"},
        {"transient two.mdl two.ecta --from 0 --times 1 --bound 2", "--bound"},
    };
    for (const auto& c : cases) {
        const CliRun r = cli(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\n" << r.err;
        EXPECT_EQ(r.out, "") << c.args;
    }
    for (const char* ext : {".map", ".mtx", ".val", ".err", ".pbt"})
        EXPECT_FALSE(fs::exists(path(std::string("two") + ext))) << ext;
}

// A time far beyond the chain's mixing, up to the largest double, is answered from the
// steady state in a moment, by squaring (a small chain) or by products that stop at the
// steady state (a chain too large for squaring); a chain with two closed classes has no
// steady state to answer from, and a step whose window could not be made is refused.
TEST_F(TransientCli, TimesFarBeyondMixingAreAnsweredOrRefusedAtOnce)
{
    // A queue of K places, arrivals 0.5 and services 1: L = 0.994626 for K = 10 and 1 to
    // six digits for K = 3000 (the tail beyond a few dozen is nil).
    const auto queue = [this](const std::string& name, int k) {
        writeFile(path(name + ".mdl"), "module " + name + " [" + std::to_string(k + 1) + "];\n#define K " +
                                           std::to_string(k) + "\nfor (i; 0; K-1){\n    [i]->0.5 [i+1];\n    " +
                                           "[i+1]->1 [i];\n}\n");
        writeFile(path(name + ".ecta"), "load \"" + name + "\" as q\nselect sum(i*p[i]) as L from q for i := 0 to " +
                                            std::to_string(k) + " group 1");
    };
    queue("small", 10);
    queue("large", 3000);
    // A walk between two absorbing ends, too long for squaring.
    writeFile(path("walk.mdl"), "module walk [2100];\nfor (i; 1; 2098){\n    [i]->1 [i+1];\n    [i]->1 [i-1];\n}\n");
    writeFile(path("walk.ecta"), "load \"walk\" as m\nselect p[0] as lost from m");
    const struct {
        const char* args;
        int status;
        const char* out;
        const char* err;
    } cases[] = {
        {"transient small.mdl small.ecta --from 0 --times 1e308", 0, "      t         L \n 1e+308  0.994626 \n", ""},
        {"transient small.mdl small.ecta --from 0 --times 1e307,1e308", 0,
         "      t         L \n 1e+307  0.994626 \n 1e+308  0.994626 \n", ""},
        {"transient large.mdl large.ecta --from 0 --times 1e308", 0, "      t  L \n 1e+308  1 \n", ""},
        {"transient walk.mdl walk.ecta --from 1050 --times 1e308", 2, "",
         "chainwell-cli: The time 1e+308 is out of reach: more than 1.79769313486232e+308 products of uniformization, and the chain "
         "does not come within the bound of a steady state in the first 1000000000; ask for shorter times\n"
         "Run with --help for more information.\n"},
    };
    for (const auto& c : cases) {
        const CliRun r = cli(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_EQ(r.out, c.out) << c.args;
        EXPECT_EQ(r.err, c.err) << c.args;
    }
}

}  // namespace
