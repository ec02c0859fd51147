// The runs that compute a model themselves (sweep, transient, absorb) answer from their
// own computation, whatever solved files of the same name lie elsewhere. The layout is a
// user's: models in models/, queries in queries/, and beside the query an older solved
// copy of the model with other rates. Each command is run from the scratch directory and
// its printed values are checked against the closed form of the model it was given.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/CliRun.h"
#include "support/Files.h"
#include "support/ScratchDir.h"

namespace fs = std::filesystem;
using testsupport::writeFile;

namespace {

using testsupport::CliRun;

// M/M/1/K with K = 10; the stale copy serves at mu = 5.
std::string mm1k(const char* mu)
{
    return std::string("module mm1k [11];\n#define K 10\n#define lambda 0.5\n#define mu ") + mu +
           "\nfor (i; 0; K-1){\n    [i]->lambda [i+1];\n}\nfor (i; 0; K-1){\n    [i+1]->mu [i];\n}\n";
}

// Gambler's ruin on 0..4 from 2, up with 0.4 and down with 0.6; the stale copy goes up
// with 0.1. "won": the probability of being absorbed in 4.
std::string ruin(const char* up)
{
    return std::string("module ruin [5];\n#define up ") + up +
           "\n#define down 0.6\nfor (i; 1; 3){\n    [i]->up [i+1];\n    [i]->down [i-1];\n}\n";
}

struct StaleCase {
    const char* name;
    std::string (*model)(const char*);
    const char* right;  // the rate of the model the command is given
    const char* stale;  // the rate of the solved copy beside the query
    const char* query;
    const char* solveStale;  // the options that solve the stale copy
    const char* command;
    const char* out;  // what the command prints
};

std::ostream& operator<<(std::ostream& os, const StaleCase& c)
{
    return os << c.name;
}

const char* const kMm1kQuery = "load \"mm1k\" as q\nselect sum(i*p[i]) as L from q for i := 0 to 10 group 1";
const char* const kRuinQuery = "load \"ruin\" as m\nselect p[4] as won from m";

// L of M/M/1/10 at lambda 0.5 and 1 with mu 1: 0.994626 and 5 (rho = 1: K/2); at t far
// beyond mixing the transient L is the steady one; won from 2 = (1 - 1.5^2) / (1 - 1.5^4).
const StaleCase kCases[] = {
    {"Sweep", mm1k, "1", "5", kMm1kQuery, "", "sweep models/mm1k.mdl queries/q.ecta --vary lambda=0.5:1:0.5 --csv",
     "\"lambda\",\"L\"\n0.5,0.994626\n1,5\n"},
    {"Transient", mm1k, "1", "5", kMm1kQuery, "",
     "transient models/mm1k.mdl queries/q.ecta --from 0 --times 1000 --csv", "\"t\",\"L\"\n1000,0.994626\n"},
    {"Absorb", ruin, "0.4", "0.1", kRuinQuery, "--from 2 ", "absorb models/ruin.mdl queries/q.ecta --from 2 --csv",
     "\"won\"\n0.307692\n"},
};

class StaleCopyBesideTheQuery : public testsupport::ScratchDirTest, public ::testing::WithParamInterface<StaleCase> {
protected:
    void SetUp() override
    {
        for (const char* folder : {"models", "queries", "out", "tmp"})
            fs::create_directory(path(folder));
    }
};

TEST_P(StaleCopyBesideTheQuery, IsNotRead)
{
    const StaleCase& c = GetParam();
    const std::string stem = c.model == mm1k ? "mm1k" : "ruin";
    writeFile(path("models/" + stem + ".mdl"), c.model(c.right));
    writeFile(path("queries/" + stem + ".mdl"), c.model(c.stale));
    writeFile(path("queries/q.ecta"), c.query);
    ASSERT_EQ(testsupport::runCli(dir, std::string("solve ") + c.solveStale + "queries/" + stem + ".mdl").status, 0);

    const CliRun r = testsupport::runCli(dir, c.command);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_FALSE(fs::exists(path("models/" + stem + ".pbt")));
}

INSTANTIATE_TEST_SUITE_P(Commands, StaleCopyBesideTheQuery, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StaleCase>& info) { return std::string(info.param.name); });

}  // namespace
