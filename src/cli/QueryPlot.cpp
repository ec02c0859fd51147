// chainwell-cli query --plot: the plot of a query result's columns, written after the
// result has been printed. The columns are chosen by name (--x, --y); a name that the
// result does not have is a usage error, a column that holds no number cannot be plotted.
// A sweep's table is drawn as a family of curves, one per value of its other constants.
#include <algorithm>
#include <iostream>

#include "Commands.h"
#include "core/Sweep.h"
#include "plot/Plot.h"
#include "plot/PlotColumns.h"

namespace {

int fail(int status, const std::string& message)
{
    std::cerr << "chainwell-cli: " << message << std::endl;
    return status;
}

std::string columnList(const std::vector<std::string>& columns)
{
    std::string list;
    for (const std::string& name : columns)
        list += (list.empty() ? "" : ", ") + name;
    return list;
}

}  // namespace

int writeQueryPlot(const PlotRequest& plot, const std::vector<std::string>& columns,
                   const std::list<std::vector<Variant>>* rows)
{
    auto unknown = [&columns](const char* option, const std::string& name) {
        return fail(2, std::string(option) + ": no column '" + name +
                           "' in the result (its columns: " + columnList(columns) + ")");
    };
    std::size_t x = 0;
    if (!plot.x.empty()) {
        const int found = chainwell::findPlotColumn(columns, plot.x);
        if (found < 0)
            return unknown("--x", plot.x);
        x = static_cast<std::size_t>(found);
    }
    std::vector<std::size_t> y;
    for (const std::string& name : plot.y) {
        const int found = chainwell::findPlotColumn(columns, name);
        if (found < 0)
            return unknown("--y", name);
        y.push_back(static_cast<std::size_t>(found));
    }
    // By default the constants of a sweep are no data: x is one of them or a query's
    // column, the others make the curves.
    const std::size_t varied = std::min(plot.varied, columns.size());
    if (plot.y.empty()) {
        for (std::size_t i = varied; i < columns.size(); ++i) {
            if (i != x)
                y.push_back(i);
        }
    }
    if (columns.empty())
        return fail(1, "--plot: the result has no columns");
    if (y.empty())
        return fail(1, "--plot: the result has no column to plot against '" + columns[x] + "'");
    const chainwell::PlotRows numbers = chainwell::plotRowsFromResult(rows);
    if (numbers.empty())
        return fail(1, "--plot: the result has no rows to plot");
    std::vector<std::size_t> used{x};
    used.insert(used.end(), y.begin(), y.end());
    for (std::size_t column : used) {
        if (!chainwell::columnHasNumbers(numbers, column))
            return fail(1, "--plot: column '" + columns[column] + "' holds no numbers");
    }
    chainwell::PlotData data = chainwell::plotColumns(
        columns, numbers, x, y, {chainwell::sweepCurveColumns(varied, x, y), chainwell::sweepValueText});
    data.logX = plot.logX;
    data.logY = plot.logY;
    const std::string omitted = chainwell::omissionText(chainwell::logOmissions(data));
    if (!omitted.empty())
        std::cerr << "chainwell-cli: --plot: " << omitted << std::endl;
    std::string error;
    if (!chainwell::writePlot(data, plot.file, error))
        return fail(1, "--plot: " + error);
    return 0;
}
