// `chainwell-cli solve -D` and `chainwell-cli sweep` as a user runs them: the built tool in a
// scratch directory holding an M/M/1/K model. Checked: the generated files of a solve with
// -D are byte for byte those of the model with the value written in it; the rows of a
// sweep agree with the closed form to the digits printed; the exact texts of the three
// output forms and of a failing point; the usage errors (exit 2, the offending word
// named, nothing written); the user's files beside the model are left as they were.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "plot/Plot.h"
#include "support/CliRun.h"
#include "support/Files.h"
#include "support/ScratchDir.h"

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

using testsupport::CliRun;

const char* const kModel = "module mm1k [11];\n#define K 10\n#define lambda 0.5\n#define mu 1\n#define d 1\n\n"
                           "for (i; 0; K-1){\n    [i]->lambda/d [i+1];\n}\n"
                           "for (i; 0; K-1){\n    [i+1]->mu [i];\n}\n";
const char* const kQuery = "load \"mm1k\" as q\nselect sum(i*p[i]) as L from q for i := 0 to 10 group 1";

// What standard error says of the model with d = 0 after its first lines: every pass of
// the loop divides by zero, told once with the passes' count and counter range (the err
// file keeps its ten records).
std::string divisionByZeroLines()
{
    return "mm1k.mdl:8:20: Deleni nulou (division by zero) (x10, i = 0..9)\n";
}

// Every file of a directory with its content.
std::map<std::string, std::string> snapshot(const std::string& dir)
{
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir))
        files[entry.path().filename().string()] = readFile(entry.path().string());
    return files;
}

class SweepCli : public testsupport::ScratchDirTest {
protected:
    void SetUp() override
    {
        writeFile(path("mm1k.mdl"), kModel);
        writeFile(path("mm1k.ecta"), kQuery);
        fs::create_directory(path("out"));
        fs::create_directory(path("tmp"));
    }
    // Runs the tool in the scratch directory, its outputs kept apart in out/ and the
    // sweep's scratch directories under tmp/.
    CliRun cli(const std::string& args) { return testsupport::runCli(dir, args); }
};

TEST_F(SweepCli, SolveWithDefinesWritesTheFilesOfTheModelWithTheValuesWrittenIn)
{
    // The same model with lambda and mu written as the -D values give them.
    std::string written = kModel;
    written.replace(written.find("lambda 0.5"), 10, "lambda 0.75");
    written.replace(written.find("mu 1"), 4, "mu 2e0");
    fs::create_directory(path("ref"));
    writeFile(path("ref/mm1k.mdl"), written);
    ASSERT_EQ(cli("solve ref/mm1k.mdl").status, 0);

    const CliRun r = cli("solve -D lambda=0.75 -D mu=2e0 mm1k.mdl");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(path("mm1k.mdl")), kModel);
    for (const char* ext : {".map", ".mtx", ".val", ".err", ".pbt"})
        EXPECT_EQ(readFile(path(std::string("mm1k") + ext)), readFile(path(std::string("ref/mm1k") + ext))) << ext;
}

TEST_F(SweepCli, SolveWithAValueThatBreaksTheModelReportsWhereInTheModelWithTheValue)
{
    const CliRun r = cli("solve -D d=0 mm1k.mdl");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error solving model.\nError parsing file \n\n" + divisionByZeroLines());
    EXPECT_NE(readFile(path("mm1k.err")).find(" 5: #define d 0\n"), std::string::npos);
}

