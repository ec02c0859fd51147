// ResultFormat: the result table, CSV and Gnuplot texts of a query result.
#include "ecta/format/ResultFormat.h"

#include <algorithm>
#include <charconv>

#include "ecta/values/StringUtils.h"

namespace {

std::string cellText(const Variant& value, int precision)
{
    // Zero or a negative precision selects doubleToStr, and every value, integers included, goes
    // through getDouble.
    if (precision <= 0)
        return StringUtils::doubleToStr(value.getDouble());
    // "%.Ng" in every locale; 17 digits read back to the same double, more add nothing.
    char text[40];
    // std::to_chars writes no terminator, so the text is the range up to r.ptr. The 40 bytes hold
    // any 17-digit general form.
    const std::to_chars_result r =
        std::to_chars(text, text + sizeof text, value.getDouble(), std::chars_format::general, std::min(precision, 17));
    return std::string(text, r.ptr);
}

void appendCell(std::string& out, const std::string& text, std::size_t width)
{
    out += ' ';
    // Padding goes on the left to right-align: width 5 and "42" give "    42 " (seven characters).
    // A longer text is written whole.
    if (text.size() < width)
        out.append(width - text.size(), ' ');
    out += text;
    out += ' ';
}

// The values of a row as text, joined by separator.
std::string joinRow(const std::vector<Variant>& row, char separator, int precision)
{
    std::string line;
    for (const Variant& value : row) {
        // The separator goes between values only, with none before the first or after the last.
        if (!line.empty())
            line += separator;
        line += cellText(value, precision);
    }
    return line;
}

}  // namespace

std::string formatQueryResult(const std::vector<std::string>& columns, const std::list<std::vector<Variant>>* rows,
                              int precision)
{
    // Widths start at the header lengths and grow to the widest cell, so every row is formatted
    // before any line is written.
    std::vector<std::size_t> widths;
    for (const std::string& name : columns)
        widths.push_back(name.size());
    std::vector<std::vector<std::string>> texts;
    if (rows) {
        for (const std::vector<Variant>& row : *rows) {
            std::vector<std::string> line;
            for (std::size_t column = 0; column < row.size(); ++column) {
                line.push_back(cellText(row[column], precision));
                // Cells are visited in order, so a row longer than the header adds one zero-width
                // column at a time.
                if (column >= widths.size())
                    widths.push_back(0);
                if (line.back().size() > widths[column])
                    widths[column] = line.back().size();
            }
            texts.push_back(std::move(line));
        }
    }
    std::string out;
    // Here widths has at least one entry per column name, so indexing it stays in range.
    for (std::size_t column = 0; column < columns.size(); ++column)
        appendCell(out, columns[column], widths[column]);
    out += '\n';
    for (const std::vector<std::string>& line : texts) {
        for (std::size_t column = 0; column < line.size(); ++column)
            appendCell(out, line[column], widths[column]);
        out += '\n';
    }
    return out;
}

std::string formatQueryResultAsCVS(const std::vector<std::string>& columns, const std::list<std::vector<Variant>>* rows,
                                   int precision)
{
    std::string out;
    for (const std::string& name : columns) {
        if (!out.empty())
            out += ',';
        // Names are written between double quotes as they are, and values are left unquoted.
        out += '"';
        out += name;
        out += '"';
    }
    out += '\n';
    if (rows) {
        for (const std::vector<Variant>& row : *rows) {
            out += joinRow(row, ',', precision);
            out += '\n';
        }
    }
    return out;
}

// The column names are ignored, because the data file holds only the rows.
std::string formatQueryResultAsGnuPlot(const std::vector<std::string>&, const std::list<std::vector<Variant>>* rows,
                                       int precision)
{
    std::string out;
    if (rows) {
        for (const std::vector<Variant>& row : *rows) {
            out += joinRow(row, ' ', precision);
            out += '\n';
        }
    }
    return out;
}
