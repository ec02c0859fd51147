// Plots of the columns of a table of numbers: a query result or any other rows with
// named columns. The front ends choose the columns by name; this turns the choice into
// the data of a plot.
#pragma once

#include <cstddef>
#include <functional>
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

// Columns whose values divide the rows into curves (the constants of a sweep that are not
// on the x axis): a family of curves, one per distinct combination of their values.
struct PlotCurves {
    std::vector<std::size_t> columns;
    // How a value of such a column reads in the curve's name (a sweep writes its values
    // with sweepValueText); combinations that read alike are one curve.
    std::function<std::string(double)> valueText;
};

// The plot of column xColumn against each of yColumns (in that order), labelled and
// named by the columns; missing cells become NaN, which the plot skips. With curve
// columns, each y column is drawn as one curve per combination of their values, in the
// order of first appearance, each with the x of its own rows, named "mu = 1.5" (several
// curve columns: "mu = 1.5, c = 2"; several y columns: "L, mu = 1.5"); the y axis is
// then labelled by the y column when there is one.
PlotData plotColumns(const std::vector<std::string>& columns, const PlotRows& rows, std::size_t xColumn,
                     const std::vector<std::size_t>& yColumns, const PlotCurves& curves = PlotCurves());

// The curve columns of a sweep's table, whose first `varied` columns are the swept
// constants: those of them that are neither x nor plotted.
std::vector<std::size_t> sweepCurveColumns(std::size_t varied, std::size_t xColumn,
                                           const std::vector<std::size_t>& yColumns);

}  // namespace chainwell