TEST_F(SweepCli, UsageErrorsNameTheWordAndWriteNothing)
{
    const struct {
        const char* args;
        const char* named;
    } cases[] = {
        {"solve -D nu=1 mm1k.mdl", "No #define nu in the model"},
        {"solve -D lambda=fast mm1k.mdl", "Not a number for lambda: \"fast\""},
        {"solve -D lambda mm1k.mdl", "-D lambda: expected NAME=VALUE"},
        {"solve -D =1 mm1k.mdl", "-D =1: expected NAME=VALUE"},
        {"sweep mm1k.mdl mm1k.ecta", "--vary is required"},
        {"sweep mm1k.mdl mm1k.ecta --vary lambda", "--vary lambda: expected NAME=FROM:TO:STEP"},
        {"sweep mm1k.mdl mm1k.ecta --vary lambda=0.1:0.9", "--vary lambda=0.1:0.9: expected NAME=FROM:TO:STEP"},
        {"sweep mm1k.mdl mm1k.ecta --vary lambda=0.1:0.9:0.1:1", "expected NAME=FROM:TO:STEP"},
        {"sweep mm1k.mdl mm1k.ecta --vary lambda=a:0.9:0.1", "--vary lambda=a:0.9:0.1: FROM is not a number: a"},
        {"sweep mm1k.mdl mm1k.ecta --vary lambda=0.1:0.9:", "STEP is not a number: "},
        {"sweep mm1k.mdl mm1k.ecta --vary lambda=0.1:0.9:0", "Range of lambda: STEP is 0"},
        {"sweep mm1k.mdl mm1k.ecta --vary lambda=0.1:0.9:-0.1", "Range of lambda: STEP -0.1 leads away from TO"},
        {"sweep mm1k.mdl mm1k.ecta --vary lambda=0.1:1e9:1", "Range of lambda: more than 100000 values"},
        {"sweep mm1k.mdl mm1k.ecta --vary lambda=1:400:1 --vary mu=1:400:1", "Too many points: more than 100000"},
        {"sweep mm1k.mdl mm1k.ecta --vary nu=1:2:1", "No #define nu in the model"},
        {"sweep mm1k.mdl mm1k.ecta --vary mu=1:2:1 --vary mu=3:4:1", "mu is varied twice"},
        {"sweep mm1k.mdl mm1k.ecta --vary mu=1:2:1 -D mu=3", "mu is both given a value and varied"},
        {"sweep mm1k.mdl mm1k.ecta --vary mu=1:2:1 -D nu=3", "No #define nu in the model"},
        {"sweep mm1k.mdl mm1k.ecta --vary mu=1:2:1 --csv --gnuplot", "--csv excludes --gnuplot"},
        {"sweep mm1k.mdl missing.ecta --vary mu=1:2:1", "Error opening file.\nmissing.ecta"},
        // As solve exits 2 for a model it cannot open, so does sweep.
        {"sweep missing.mdl mm1k.ecta --vary mu=1:2:1", "Cannot open file \"missing.mdl\""},
        {"sweep mm1k.mdl mm1k.ecta --vary mu=1:2:1 --x mu", "--x requires --plot"},
        {"sweep mm1k.mdl mm1k.ecta --vary mu=1:2:1 --plot out.pdf", "Unknown plot file extension \".pdf\""},
    };
    const auto before = snapshot(dir);
    for (const auto& c : cases) {
        const CliRun r = cli(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << c.args << "\n" << r.err;
        EXPECT_EQ(r.out, "") << c.args;
    }
    EXPECT_EQ(snapshot(dir), before);
    EXPECT_TRUE(fs::is_empty(path("tmp")));
}

// The printed number agrees with the exact value to its last digit.
void expectPrintedDigits(const std::string& printed, double exact)
{
    const double value = std::stod(printed);
    const std::size_t digits = printed.find_first_of("eE") == std::string::npos
                                   ? printed.size() - printed.find_first_of("123456789")
                                   : printed.find_first_of("eE") - printed.find_first_of("123456789");
    const std::size_t point = printed.find('.') != std::string::npos ? 1 : 0;
    const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(value))) - double(digits - point - 1));
    EXPECT_LE(std::fabs(value - exact), 0.5 * unit + 1e-15) << printed << " vs " << exact;
}

TEST_F(SweepCli, MeanNumberInTheSystemFollowsTheClosedForm)
{
    const CliRun r = cli("sweep mm1k.mdl mm1k.ecta --vary lambda=0.1:0.9:0.1");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::istringstream lines(r.out);
    std::string lambda, l;
    ASSERT_TRUE(lines >> lambda >> l);
    EXPECT_EQ(lambda + " " + l, "lambda L");
    for (int i = 1; i <= 9; ++i) {
        ASSERT_TRUE(lines >> lambda >> l);
        EXPECT_EQ(lambda, "0." + std::to_string(i));
        // Model numbers are floats: lambda is the float nearest to it.
        const double rho = double(float(i / 10.0));
        expectPrintedDigits(l, rho / (1 - rho) - 11 * std::pow(rho, 11) / (1 - std::pow(rho, 11)));
    }
    EXPECT_FALSE(lines >> l);
}

TEST_F(SweepCli, PrecisionReachesThePbtFilesAndThePrintedNumbers)
{
    // The closed form is 0.99462628236443...: twelve digits hold only when the points'
    // probabilities are written with more than six.
    const CliRun r = cli("sweep mm1k.mdl mm1k.ecta --vary lambda=0.5:0.5:1 --precision 12");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, " lambda               L \n    0.5  0.994626282364 \n");
}

