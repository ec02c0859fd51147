// The three text forms of a query result, shared by the window and the command-line
// tool: the aligned table of the result view, the CSV export and the Gnuplot data file.
// Every value is written as doubleToStr(value.getDouble()), or with `precision`
// significant digits ("%.Ng", 1 to 17; more is 17) when that is above 0; a null rows pointer is an
// empty result.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "ecta/values/Variant.h"

// Header line and one line per row; every cell right-aligned in its column with one
// blank on each side; every line ends with "\n".
std::string formatQueryResult(const std::vector<std::string>& columns, const std::list<std::vector<Variant>>* rows,
                              int precision = 0);

// "\"name\"" fields joined by "," and "\n"; then the rows, values joined by ",".
std::string formatQueryResultAsCVS(const std::vector<std::string>& columns, const std::list<std::vector<Variant>>* rows,
                                   int precision = 0);

// The rows only, values joined by " ".
std::string formatQueryResultAsGnuPlot(const std::vector<std::string>& columns,
                                       const std::list<std::vector<Variant>>* rows, int precision = 0);
