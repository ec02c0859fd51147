// chainwell-cli query and selftest as a user runs them: the built CHAINWELL_CLI is started
// as a subprocess in a directory holding model files; its standard output, standard error
// and exit status are checked against the exact texts; a plot file against the plot
// module's own rendering of the columns chosen.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "plot/Plot.h"
#include "support/CliRun.h"
#include "support/Files.h"
#include "support/ScratchDir.h"

namespace {

const std::string CLI = CHAINWELL_CLI;
const std::string DATA = std::string(CHAINWELL_TEST_DATA_DIR) + "/query";

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

using testsupport::readFile;

// Runs `cd DATA && chainwell-cli ARGS < input`, with the input and both outputs in files
// of a scratch directory.
Outcome run(const std::string& args, const std::string& input = "")
{
    const testsupport::ScratchDir scratch("chainwell-cli-query");
    const std::string base = scratch.file("run");
    testsupport::writeFile(base + ".in", input);
    const std::string command = "cd '" + DATA + "' && '" + CLI + "' " + args + " < '" + base + ".in' > '" + base +
                                ".out' 2> '" + base + ".err'";
    const int raw = std::system(command.c_str());
    return Outcome{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(base + ".out"), readFile(base + ".err")};
}

const std::string EXAMPLE = std::string(CHAINWELL_SOURCE_DIR) + "/examples/bufferexample.ecta";

TEST(CliQuery, ExampleFileIsTheBuiltInQueryText)
{
    EXPECT_EQ(readFile(EXAMPLE), "load \"bufferexample\" as buf\n\ndefine size := 200;\n\n"
                                 "select sum(i*p[i]) as Lw from buf for i := 0 to size-1 group 1");
}

TEST(CliQuery, ExampleAsTableCsvAndGnuplot)
{
    Outcome table = run("query '" + EXAMPLE + "'");
    EXPECT_EQ(table.status, 0);
    EXPECT_EQ(table.out, " Lw \n  9 \n");
    EXPECT_EQ(table.err, "");
    Outcome csv = run("query --csv '" + EXAMPLE + "'");
    EXPECT_EQ(csv.status, 0);
    EXPECT_EQ(csv.out, "\"Lw\"\n9\n");
    Outcome gnuplot = run("query --gnuplot '" + EXAMPLE + "'");
    EXPECT_EQ(gnuplot.status, 0);
    EXPECT_EQ(gnuplot.out, "9\n");
}

TEST(CliQuery, StandardInputWithDashOrNoFile)
{
    const std::string script = "load \"grid\" as g\nselect i, p[i, 0] as p from g for i := 0 to 3 where val[i, 0] > 0";
    for (const char* args : {"query -", "query"}) {
        Outcome r = run(args, script);
        EXPECT_EQ(r.status, 0) << args;
        EXPECT_EQ(r.out, " col1    p \n    0  0.5 \n    3  0.3 \n") << args;
    }
}

// --precision N writes every number of the table, the CSV and the Gnuplot data with N
// significant digits ("%.Ng"); 6 is the default text.
TEST(CliQuery, PrecisionOfThePrintedNumbers)
{
    const std::string script = "select 2/3.0 as r, 1234567 as n, 0.5 from dual";
    const struct {
        const char* args;
        const char* out;
    } cases[] = {
        {"query -", "        r            n  col3 \n 0.666667  1.23457e+06   0.5 \n"},
        {"query --precision 6 -", "        r            n  col3 \n 0.666667  1.23457e+06   0.5 \n"},
        {"query --precision 17 -", "                   r        n  col3 \n 0.66666666666666663  1234567   0.5 \n"},
        {"query --precision 2 -", "    r        n  col3 \n 0.67  1.2e+06   0.5 \n"},
        {"query --csv --precision 17 -", "\"r\",\"n\",\"col3\"\n0.66666666666666663,1234567,0.5\n"},
        {"query --precision 3 --gnuplot -", "0.667 1.23e+06 0.5\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        Outcome r = run(c.args, script);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
    }
}

TEST(CliQuery, EmptyResultPrintsHeaderOnly)
{
    Outcome r = run("query -", "select 1 as a from dual where 0");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, " a \n");
    EXPECT_EQ(run("query --gnuplot -", "select 1 as a from dual where 0").out, "");
}

// The message box's texts, then the line for people: the place of the token and the
// plain message, or nothing when there is no place (the text above says it all).
TEST(CliQuery, QueryErrorsAsTheMessageBoxShowsThem)
{
    const struct {
        const char* script;
        const char* err;
    } cases[] = {
        {"", "Error running query...\n24InterpretParserException:\n  Unexpected preamble token  NULL \n"
             " (Source file: ecta/InterpretParser line: 40)\n"},
        {"select 1 as a,\n  from dual",
         "Error running query...\n19ECTAParserException:\n  Unexpected token \"from\"_keyword, pos 17\n"
         " (Source file: ecta/ECTAParser line: 441)\nline 2, column 3: Unexpected token \"from\"\n"},
        {"load \"nosuch\" as n select 1 from dual",
         "Error running query...\n20ModelReaderException:\n  Error opening file nosuch.map\n"},
        {"select x from dual", "Error running query...\n20SymbolTableException:\n  Symbol 'x' not defined\n"},
        {"select 1 from", "Error running query...\n15ParserException:\n  Unexpected NULL token\n"
                          " (Source file: ecta/Parser line: 32)\n"},
        {"load \"grid\" as g select p[4, 0] from g",
         "Error running query...\n14ModelException:\n  Constraint error, dimension: 0 value: 4 constraint: 4\n"},
    };
    for (const auto& c : cases) {
        Outcome r = run("query -", c.script);
        EXPECT_EQ(r.status, 1) << c.script;
        EXPECT_EQ(r.out, "") << c.script;
        EXPECT_EQ(r.err, c.err) << c.script;
    }
}

TEST(CliQuery, UnreadableFileExitsTwo)
{
    Outcome r = run("query /nonexistent/query.ecta");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("/nonexistent/query.ecta"), std::string::npos);
}

