// The subcommands of chainwell-cli. Each returns the process exit status.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "core/CoreApi.h"
#include "ecta/expression/Variant.h"

// What a failed solve prints on standard error: "Error solving model.", each collected
// text once, then every syntax error as MODEL:LINE:COL: message (English rendering), then
// chainReport.
std::string failureReport(const std::string& modelPath, const chainwell::SolveOutcome& outcome);

// What a failed solve adds about where the chain fails: the closed classes (code 18)
// or the first absorbing state (code 12), one line; empty when nothing is known.
std::string chainReport(const chainwell::SolveOutcome& outcome);

// Each grouping warning as MODEL:LINE:COL: warning: message, one line each.
std::string warningReport(const std::string& modelPath, const chainwell::SolveOutcome& outcome);

// The range of --precision (significant digits); 0, the default, keeps "%g".
constexpr int kMinPrecision = 1;
constexpr int kMaxPrecision = 17;

// Translate and solve MODEL; verbose adds the figures of the run; precision (0 or
// kMinPrecision..kMaxPrecision) is that of the pbt file.
int runSolve(const std::string& modelPath, bool verbose, int precision);

enum class QueryOutput { Table, Csv, Gnuplot };

// What `query --plot` draws: the file (empty: no plot; its extension is checked while the
// options are parsed), the x column's name (empty: the first column) and the y columns'
// names (empty: every column but x).
struct PlotRequest {
    std::string file;
    std::string x;
    std::vector<std::string> y;
};

// Run the query script in FILE ("-" or empty: standard input); precision as for runSolve,
// for the numbers printed. After the result is printed, write its plot when one is
// asked for.
int runQuery(const std::string& file, QueryOutput output, int precision, const PlotRequest& plot = PlotRequest());

// Writes the plot of a query result's columns that the request names. Returns the exit
// status, after a message on standard error when it is not 0: 2 for a column name that
// the result does not have, 1 for a result that cannot be plotted (no rows, a column
// without numbers) or a file that cannot be written.
int writeQueryPlot(const PlotRequest& plot, const std::vector<std::string>& columns,
                   const std::list<std::vector<Variant>>* rows);

// Run the built-in self-check suite.
int runSelftest();
