// Plots of the columns of a table of numbers: a query result or any other rows with
// named columns. The front ends choose the columns by name; this turns the choice into
// the data of a plot.
#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <vector>

#include "ecta/values/Variant.h"
#include "plot/Plot.h"

namespace chainwell {

// Rows of numbers, one value per column. A row may be shorter than the columns (a query
// result padded by its limit has empty rows): its missing cells count as no number.
using PlotRows = std::vector<std::vector<double>>;

// The rows of a query result as numbers (each value's getDouble()); null gives no rows.
PlotRows plotRowsFromResult(const std::list<std::vector<Variant>>* rows);

// The position of the first column named `name`, or -1 when there is none.
int findPlotColumn(const std::vector<std::string>& columns, const std::string& name);

// Whether the column holds at least one finite number.
bool columnHasNumbers(const PlotRows& rows, std::size_t column);

// The plot of column xColumn against each of yColumns (in that order), labelled and
// named by the columns; missing cells become NaN, which the plot skips.
PlotData plotColumns(const std::vector<std::string>& columns, const PlotRows& rows, std::size_t xColumn,
                     const std::vector<std::size_t>& yColumns);

}  // namespace chainwell