// A directory, given as the script or as standard input, is an unreadable file like any
// other (it used to end the process with an uncaught exception).
TEST(CliQuery, DirectoryAsTheScriptExitsTwo)
{
    Outcome named = run("query '" + DATA + "'");
    EXPECT_EQ(named.status, 2);
    EXPECT_EQ(named.out, "");
    EXPECT_EQ(named.err, "Error opening file.\n" + DATA + "\n");
    const testsupport::ScratchDir scratch("chainwell-cli-query");
    const std::string command = "cd '" + DATA + "' && '" + CLI + "' query - < '" + DATA + "' > '" +
                                scratch.file("out") + "' 2> '" + scratch.file("err") + "'";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 2);
    EXPECT_EQ(readFile(scratch.file("err")), "Error opening file.\n-\n");
}

// query --plot: the result is printed exactly as without it, then drawn into the file.
const std::string GRID_QUERY = "load \"grid\" as g\nselect i, p[i, 0] as p, val[i, 0] as v from g for i := 0 to 3";

// The width and height in a PNG file's header.
std::pair<int, int> pngSize(const std::string& png)
{
    auto number = [&png](std::size_t at) {
        int n = 0;
        for (std::size_t i = at; i < at + 4 && i < png.size(); ++i)
            n = n * 256 + static_cast<unsigned char>(png[i]);
        return n;
    };
    return {number(16), number(20)};
}

class CliQueryPlot : public testsupport::ScratchDirTest { };

TEST_F(CliQueryPlot, WritesTheFileAndPrintsTheResultUnchanged)
{
    for (const char* format : {"", "--csv ", "--gnuplot "}) {
        const Outcome plain = run(std::string("query ") + format + "-", GRID_QUERY);
        for (const char* name : {"plot.png", "plot.svg", "PLOT.SVG"}) {
            SCOPED_TRACE(std::string(format) + name);
            const std::string file = path(name);
            const Outcome r = run(std::string("query ") + format + "--plot '" + file + "' -", GRID_QUERY);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, plain.out);
            EXPECT_EQ(r.err, "");
            const std::string content = readFile(file);
            if (std::string(name) == "plot.png") {
                EXPECT_EQ(content.substr(0, 8), "\x89PNG\r\n\x1a\n");
                EXPECT_EQ(pngSize(content), std::make_pair(800, 600));
            } else {
                EXPECT_EQ(content.rfind("<?xml", 0), 0u);
                EXPECT_NE(content.find("</svg>"), std::string::npos);
            }
        }
    }
}

