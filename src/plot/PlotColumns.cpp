// Column choice for plots: a query result's values as numbers, and the columns of a
// table turned into the x and the series of a plot.
#include "plot/PlotColumns.h"

#include <cmath>
#include <limits>

namespace chainwell {

namespace {

double cell(const std::vector<double>& row, std::size_t column)
{
    return column < row.size() ? row[column] : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

PlotRows plotRowsFromResult(const std::list<std::vector<Variant>>* rows)
{
    PlotRows numbers;
    if (!rows)
        return numbers;
    numbers.reserve(rows->size());
    for (const std::vector<Variant>& row : *rows) {
        std::vector<double> values;
        values.reserve(row.size());
        for (const Variant& value : row)
            values.push_back(value.getDouble());
        numbers.push_back(std::move(values));
    }
    return numbers;
}

int findPlotColumn(const std::vector<std::string>& columns, const std::string& name)
{
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i] == name)
            return static_cast<int>(i);
    }
    return -1;
}

bool columnHasNumbers(const PlotRows& rows, std::size_t column)
{
    for (const std::vector<double>& row : rows) {
        if (std::isfinite(cell(row, column)))
            return true;
    }
    return false;
}

PlotData plotColumns(const std::vector<std::string>& columns, const PlotRows& rows, std::size_t xColumn,
                     const std::vector<std::size_t>& yColumns)
{
    auto name = [&columns](std::size_t column) { return column < columns.size() ? columns[column] : std::string(); };
    PlotData data;
    data.xLabel = name(xColumn);
    data.x.reserve(rows.size());
    for (const std::vector<double>& row : rows)
        data.x.push_back(cell(row, xColumn));
    for (std::size_t column : yColumns) {
        PlotSeries series;
        series.name = name(column);
        series.y.reserve(rows.size());
        for (const std::vector<double>& row : rows)
            series.y.push_back(cell(row, column));
        data.series.push_back(std::move(series));
    }
    return data;
}

}  // namespace chainwell
