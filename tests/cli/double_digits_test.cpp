// --double keeps the digits it computes: the pbt files of a solve and of a sweep's points
// are written with 17 significant digits unless --precision says otherwise, so that a
// query reads back the doubles that were solved for. The chain is two states at rates 1
// and 2 (p[0] = 2/3); the query magnifies what lies beyond the sixth digit.
#include <gtest/gtest.h>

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

class DoubleDigits : public testsupport::ScratchDirTest {
protected:
    void SetUp() override
    {
        writeFile(path("two.mdl"), "module two [2];\n#define up 1\n[0]->up [1];\n[1]->2 [0];\n");
        // 2/3 * 1e6 - 666666: 0.666667 from the exact probability, 0 from six digits.
        writeFile(path("two.ecta"), "load \"two\" as m\nselect p[0] * 1000000 - 666666 as beyond from m");
        fs::create_directory(path("out"));
        fs::create_directory(path("tmp"));
    }
    CliRun cli(const std::string& args) { return testsupport::runCli(dir, args); }
};

TEST_F(DoubleDigits, SolveWritesTheExactProbabilities)
{
    const struct {
        const char* options;
        std::size_t digits;  // of the first probability, "0." left out
        double error;        // its distance from 2/3 at most
    } cases[] = {
        {"--double", 17, 2e-16},
        {"--double --precision 6", 6, 5e-7},
        {"", 6, 5e-7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const CliRun solved = cli(std::string("solve ") + c.options + " two.mdl");
        ASSERT_EQ(solved.status, 0) << solved.err;
        std::istringstream pbt(readFile(path("two.pbt")));
        std::string header, first;
        std::getline(pbt, header);
        std::getline(pbt, first);
        EXPECT_EQ(first.size(), c.digits + 2) << first;
        EXPECT_NEAR(std::stod(first), 2.0 / 3.0, c.error) << first;
    }
}

TEST_F(DoubleDigits, QueriesAfterSolveAndSweepReadThem)
{
    ASSERT_EQ(cli("solve --double two.mdl").status, 0);
    const CliRun query = cli("query two.ecta");
    EXPECT_EQ(query.out, "   beyond \n 0.666667 \n") << query.err;
    const CliRun sweep = cli("sweep two.mdl two.ecta --vary up=1:1:1 --double");
    EXPECT_EQ(sweep.out, " up    beyond \n  1  0.666667 \n") << sweep.err;
}

}  // namespace