// --x and --y choose the columns by name: the file is the module's plot of exactly those
// columns, byte for byte.
TEST_F(CliQueryPlot, ColumnsChosenByName)
{
    const struct {
        const char* options;
        chainwell::PlotData expected;
    } cases[] = {
        {"", {"col1", "", {0, 1, 2, 3}, {{"p", {0.5, 0, 0, 0.3}}, {"v", {10, 0, 0, 13}}}}},
        {"--x v --y p", {"v", "", {10, 0, 0, 13}, {{"p", {0.5, 0, 0, 0.3}}}}},
        {"--x p", {"p", "", {0.5, 0, 0, 0.3}, {{"col1", {0, 1, 2, 3}}, {"v", {10, 0, 0, 13}}}}},
        {"--y v,col1", {"col1", "", {0, 1, 2, 3}, {{"v", {10, 0, 0, 13}}, {"col1", {0, 1, 2, 3}}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const Outcome r = run("query --plot '" + path("chosen.png") + "' " + c.options + " -", GRID_QUERY);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        std::string error;
        ASSERT_TRUE(chainwell::writePlot(c.expected, path("expected.png"), error)) << error;
        EXPECT_TRUE(readFile(path("chosen.png")) == readFile(path("expected.png")));
    }
}

TEST_F(CliQueryPlot, OptionErrors)
{
    const std::string table = run("query -", GRID_QUERY).out;
    const std::string file = path("plot.png");
    const std::string columns = " in the result (its columns: col1, p, v)\n";
    const struct {
        std::string options;
        int status;
        std::string out;
        std::string err;
    } cases[] = {
        // Usage errors found while the options are read: nothing runs.
        {"--x p", 2, "", "chainwell-cli: --x requires --plot\nRun with --help for more information.\n"},
        {"--y p", 2, "", "chainwell-cli: --y requires --plot\nRun with --help for more information.\n"},
        {"--logx", 2, "", "chainwell-cli: --logx requires --plot\nRun with --help for more information.\n"},
        {"--logy", 2, "", "chainwell-cli: --logy requires --plot\nRun with --help for more information.\n"},
        {"--plot '" + path("plot.jpg") + "'", 2, "",
         "chainwell-cli: --plot: Unknown plot file extension \".jpg\"; use .png or .svg\nRun with --help for more information.\n"},
        {"--plot '" + path("plot") + "'", 2, "",
         "chainwell-cli: --plot: No plot file extension in \"plot\"; use .png or .svg\nRun with --help for more information.\n"},
        // Column names are known once the query has run: the result is printed first.
        {"--plot '" + file + "' --x P", 2, table, "chainwell-cli: --x: no column 'P'" + columns},
        {"--plot '" + file + "' --y p,w", 2, table, "chainwell-cli: --y: no column 'w'" + columns},
        {"--plot '" + file + "' --y p,", 2, table, "chainwell-cli: --y: no column ''" + columns},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const Outcome r = run("query " + c.options + " -", GRID_QUERY);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(testsupport::fileExists(file));
        EXPECT_FALSE(testsupport::fileExists(path("plot.jpg")));
    }
}

TEST_F(CliQueryPlot, ResultsThatCannotBePlotted)
{
    const std::string file = path("plot.svg");
    const struct {
        const char* script;
        const char* err;
    } cases[] = {
        {"select i, 0.0/0.0 as n from dual for i := 0 to 2", "chainwell-cli: --plot: column 'n' holds no numbers\n"},
        {"select 1.0/0.0 as n, i from dual for i := 0 to 2", "chainwell-cli: --plot: column 'n' holds no numbers\n"},
        {"select 1 as a, 2 as b from dual where 0", "chainwell-cli: --plot: the result has no rows to plot\n"},
        {"select 1 as a from dual", "chainwell-cli: --plot: the result has no column to plot against 'a'\n"},
        {"select i, 1 - i as j from dual for i := 0 to 2 where i = 9 limit 2",
         "chainwell-cli: --plot: column 'col1' holds no numbers\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const Outcome r = run("query --plot '" + file + "' -", c.script);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, run("query -", c.script).out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(testsupport::fileExists(file));
    }
    const std::string missing = path("no/such/dir/plot.png");
    const Outcome r = run("query --plot '" + missing + "' -", GRID_QUERY);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "chainwell-cli: --plot: Cannot write the plot file " + missing + ": No such file or directory\n");
}

// --logx and --logy: the file is the module's plot on those axes, and the points that
// have no place there (x or y <= 0) are counted on standard error, per axis; the result is
// printed as without them. A plot with nothing left is no plot.
TEST_F(CliQueryPlot, LogarithmicAxes)
{
    // col1 0 to 3 against p {0.5, 0, 0, 0.3} and v {10, 0, 0, 13}.
    const chainwell::PlotData grid{"col1", "", {0, 1, 2, 3}, {{"p", {0.5, 0, 0, 0.3}, {}}, {"v", {10, 0, 0, 13}, {}}}};
    const std::string table = run("query -", GRID_QUERY).out;
    std::string error;
    ASSERT_TRUE(chainwell::writePlot(grid, path("linear.png"), error)) << error;
    const std::string x = "2 points with x <= 0 left out of the logarithmic x axis";
    const std::string y = "4 points with y <= 0 left out of the logarithmic y axis";
    const struct {
        const char* options;
        bool logX, logY;
        std::string err;
    } cases[] = {
        {"--logx", true, false, "chainwell-cli: --plot: " + x + "\n"},
        {"--logy", false, true, "chainwell-cli: --plot: " + y + "\n"},
        {"--logy --logx", true, true, "chainwell-cli: --plot: " + x + "; " + y + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const Outcome r = run("query --plot '" + path("log.png") + "' " + c.options + " -", GRID_QUERY);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, table);
        EXPECT_EQ(r.err, c.err);
        chainwell::PlotData expected = grid;
        expected.logX = c.logX;
        expected.logY = c.logY;
        ASSERT_TRUE(chainwell::writePlot(expected, path("expected.png"), error)) << error;
        EXPECT_TRUE(readFile(path("log.png")) == readFile(path("expected.png")));
        EXPECT_FALSE(readFile(path("log.png")) == readFile(path("linear.png")));
    }

    const char* negative = "select i, 0 - i as j from dual for i := 0 to 2";
    const Outcome r = run("query --plot '" + path("none.svg") + "' --logy -", negative);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, run("query -", negative).out);
    EXPECT_EQ(r.err, "chainwell-cli: --plot: 3 points with y <= 0 left out of the logarithmic y axis\n"
                     "chainwell-cli: --plot: Nothing to plot: every point has a value <= 0 on a logarithmic axis\n");
    EXPECT_FALSE(testsupport::fileExists(path("none.svg")));
}

TEST(CliSelftest, PrintsTheReportAndSucceeds)
{
    Outcome r = run("selftest");
    EXPECT_EQ(r.status, 0);
    std::string expected = "Test class: 14ECTAParserTest\n";
    for (int k = 1; k <= 26; ++k)
        expected += "#" + std::to_string(k) + " pass\n";
    expected += "All succeeded\n";
    EXPECT_EQ(r.out, expected);
}

}  // namespace

// query -D NAME=VALUE: the value is a constant of the query, as if "define NAME := VALUE;"
// came first; an integer literal stays an integer (integer division), any other number is
// a double.
TEST(CliQueryConstants, ValuesReachTheQueryWithTheTypeOfTheirText)
{
    const std::string script = "select n*2 as twice, n/2 as half from dual";
    const struct {
        const char* args;
        const char* out;
    } cases[] = {
        {"query -D n=3 -", " twice  half \n     6     1 \n"},   {"query -D n=-3 -", " twice  half \n    -6    -1 \n"},
        {"query -D n=1.5 -", " twice  half \n     3  0.75 \n"}, {"query -D n=3.0 -", " twice  half \n     6   1.5 \n"},
        {"query -D n=1e1 -", " twice  half \n    20     5 \n"},
    };
    for (const auto& c : cases) {
        const Outcome r = run(c.args, script);
        EXPECT_EQ(r.status, 0) << c.args << r.err;
        EXPECT_EQ(r.out, c.out) << c.args;
    }
    const Outcome two = run("query -D a=2 -D b=5 -", "select a*b from dual");
    EXPECT_EQ(two.out, " col1 \n   10 \n");
    // What follows the select's end is never read: a define there clashes with nothing.
    const Outcome after = run("query -D n=3 -", "select n as n from dual;\ndefine n := 4;\n");
    EXPECT_EQ(after.status, 0) << after.err;
    EXPECT_EQ(after.out, " n \n 3 \n");
}

// What keeps a constant from the query is a usage error before the query runs.
TEST(CliQueryConstants, RefusedBeforeTheQueryRuns)
{
    const struct {
        const char* args;
        const char* script;
        const char* err;
    } cases[] = {
        {"query -D size=3 -", "define size := 2;\nselect size from dual",
         "The query defines size itself, which would override the value given to it; remove \"define size\" from "
         "the query"},
        {"query -D pi=3 -", "select pi from dual",
         "\"pi\" is built into the query language and cannot be given a value"},
        {"query -D n=abc -", "select n from dual", "-D n=abc: not a number"},
        {"query -D n -", "select n from dual", "-D n: expected NAME=VALUE"},
    };
    for (const auto& c : cases) {
        const Outcome r = run(c.args, c.script);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.out, "") << c.args;
        EXPECT_EQ(r.err, std::string("chainwell-cli: ") + c.err + "\nRun with --help for more information.\n")
            << c.args;
    }
}

