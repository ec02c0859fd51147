// The subcommands of chainwell-cli. Each returns the process exit status.
#pragma once

#include <string>

#include "core/CoreApi.h"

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
// Run the query script in FILE ("-" or empty: standard input); precision as for runSolve,
// for the numbers printed.
int runQuery(const std::string& file, QueryOutput output, int precision);

// Run the built-in self-check suite.
int runSelftest();
