// The subcommands of chainwell-cli. Each returns the process exit status.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "core/CoreApi.h"
#include "ecta/values/Variant.h"

// What a failed solve prints on standard error: "Error solving model.", each collected
// text once, then each place with a syntax error once as MODEL:LINE:COL: message (English
// rendering) and, when it was met more than once or inside loops, how often and for
// which counters ("(x10, i = 0..9)"), then chainReport.
std::string failureReport(const std::string& modelPath, const chainwell::SolveOutcome& outcome);

// What a failed solve adds about why the chain fails: the closed classes or the memory
// the direct method would need (code 18), or the first absorbing state (code 12), one
// line; empty when nothing is known.
std::string chainReport(const chainwell::SolveOutcome& outcome);

// Each grouping warning as MODEL:LINE:COL: warning: message, one line each.
std::string warningReport(const std::string& modelPath, const chainwell::SolveOutcome& outcome);

// The range of --precision (significant digits); 0, the default, keeps "%g".
constexpr int kMinPrecision = 1;
constexpr int kMaxPrecision = 17;

// Translate and solve MODEL, with the #define values of -D NAME=VALUE arguments; verbose
// adds the figures of the run; precision (0 or kMinPrecision..kMaxPrecision) is that of
// the pbt file; doublePrecision (--double) reads the model's numbers and keeps its rates
// in double precision (SolveOptions::doublePrecision), here and in the commands below.
int runSolve(const std::string& modelPath, const std::vector<std::string>& defines, bool verbose, int precision,
             bool doublePrecision = false);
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
// process), the chain solved by every rank (docs/distributed.md); exit status as
// runSolve's, the same on every rank, and only rank 0 prints. A build without PETSc and
// MPI reports a usage error (2). `argv` is the program's own (null-terminated): a program
// that leaves the solve to a companion program starts that with them.
int runDistributedSolve(const std::string& modelPath, const std::vector<std::string>& defines, bool verbose,
                        int precision, char** argv);
// `solve --from X,Y MODEL`: the long run from that state (core/LongRun.h) as the pbt file;
// 0, 2 for a wrong start state or -D, the translation's code, 1 when the long run cannot
// be computed, 130 on Ctrl-C.
int runSolveFrom(const std::string& modelPath, const std::string& from, const std::vector<std::string>& defines,
                 bool verbose, int precision, bool doublePrecision = false);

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

// Run the query script in FILE ("-" or empty: standard input), with the constants of -D
// NAME=VALUE arguments defined for it; its loads of relative names look beside FILE
// first. precision as for runSolve, for the numbers printed. After the result is
// printed, write its plot when one is asked for.
int runQuery(const std::string& file, const std::vector<std::string>& defines, QueryOutput output, int precision,
             const PlotRequest& plot = PlotRequest());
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

// Solve MODEL at every point of the --vary ranges (NAME=FROM:TO:STEP), with the -D values
// at each, run the query script QUERY there and print one table, then its plot when one
// is asked for (as query --plot: x the first column, y the query's columns unless
// chosen; the request's `varied`, the number of ranges, is the caller's to set);
// precision as for runSolve, for the pbt files of the points and the numbers printed;
// verbose shows the progress when standard error is no terminal too.
int runSweep(const std::string& modelPath, const std::string& queryFile, const std::vector<std::string>& ranges,
             const std::vector<std::string>& defines, QueryOutput output, int precision, bool verbose,
             const PlotRequest& plot, bool doublePrecision = false);

// Translate MODEL (with the -D values) in a scratch directory and write its chain to
// `output` (standard output when empty) as "mtx-market" (the generator Q in Matrix Market
// coordinate format) or "states" (CSV of each row's coordinates and valuation). Exit
// status 0, the translation's code, 1 when the chain has no generator or FILE cannot be
// written, or 130 after Ctrl-C.
int runExport(const std::string& modelPath, const std::string& format, const std::string& output,
              const std::vector<std::string>& defines, bool doublePrecision = false);

// The distribution of MODEL's chain started in the state FROM ("0,3") at each of TIMES
// (FROM:TO:STEP or T1,T2,...), each written as the pbt file of a scratch directory and
// read by the query script QUERY; one table with the time in front, then its plot when
// one is asked for (x the time unless chosen). bound is the total error allowed over all
// states of each distribution; precision is that of the numbers printed; verbose shows
// the progress when standard error is no terminal too, and the figures of the method.
int runTransient(const std::string& modelPath, const std::string& queryFile, const std::string& from,
                 const std::string& times, double bound, const std::vector<std::string>& defines, QueryOutput output,
                 int precision, bool verbose, const PlotRequest& plot, bool doublePrecision = false);
// The expected time MODEL's chain started in FROM spends in each transient state before a
// closed class is entered (each closed-class state holding its class's entry probability),
// written as the pbt file of a scratch directory and read by QUERY; its table and plot as
// for query. verbose prints the mean time to absorption on standard error.
int runAbsorb(const std::string& modelPath, const std::string& queryFile, const std::string& from,
              const std::vector<std::string>& defines, QueryOutput output, int precision, bool verbose,
              const PlotRequest& plot, bool doublePrecision = false);

// The exit status of every usage error.
constexpr int kUsageError = 2;
// Reports a usage error on standard error, as CLI11 does: the text and a pointer to
// --help; returns kUsageError.
int usageError(const std::string& text);
// Splits each NAME=VALUE argument of -D; false (reported as a usage error) for one
// without "=".
bool parseDefines(const std::vector<std::string>& arguments, DefineValues& values);

// Run the built-in self-check suite.
int runSelftest();