// A load of a relative name looks beside the query file first, then in the working
// directory; when the model is in neither, the error names both places.
class CliQueryLoad : public testsupport::ScratchDirTest { };

TEST_F(CliQueryLoad, BesideTheQueryFileFirstThenTheWorkingDirectory)
{
    // A model named "grid" beside the query (the bufferexample's files) hides the
    // working directory's grid; "square" is only in the working directory.
    for (const char* ext : {".map", ".pbt", ".val"})
        testsupport::writeFile(path(std::string("grid") + ext), readFile(DATA + "/bufferexample" + ext));
    testsupport::writeFile(path("q.ecta"), "load \"grid\" as g\nselect sum(p[i]) as s, sum(1) as n from g "
                                           "for i := 0 to 199 where p[i] > 0 group 1");
    const Outcome beside = run("query '" + path("q.ecta") + "'");
    EXPECT_EQ(beside.status, 0) << beside.err;
    // The same as the beside model's files loaded by their absolute name (the working
    // directory's grid has two dimensions and would not take one index).
    EXPECT_EQ(beside.out, run("query -", "load \"" + path("grid") +
                                             "\" as g\nselect sum(p[i]) as s, sum(1) as n "
                                             "from g for i := 0 to 199 where p[i] > 0 group 1")
                              .out);

    testsupport::writeFile(path("s.ecta"), "load \"square\" as s\nselect sum(1) from s for i := 0 to 1, j := 0 to 1 "
                                           "group 1");
    const Outcome working = run("query '" + path("s.ecta") + "'");
    EXPECT_EQ(working.status, 0) << working.err;

    testsupport::writeFile(path("n.ecta"), "load \"nosuch\" as n\nselect 1 from dual");
    const Outcome missing = run("query '" + path("n.ecta") + "'");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "Error running query...\n20ModelReaderException:\n  Error opening file nosuch.map\n"
                           "Looked for " +
                               std::filesystem::weakly_canonical(path("nosuch.map")).string() + " and " +
                               std::filesystem::weakly_canonical(DATA + "/nosuch.map").string() + "\n");
}

// A query file given without a folder is in the working directory: the files of its
// loads are named as the user would name them, without "./" in front.
TEST_F(CliQueryLoad, AQueryInTheWorkingDirectoryNamesTheFilesAsWritten)
{
    for (const char* folder : {"out", "tmp"})
        std::filesystem::create_directory(path(folder));
    for (const char* ext : {".map", ".pbt"})
        testsupport::writeFile(path(std::string("m2") + ext), readFile(DATA + "/bufferexample" + ext));
    testsupport::writeFile(path("m2.ecta"), "load \"m2\" as m\nselect p[0] from m");
    const testsupport::CliRun r = testsupport::runCli(dir, "query m2.ecta");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error running query...\n20ModelReaderException:\n  Error opening file m2.val\n");
}
