// The commands of chainwell-cli, and what they share: the reports of failures, the table
// and plot options, the result's printing.
#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "core/CoreApi.h"
#include "ecta/values/Variant.h"

namespace CLI {
class App;
}

// One command of chainwell-cli: its subcommand with its options, which it keeps, and
// what it does once they are parsed.
class Command {
public:
    virtual ~Command() = default;
    // Adds the subcommand and its options to the tool; returns the subcommand.
    virtual CLI::App* add(CLI::App& tool) = 0;
    // Runs the parsed subcommand; `argv` is the program's own (null-terminated). The exit
    // status.
    virtual int run(char** argv) = 0;
};

// The commands, each made with its options at their defaults.
std::unique_ptr<Command> makeSolveCommand();
std::unique_ptr<Command> makeQueryCommand();
std::unique_ptr<Command> makeSelftestCommand();
std::unique_ptr<Command> makeSweepCommand();
std::unique_ptr<Command> makeTransientCommand();
std::unique_ptr<Command> makeAbsorbCommand();
std::unique_ptr<Command> makeExportCommand();

// What a failed solve prints on standard error: "Error solving model." and the failure's
// text (chainwell::solveFailureText).
std::string failureReport(const std::string& modelPath, const chainwell::SolveOutcome& outcome);

// Each grouping warning as MODEL:LINE:COL: warning: message, one line each.
std::string warningReport(const std::string& modelPath, const chainwell::SolveOutcome& outcome);

// The range of --precision (significant digits); 0, the default, keeps "%g".
constexpr int kMinPrecision = 1;
constexpr int kMaxPrecision = 17;

// What a solve's outcome shows: "Model solved in N s." or the failure report, the
// warnings and, when verbose, the figures; the exit status (the outcome's code, 2 for a
// bad -D, 130 after Ctrl-C).
int reportSolve(const std::string& modelPath, const chainwell::SolveOutcome& outcome, bool verbose);
// The request of a solve from the command line: the -D values, Ctrl-C as its cancel, the
// progress lines on standard error (a terminal, or verbose), the precision and the double
// precision; false (reported) for a wrong -D.
bool solveRequest(const std::vector<std::string>& defines, bool verbose, int precision, bool doublePrecision,
                  chainwell::SolveRequest& request);
// Whether `solve --engine petsc` can run: this program was built with the distributed
// solve and its companion program is where it looks for it.
bool distributedEngineBuiltIn();
// `solve --engine petsc MODEL`: the model translated on rank 0 of the MPI job (or the one
// process), the chain solved by every rank (docs/distributed.md); exit status as a plain
// solve's, the same on every rank, and only rank 0 prints. A build without PETSc and MPI
// reports a usage error (2). `argv` is the program's own (null-terminated): a program that
// leaves the solve to a companion program starts that with them.
int runDistributedSolve(const std::string& modelPath, const std::vector<std::string>& defines, bool verbose,
                        int precision, char** argv);

enum class QueryOutput { Table, Csv, Gnuplot };

// What `query --plot` draws: the file (empty: no plot; its extension is checked while the
// options are parsed), the x column's name (empty: the first column) and the y columns'
// names (empty: every column but x and the curve columns), on logarithmic axes or not.
// The first `varied` columns of a sweep's table are its constants: those that are neither
// x nor a y column divide the rows into a family of curves.
struct PlotRequest {
    std::string file;
    std::string x;
    std::vector<std::string> y;
    bool logX = false;
    bool logY = false;
    std::size_t varied = 0;
};

// The help of --double, which every command that solves takes.
extern const char* const kDoubleHelp;

// Adds --plot FILE (its extension checked while the options are parsed), --x NAME, --y
// NAME,... (kept in yNames until splitPlotColumns) and --logx and --logy, all but --plot
// needing it, with the help texts of the command.
void addPlotOptions(CLI::App* command, PlotRequest& plot, std::string& yNames, const char* plotHelp, const char* yHelp);
// After parsing: --y's names into the plot request ("a,b" as {"a", "b"}).
void splitPlotColumns(CLI::App* command, const std::string& yNames, PlotRequest& plot);

// The options of a command that prints a table of query rows with values in front: -D,
// --csv|--gnuplot, --precision, -v, --double and the plot's.
struct TableOptions {
    // The help texts that differ between the commands.
    struct Help {
        const char* defines;
        const char* precision;
        const char* y;
    };
    std::vector<std::string> defines;
    bool csv = false;
    bool gnuplot = false;
    int precision = 0;
    bool verbose = false;
    bool doublePrecision = false;
    PlotRequest plot;
    std::string yNames;

    void add(CLI::App* command, const Help& help);
    QueryOutput output() const { return csv ? QueryOutput::Csv : gnuplot ? QueryOutput::Gnuplot : QueryOutput::Table; }
    // After parsing: the --y names; the first `varied` columns are the command's values.
    void finish(CLI::App* command, std::size_t varied);
};

// The -D NAME=VALUE arguments as query constants; false (reported as a usage error) for
// an argument without "=" or a value that is no number.
bool parseQueryConstants(const std::vector<std::string>& defines, std::vector<chainwell::QueryConstant>& constants);
// The script in FILE ("-" or empty: standard input); false when it cannot be read.
bool readScript(const std::string& file, std::string& text);
// The script of a sweep or a transient run, and where its loads look first (beside it);
// false after "Error opening file." and the name on standard error.
bool readQueryScript(const std::string& file, std::string& text, std::vector<std::string>& loadFolders);

// What standard error says of a failed query: "Error running query...", the failure's
// text (chainwell::queryFailureText) and, when there is one, the line for people, each on
// lines of their own.
std::string queryFailureReport(const std::string& failure, const std::string& place);

// Prints a result on standard output in the chosen format, then writes its plot when one
// is asked for. Returns the exit status: the plot's when the plot failed, else 1 when
// `status` (the work's own) is not 0 or standard output failed, else 0.
int printResult(QueryOutput output, const std::vector<std::string>& columns,
                const std::list<std::vector<Variant>>* rows, int precision, const PlotRequest& plot, int status = 0);

// Writes the plot of a query result's columns that the request names. Returns the exit
// status, after a message on standard error when it is not 0: 2 for a column name that
// the result does not have, 1 for a result that cannot be plotted (no rows, a column
// without numbers, no point left on logarithmic axes) or a file that cannot be written.
// Points left out of a logarithmic axis are counted on standard error.
int writeQueryPlot(const PlotRequest& plot, const std::vector<std::string>& columns,
                   const std::list<std::vector<Variant>>* rows);

// The exit status of every usage error.
constexpr int kUsageError = 2;
// Reports a usage error on standard error, as CLI11 does: the text and a pointer to
// --help; returns kUsageError.
int usageError(const std::string& text);
// Splits each NAME=VALUE argument of -D; false (reported as a usage error) for one
// without "=".
bool parseDefines(const std::vector<std::string>& arguments, DefineValues& values);
