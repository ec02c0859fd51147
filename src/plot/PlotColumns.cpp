// Column choice for plots: a query result's values as numbers, and the columns of a
// table turned into the x and the series of a plot.
#include "plot/PlotColumns.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace chainwell {

namespace {

// A row shorter than the column reads as a quiet NaN, which columnHasNumbers treats as no number
// and the plot skips. Every cell access below goes through here, so short rows are never indexed
// out of range.
double cell(const std::vector<double>& row, std::size_t column)
{
    return column < row.size() ? row[column] : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

// A null result yields no rows. Otherwise there is one row of doubles per result row, in list
// order, each as long as its source row.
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

// A linear scan that returns the first match, so with duplicate names the later columns are never
// found.
int findPlotColumn(const std::vector<std::string>& columns, const std::string& name)
{
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i] == name)
            return static_cast<int>(i);
    }
    return -1;
}

// Stops at the first finite cell. NaNs from missing cells and infinities do not count, so no rows
// gives false.
bool columnHasNumbers(const PlotRows& rows, std::size_t column)
{
    for (const std::vector<double>& row : rows) {
        if (std::isfinite(cell(row, column)))
            return true;
    }
    return false;
}

namespace {

// The curves of a family: the name of each combination of the curve columns' values and
// the rows that have it, in the order of first appearance.
struct Curve {
    std::string name;
    std::vector<std::size_t> rows;
};

// Each row's curve name is built as "column = valueText(value)" for each curve column, joined by
// ", ". The map holds each name's position in `found`, so curves keep their order of first
// appearance. Rows whose names match share a curve even when their values differ. valueText is
// called for each curve column of each row, so it must be set whenever curves.columns is not
// empty.
std::vector<Curve> curvesOf(const std::vector<std::string>& columns, const PlotRows& rows, const PlotCurves& curves)
{
    std::vector<Curve> found;
    std::unordered_map<std::string, std::size_t> index;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::string name;
        for (std::size_t column : curves.columns) {
            // A curve column past the end of the names reads with an empty name, as " = 1.5".
            name += (name.empty() ? "" : ", ") + (column < columns.size() ? columns[column] : std::string()) + " = " +
                    curves.valueText(cell(rows[r], column));
        }
        // emplace leaves an existing entry alone. inserted.second is true only for a new name,
        // which then gets the next index in `found`.
        const auto inserted = index.emplace(name, found.size());
        if (inserted.second)
            found.push_back(Curve{name, {}});
        found[inserted.first->second].rows.push_back(r);
    }
    return found;
}

}  // namespace

PlotData plotColumns(const std::vector<std::string>& columns, const PlotRows& rows, std::size_t xColumn,
                     const std::vector<std::size_t>& yColumns, const PlotCurves& curves)
{
    auto name = [&columns](std::size_t column) { return column < columns.size() ? columns[column] : std::string(); };
    PlotData data;
    data.xLabel = name(xColumn);
    // In the curve branch data.x stays empty; each series carries the x of its own rows.
    if (!curves.columns.empty()) {
        if (yColumns.size() == 1)
            data.yLabel = name(yColumns[0]);
        const std::vector<Curve> family = curvesOf(columns, rows, curves);
        // Series are ordered by y column first, then by curve. For y columns L, M and curves A, B
        // the order is L·A, L·B, M·A, M·B.
        for (std::size_t column : yColumns) {
            for (const Curve& curve : family) {
                PlotSeries series;
                series.name = yColumns.size() == 1 ? curve.name : name(column) + ", " + curve.name;
                for (std::size_t r : curve.rows) {
                    series.x.push_back(cell(rows[r], xColumn));
                    series.y.push_back(cell(rows[r], column));
                }
                data.series.push_back(std::move(series));
            }
        }
        return data;
    }
    // Without curve columns every series shares one x taken from all rows, so each y vector is as
    // long as the rows.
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

// For varied = 3, xColumn = 0 and yColumns {1}, this gives {2}. With varied = 0 it gives no curve
// columns.
std::vector<std::size_t> sweepCurveColumns(std::size_t varied, std::size_t xColumn,
                                           const std::vector<std::size_t>& yColumns)
{
    std::vector<std::size_t> curves;
    for (std::size_t column = 0; column < varied; ++column) {
        if (column != xColumn && std::find(yColumns.begin(), yColumns.end(), column) == yColumns.end())
            curves.push_back(column);
    }
    return curves;
}

}  // namespace chainwell