TEST_F(SweepCli, TableCsvAndGnuplotOfTwoRanges)
{
    const std::string args = " mm1k.mdl mm1k.ecta --vary lambda=0.5:1:0.5 --vary mu=1:2:1 -D K=10";
    const CliRun table = cli("sweep" + args);
    EXPECT_EQ(table.status, 0);
    EXPECT_EQ(table.out, " lambda  mu         L \n"
                         "    0.5   1  0.994626 \n"
                         "    0.5   2  0.333331 \n"
                         "      1   1         5 \n"
                         "      1   2  0.994626 \n");
    const CliRun csv = cli("sweep --csv" + args);
    EXPECT_EQ(csv.out, "\"lambda\",\"mu\",\"L\"\n0.5,1,0.994626\n0.5,2,0.333331\n1,1,5\n1,2,0.994626\n");
    const CliRun gnuplot = cli("sweep --gnuplot" + args);
    EXPECT_EQ(gnuplot.out, "0.5 1 0.994626\n0.5 2 0.333331\n1 1 5\n1 2 0.994626\n");
}

TEST_F(SweepCli, PlotOfTheTableAfterItIsPrinted)
{
    const CliRun r = cli("sweep mm1k.mdl mm1k.ecta --vary mu=1:2:1 --vary lambda=0.5:1:0.5 --plot out/p.png --x lambda "
                         "--y L");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), " mu  lambda         L ");
    EXPECT_EQ(readFile(path("out/p.png")).substr(0, 8), "\x89PNG\r\n\x1a\n");
    // A column the table lacks is named after the table has been printed.
    const CliRun unknown = cli("sweep mm1k.mdl mm1k.ecta --vary mu=1:2:1 --plot out/q.svg --y nu");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.out, " mu         L \n  1  0.994626 \n  2  0.333331 \n");
    EXPECT_EQ(unknown.err, "chainwell-cli: --y: no column 'nu' in the result (its columns: mu, L)\n");
    EXPECT_FALSE(testsupport::fileExists(path("out/q.svg")));
}

// The cells of CSV lines without quotes, as text.
std::vector<std::vector<std::string>> csvCells(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        rows.emplace_back();
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');)
            rows.back().push_back(cell);
    }
    return rows;
}

// A sweep over two constants or more is drawn as a family of curves: x is the first
// constant, one curve per combination of the others, named by their values; the other
// constants are no data. The file is the plot module's drawing of exactly those curves
// (built here from the numbers printed with 17 digits), and the table is unchanged.
TEST_F(SweepCli, SeveralConstantsAreDrawnAsAFamilyOfCurves)
{
    const struct {
        const char* args;
        std::vector<std::string> curves;  // in the order of first appearance
        bool logX, logY;
    } cases[] = {
        {"--vary lambda=0.5:1.5:0.5 --vary mu=1:2:1", {"mu = 1", "mu = 2"}, false, false},
        {"--vary lambda=0.5:1:0.5 --vary mu=1:2:1 --vary d=1:2:1 --logx --logy",
         {"mu = 1, d = 1", "mu = 1, d = 2", "mu = 2, d = 1", "mu = 2, d = 2"},
         true,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string args = std::string("sweep mm1k.mdl mm1k.ecta --csv --precision 17 ") + c.args;
        const CliRun r = cli(args + " --plot family.png");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        std::string options = c.args;
        options = options.substr(0, options.find(" --log"));
        EXPECT_EQ(r.out, cli("sweep mm1k.mdl mm1k.ecta --csv --precision 17 " + options).out);

        const std::vector<std::vector<std::string>> cells = csvCells(r.out);
        ASSERT_GT(cells.size(), 1u);
        const std::size_t constants = cells[0].size() - 1;
        chainwell::PlotData expected;
        expected.xLabel = "lambda";
        expected.yLabel = "L";
        expected.logX = c.logX;
        expected.logY = c.logY;
        for (const std::string& name : c.curves)
            expected.series.push_back(chainwell::PlotSeries{name, {}, {}});
        for (std::size_t row = 1; row < cells.size(); ++row) {
            std::string name;
            for (std::size_t k = 1; k < constants; ++k) {
                const std::string column = cells[0][k].substr(1, cells[0][k].size() - 2);
                name += (name.empty() ? "" : ", ") + column + " = " + cells[row][k];
            }
            const auto curve = std::find(c.curves.begin(), c.curves.end(), name);
            ASSERT_NE(curve, c.curves.end()) << name;
            chainwell::PlotSeries& series = expected.series[curve - c.curves.begin()];
            series.x.push_back(std::stod(cells[row][0]));
            series.y.push_back(std::stod(cells[row][constants]));
        }
        std::string error;
        ASSERT_TRUE(chainwell::writePlot(expected, path("expected.png"), error)) << error;
        EXPECT_TRUE(readFile(path("family.png")) == readFile(path("expected.png")));
    }
}

// Values <= 0 on a logarithmic axis are left out and counted on standard error.
TEST_F(SweepCli, LogarithmicAxisLeavesOutValuesAtOrBelowZero)
{
    const CliRun r = cli("sweep mm1k.mdl mm1k.ecta --vary lambda=0:1:0.5 --plot out/log.svg --logx");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, " lambda         L \n      0         0 \n    0.5  0.994626 \n      1         5 \n");
    EXPECT_EQ(r.err, "chainwell-cli: --plot: 1 point with x <= 0 left out of the logarithmic x axis\n");
    EXPECT_NE(readFile(path("out/log.svg")).find("</svg>"), std::string::npos);
}

