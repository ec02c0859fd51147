// Table-driven query cases: every block of tests/query/cases/*.test is one test. A block
// names its case and how to run it, gives the query text, then after a "----" line either
// the expected rows or the expected exception:
//
//   case <id> select [foo|foo3]     the text is one select, parsed by ECTAParser over the
//                                   in-memory model foo (dimensions 4, 2; (1,0) 0.75 7 and
//                                   (3,1) 0.25 17; foo3 adds (1,1) 0.125 77), or none
//   case <id> script                the text is a whole script run by InterpretParser in
//                                   tests/data/query
//   <query text, any number of lines; joined with "\n", no final line break>
//   ----
//   columns: a b                    optional: the column names
//   (5, 99)                         one line per row; ints plainly, doubles always with a
//   ()                              point or exponent (1.0, 0.75, 1e-05), any NaN as nan
//
//   ---- error <length-prefixed class name>
//   <the exception's message, exactly>
//   @ <source file> [line]          optional: the source and line the exception carries
//   at <first> <last>               optional: the bytes of the query text that the
//                                   exception names (-1 -1: none)
//
// Lines starting with "#" between blocks are comments.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "ecta/values/Exceptions.h"
#include "ecta/values/StringUtils.h"
#include "query/QueryCaseFiles.h"

namespace {

std::string render(const Variant& value)
{
    if (value.getType() == VT_INT)
        return StringUtils::intToStr(value.getInt());
    const double d = value.getDouble();
    if (std::isnan(d))
        return "nan";
    std::string text = StringUtils::doubleToStr(d);
    if (text.find_first_not_of("-0123456789") == std::string::npos)
        text += ".0";
    return text;
}

std::string render(const std::vector<Variant>& row)
{
    std::string text = "(";
    for (std::size_t i = 0; i < row.size(); ++i)
        text += (i ? ", " : "") + render(row[i]);
    return text + ")";
}

// Runs the case; fills columns and rows or rethrows the query's exception.
void runCase(const QueryCase& c, std::vector<std::string>& columns, std::vector<std::string>& rows)
{
    QueryControl control;
    const std::unique_ptr<ResultRows> result = runQueryCase(c, control, columns);
    for (const std::vector<Variant>& row : *result)
        rows.push_back(render(row));
}

class QueryCases : public ::testing::TestWithParam<QueryCase> { };

TEST_P(QueryCases, Case)
{
    const QueryCase& c = GetParam();
    SCOPED_TRACE(c.file + ".test, case " + c.id + ":\n" + c.text);
    std::vector<std::string> columns;
    std::vector<std::string> rows;
    if (!c.expectError) {
        try {
            runCase(c, columns, rows);
        } catch (const ExceptionBase& e) {
            FAIL() << "unexpected " << typeid(e).name() << ": " << e.toString();
        }
        if (c.checkColumns) {
            std::string joined;
            for (std::size_t i = 0; i < columns.size(); ++i)
                joined += (i ? " " : "") + columns[i];
            EXPECT_EQ(joined, c.columns);
        }
        EXPECT_EQ(rows, c.rows);
        return;
    }
    try {
        runCase(c, columns, rows);
        FAIL() << "expected " << c.errorClass << " \"" << c.errorMessage << "\", got " << rows.size() << " rows";
    } catch (const ExceptionBase& e) {
        EXPECT_EQ(typeid(e).name(), c.errorClass);
        EXPECT_EQ(e.getMessage(), c.errorMessage);
        if (!c.errorSource.empty()) {
            EXPECT_TRUE(e.hasSourceInfo());
            EXPECT_EQ(e.getSourceFile(), c.errorSource);
        }
        if (c.errorLine >= 0) {
            EXPECT_EQ(e.getLine(), c.errorLine);
        }
        if (c.checkSpan) {
            EXPECT_EQ(e.getFirst(), c.errorFirst);
            EXPECT_EQ(e.getLast(), c.errorLast);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, QueryCases, ::testing::ValuesIn(loadAllQueryCases()),
                         [](const ::testing::TestParamInfo<QueryCase>& info) { return queryCaseName(info.param); });

TEST(QueryCaseFiles, AreFound)
{
    EXPECT_GT(loadAllQueryCases().size(), 50u);
}

}  // namespace
