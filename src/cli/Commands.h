// The subcommands of chainwell-cli. Each returns the process exit status.
#pragma once

#include <string>

#include "core/CoreApi.h"

// What a failed solve prints on standard error: "Error solving model.", each collected
// text once, then every syntax error as MODEL:LINE:COL: message (English rendering).
std::string failureReport(const std::string& modelPath, const chainwell::SolveOutcome& outcome);

// Translate and solve MODEL; verbose adds the figures of the run.
int runSolve(const std::string& modelPath, bool verbose);

enum class QueryOutput { Table, Csv, Gnuplot };
// Run the query script in FILE ("-" or empty: standard input).
int runQuery(const std::string& file, QueryOutput output);

// Run the built-in self-check suite.
int runSelftest();