TEST_F(SweepCli, AFailingPointIsReportedWithItsValuesAndTheOthersAreShown)
{
    const CliRun r = cli("sweep mm1k.mdl mm1k.ecta --vary d=0:2:1");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Point d=0: Error solving model.\nError parsing file \n\n" + divisionByZeroLines());
    EXPECT_EQ(r.out, " d         L \n"
                     " 1  0.994626 \n"
                     " 2  0.333331 \n");
}

// A query that fails whatever the point is told once, with no table: a fault of its text
// before any point is solved (no progress line), an undefined name at the first points
// solved, after which no other point starts (two threads at most: two progress lines).
TEST_F(SweepCli, AQueryThatFailsAtEveryPointIsToldOnceAndStopsTheSweep)
{
    const struct {
        const char* query;
        const char* report;
        std::size_t pointsStarted;  // at most
    } cases[] = {
        {"load \"mm1k\" as q\nselect p[k] from q",
         "Error running query...\n20SymbolTableException:\n  Symbol 'k' not defined\n", 2},
        {"load \"mm1k\" as q\nselect p[0] from q\n  where 1 +* 2",
         "Error running query...\n19ECTAParserException:\n"
         "  Unexpected token \"*\"_multiply, pos 47\n (Source file: ecta/ECTAParser line: 441)\n"
         "line 3, column 12: Unexpected token \"*\"\n",
         0},
        {"load \"mm1k\" as q\nselct p[0] from q",
         "Error running query...\n24InterpretParserException:\n  Unexpected preamble token \"selct\"_identifier, pos 17\n"
         " (Source file: ecta/InterpretParser line: 40)\nline 2, column 1: Unexpected preamble token \"selct\"\n",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        writeFile(path("bad.ecta"), c.query);
        const CliRun r = cli("sweep mm1k.mdl bad.ecta --vary lambda=0.25:2:0.25 -v");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        // The progress lines of the points started, then the report and the last progress line.
        std::size_t started = 0;
        for (std::size_t at = 0; (at = r.err.find("points done; lambda=", at)) != std::string::npos; ++at)
            ++started;
        EXPECT_LE(started, c.pointsStarted) << r.err;
        EXPECT_NE(r.err.find(c.report), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("Point "), std::string::npos) << r.err;
        EXPECT_TRUE(fs::is_empty(path("tmp")));
    }
}

// A size set by a #define before the header: -D and --vary change the state space. The
// probability of the empty queue of M/M/1/K with rho = 1/2 is (1/2) / (1 - (1/2)^(K+1)).
TEST_F(SweepCli, DefinesBeforeTheHeaderVaryTheSize)
{
    writeFile(path("sized.mdl"), "#define K 10 // the buffer\nmodule sized[K+1];\n"
                                 "for (i; 0; K-1) { [i]->0.5 [i+1]; [i+1]->1 [i]; }\n");
    writeFile(path("sized.ecta"), "load \"sized\" as q\nselect p[0] as p0 from q");
    const CliRun solve = cli("solve -D K=3 sized.mdl");
    EXPECT_EQ(solve.status, 0) << solve.err;
    EXPECT_EQ(readFile(path("sized.map")), "module sized[4];\n1\n2\n3\n4\n");

    const CliRun r = cli("sweep sized.mdl sized.ecta --vary K=2:4:1");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, " K        p0 \n"
                     " 2  0.571429 \n"
                     " 3  0.533333 \n"
                     " 4  0.516129 \n");

    // A size below 1 fails its point with the header's error; the others go on.
    const CliRun bad = cli("sweep sized.mdl sized.ecta --vary K=-1:1:2");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "Point K=-1: Error solving model.\nError parsing file \n\n"
                       "sized.mdl:2:18: Vyraz mimo ocekavany rozsah (expression out of the expected range)\n");
    EXPECT_EQ(bad.out, " K        p0 \n 1  0.666667 \n");
}

