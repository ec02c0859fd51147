// The subcommands of chainwell-cli. Each returns the process exit status.
#pragma once

#include <string>

// Translate and solve MODEL; verbose adds the figures of the run.
int runSolve(const std::string& modelPath, bool verbose);

enum class QueryOutput { Table, Csv, Gnuplot };
// Run the query script in FILE ("-" or empty: standard input).
int runQuery(const std::string& file, QueryOutput output);

// Run the built-in self-check suite.
int runSelftest();
