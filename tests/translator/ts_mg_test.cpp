// Translate and solve through ts_mg: the files each outcome leaves, the solver's codes
// passed through, and the probabilities of the bundled example.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "core/Pipeline.h"
#include "helpers.h"
#include "run/ErrorStorage.h"
#include "translator/translator.h"

namespace {

// The bundled example is copied into the temporary directory by the test that uses it, so the
// files the solver writes land beside the copy.
const std::string EXAMPLE = std::string(CHAINWELL_SOURCE_DIR) + "/examples/bufferexample.mdl";

class Solve : public TempDirTest {
protected:
    // Clears stored errors so each test reads only this run's messages, then hands the path that
    // model() gives for the text to ts_mg and returns its code.
    int run(const std::string& text)
    {
        g_errorStorage.clear();
        return ts_mg(model(text).c_str());
    }
};

TEST_F(Solve, ExampleProbabilitiesFallByTheRateRatio)
{
    std::string src = path("bufferexample.mdl");
    writeFile(src, readFile(EXAMPLE));
    g_errorStorage.clear();
    ASSERT_EQ(ts_mg(src.c_str()), 0) << g_errorStorage.get();
    EXPECT_EQ(g_errorStorage.get(), "");
    std::istringstream pbt(readFile(path("bufferexample.pbt")));
    std::string header;
    std::getline(pbt, header);
    EXPECT_EQ(header, "module bufferexample[200];");
    std::vector<double> p;
    double v;
    while (pbt >> v)
        p.push_back(v);
    ASSERT_EQ(p.size(), 200u);
    double sum = 0;
    for (double x : p)
        sum += x;
    EXPECT_NEAR(sum, 1.0, 1e-4);
    // The rates as read: 0.899999976 up, 1 down. "%g" keeps six digits.
    const double ratio = double(0.9f);
    // Only the first 40 ratios are checked, and the tolerance allows for the six digits each
    // probability is printed with.
    for (size_t r = 1; r < 40; ++r)
        EXPECT_NEAR(p[r] / p[r - 1], ratio, 2e-5) << r;
    EXPECT_NEAR(p[0], (1 - ratio) / (1 - std::pow(ratio, 200)), 1e-6);
}

TEST_F(Solve, AbsorbingStateIsCodeTwelveAfterTheFilesAreWritten)
{
    writeFile(path("m.pbt"), "old");
    // State 1 has no way out, so the run ends with code 12 even though the map, mtx and err files
    // are already written.
    ASSERT_EQ(run("module m[2];\n[0]->1 [1];\n"), 12);
    EXPECT_EQ(g_errorStorage.get(), "There are absorbing states\n");
    EXPECT_EQ(readFile(path("m.map")), "module m[2];\n1\n0\n");
    EXPECT_EQ(readFile(path("m.mtx")), "module m[1];\n1 0,1.000000\n");
    std::string err = readFile(path("m.err"));
    EXPECT_EQ(err.substr(err.size() - 9), "No errors");
    // The earlier pbt file went with the new map, mtx and val files.
    EXPECT_FALSE(fileExists(path("m.pbt")));
}

TEST_F(Solve, ChainWithoutTransitionsIsCodeEighteen)
{
    EXPECT_EQ(run("module m[2];\n[0] = 1;\n"), 18);
    EXPECT_EQ(g_errorStorage.get(), "Solver was not able to compute vector of asymptotic probabilities\n");
    EXPECT_FALSE(fileExists(path("m.pbt")));
}

TEST_F(Solve, UnwritablePbtIsCodeThirteen)
{
    // A directory at the pbt path cannot be opened as a file, which yields code 13.
    ASSERT_EQ(::mkdir(path("m.pbt").c_str(), 0755), 0);
    EXPECT_EQ(run("module m[2];\n[0]->1 [1]; [1]->2 [0];\n"), 13);
    EXPECT_EQ(g_errorStorage.get(), "Cannot open file " + path("m.pbt") + "\n");
}

TEST_F(Solve, TwoStateChain)
{
    ASSERT_EQ(run("module m[2];\n[0]->1 [1]; [1]->2 [0];\n"), 0);
    // Balance p0 * 1 = p1 * 2 with p0 + p1 = 1 gives 2/3 and 1/3, printed with six digits.
    EXPECT_EQ(readFile(path("m.pbt")), "module m[2];\n0.666667\n0.333333\n");
}

TEST_F(Solve, SmallRatesReachTheSolver)
{
    // Written as 0.000000 the rates would make the chain singular.
    ASSERT_EQ(run("module m[2];\n[0]->1e-7 [1]; [1]->2e-7 [0];\n"), 0) << g_errorStorage.get();
    // The same 1:2 ratio of rates gives the same probabilities as the chain above.
    EXPECT_EQ(readFile(path("m.pbt")), "module m[2];\n0.666667\n0.333333\n");
}

TEST_F(Solve, SyntaxErrorStopsBeforeTheSolver)
{
    // The missing ";" after "[1]" is a syntax error, so the code is 1 and no pbt file is written.
    EXPECT_EQ(run("module m[2];\n[0]->1 [1]\n"), 1);
    EXPECT_EQ(g_errorStorage.get(), "Error parsing file \n\n");
    EXPECT_FALSE(fileExists(path("m.pbt")));
}

}  // namespace