TEST_F(SweepCli, AQueryThatFailsAtOnePointFailsThatPointAndTheOthersGoOn)
{
    // At lambda = 1 the query divides by zero; at 2 it answers.
    writeFile(path("bad.ecta"), "load \"mm1k\" as q\nselect p[0] as p0 from q\n  where 1 / (lambda - 1) > 0");
    const CliRun r = cli("sweep mm1k.mdl bad.ecta --vary lambda=1:2:1");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Point lambda=1: Error running query...\n23DerivationTreeException:\n  Division by zero\n");
    EXPECT_EQ(r.out, " lambda          p0 \n      2  0.00048852 \n");
}

TEST_F(SweepCli, TheUsersFilesBesideTheModelStayAsTheyWere)
{
    // Generated files of an earlier solve, which the sweep's points must neither replace
    // nor read.
    ASSERT_EQ(cli("solve -D lambda=0.25 mm1k.mdl").status, 0);
    const auto before = snapshot(dir);
    const CliRun r = cli("sweep mm1k.mdl mm1k.ecta --vary lambda=0.5:0.5:1");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, " lambda         L \n    0.5  0.994626 \n");
    EXPECT_EQ(snapshot(dir), before);
    EXPECT_EQ(readFile(path("mm1k.mdl")), kModel);
    EXPECT_TRUE(fs::is_empty(path("tmp")));
}

}  // namespace

// The varied and the fixed values are constants of the query at every point: the
// throughput (lambda/d) * (1 - P(full)) follows lambda, and d is the -D value. A range
// whose values are all integers gives integers (lambda/2 divides as integers), any other
// range doubles at every point, its whole values included.
TEST_F(SweepCli, VariedAndFixedValuesAreConstantsOfTheQuery)
{
    writeFile(path("x.ecta"), "load \"mm1k\" as q\nselect 1.0*lambda/d*(1-p[10]) as X, lambda/2 as h, d from q");
    const CliRun doubles = cli("sweep mm1k.mdl x.ecta --vary lambda=0.5:1:0.5 -D d=2");
    EXPECT_EQ(doubles.status, 0) << doubles.err;
    EXPECT_EQ(doubles.out, " lambda         X     h  col3 \n"
                           "    0.5      0.25  0.25     2 \n"
                           "      1  0.499756   0.5     2 \n");
    const CliRun integers = cli("sweep mm1k.mdl x.ecta --vary lambda=1:2:1 -D d=2");
    EXPECT_EQ(integers.status, 0) << integers.err;
    EXPECT_EQ(integers.out, " lambda         X  h  col3 \n"
                            "      1  0.499756  0     2 \n"
                            "      2  0.909091  1     2 \n");
}

TEST_F(SweepCli, AQueryThatDefinesAVariedNameIsAUsageErrorBeforeAnyPoint)
{
    writeFile(path("own.ecta"), "load \"mm1k\" as q\ndefine lambda := 2.5;\nselect lambda from q");
    const CliRun r = cli("sweep mm1k.mdl own.ecta --vary lambda=1:2:1");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "chainwell-cli: The query defines lambda itself, which would override the value given to it; "
                     "remove \"define lambda\" from the query\nRun with --help for more information.\n");
}

// Started from another folder, the query's load of "mm1k" finds the model beside the
// query file (and the sweep sends it to the point's files).
TEST_F(SweepCli, TheQuerysLoadFindsTheModelBesideTheQueryFile)
{
    fs::create_directory(path("elsewhere"));
    const std::string cmd = "cd '" + path("elsewhere") + "' && TMPDIR='" + path("tmp") +
                            "' '" CHAINWELL_CLI
                            "' sweep ../mm1k.mdl ../mm1k.ecta --vary lambda=0.5:0.5:1 >../out/o.txt 2>../out/e.txt";
    const int w = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(w) && WEXITSTATUS(w) == 0) << readFile(path("out/e.txt"));
    EXPECT_EQ(readFile(path("out/o.txt")), " lambda         L \n    0.5  0.994626 \n");
}
