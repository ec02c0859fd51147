// The subcommands of chainwell-cli. Each returns the process exit status.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "core/CoreApi.h"
#include "ecta/expression/Variant.h"

// What a failed solve prints on standard error: "Error solving model.", each collected
// text once, then every syntax error as MODEL:LINE:COL: message (English rendering).
std::string failureReport(const std::string& modelPath, const chainwell::SolveOutcome& outcome);

// Translate and solve MODEL; verbose adds the figures of the run.
int runSolve(const std::string& modelPath, bool verbose);

enum class QueryOutput { Table, Csv, Gnuplot };

// What `query --plot` draws: the file (empty: no plot; its extension is checked while the
// options are parsed), the x column's name (empty: the first column) and the y columns'
// names (empty: every column but x).
struct PlotRequest {
    std::string file;
    std::string x;
    std::vector<std::string> y;
};

// Run the query script in FILE ("-" or empty: standard input); after the result is
// printed, write its plot when one is asked for.
int runQuery(const std::string& file, QueryOutput output, const PlotRequest& plot = PlotRequest());

// Writes the plot of a query result's columns that the request names. Returns the exit
// status, after a message on standard error when it is not 0: 2 for a column name that
// the result does not have, 1 for a result that cannot be plotted (no rows, a column
// without numbers) or a file that cannot be written.
int writeQueryPlot(const PlotRequest& plot, const std::vector<std::string>& columns,
                   const std::list<std::vector<Variant>>* rows);

// Run the built-in self-check suite.
int runSelftest();
