// The chain walk (a select visiting its model's chain states alone) changes no result.
// Every case of the query case files, the edge cases of chain_walk.test among them, runs
// with the walk on and off and must give the same column names and rows, each value the
// same type and the same bits, or the same exception (class, text and place). Then the
// walk is checked to be taken where the rule allows it and not elsewhere, by the loop
// steps a select takes (one per combination visited), and on a model whose results go
// past the grouping table's first buckets.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "ecta/expression/SymbolTable.h"
#include "ecta/lexer/LexicalAnalyzer.h"
#include "ecta/parsing/ECTAParser.h"
#include "ecta/values/Exceptions.h"
#include "model/Model.h"
#include "query/QueryCaseFiles.h"

namespace {

// Everything a run shows, to the bit.
std::string exactly(const std::vector<std::string>& columns, const ResultRows& rows)
{
    std::string text = "columns:";
    for (const std::string& name : columns)
        text += " " + name;
    for (const std::vector<Variant>& row : rows) {
        text += "\n(";
        for (const Variant& value : row) {
            if (value.getType() == VT_INT) {
                text += " int " + std::to_string(value.getInt());
            } else {
                const double number = value.getDouble();
                std::uint64_t bits = 0;
                std::memcpy(&bits, &number, sizeof bits);
                text += " double " + std::to_string(bits);
            }
        }
        text += " )";
    }
    return text;
}

std::string runExactly(const QueryCase& c, bool walk)
{
    QueryControl control;
    control.setChainWalk(walk);
    std::vector<std::string> columns;
    try {
        const std::unique_ptr<ResultRows> rows = runQueryCase(c, control, columns);
        return exactly(columns, *rows);
    } catch (const ExceptionBase& e) {
        return std::string("exception ") + typeid(e).name() + ": " + e.toString() + " at " +
               std::to_string(e.getFirst()) + " " + std::to_string(e.getLast());
    }
}

class ChainWalkCases : public ::testing::TestWithParam<QueryCase> { };

TEST_P(ChainWalkCases, SameResultWithTheWalkOnAndOff)
{
    const QueryCase& c = GetParam();
    SCOPED_TRACE(c.file + ".test, case " + c.id + ":\n" + c.text);
    EXPECT_EQ(runExactly(c, true), runExactly(c, false));
}

INSTANTIATE_TEST_SUITE_P(Files, ChainWalkCases, ::testing::ValuesIn(loadAllQueryCases()),
                         [](const ::testing::TestParamInfo<QueryCase>& info) { return queryCaseName(info.param); });

// A model "m" of 20 x 30 states whose chain holds the states with i % 3 == 0 and
// j % 7 == 1: 7 * 5 = 35 of 600, with p = (i + 1) / 1000 + j / 100000 and val = i * j.
class WalkedModel : public ::testing::Test {
protected:
    WalkedModel() : model("m", {20, 30}, 35)
    {
        for (int j = 0; j < 30; ++j)
            for (int i = 0; i < 20; ++i)
                if (i % 3 == 0 && j % 7 == 1)
                    model.addState(State({i, j}, (i + 1) / 1000.0 + j / 100000.0, i * j));
    }

    // The rows of the select, and the loop steps it took.
    std::string run(const std::string& text, bool walk, long long& steps)
    {
        QueryControl control;
        control.setChainWalk(walk);
        const long long limit = 1000000;
        control.setStepLimit(limit);
        LexicalAnalyzer lexer(text);
        SymbolTable symbols;
        ECTAParser parser(&lexer, &symbols, std::vector<Model*>{&model}, control);
        std::unique_ptr<AtomSelect> tree(parser.parse());
        const std::unique_ptr<ResultRows> rows(tree->evaluate());
        steps = limit - control.remainingSteps();
        return exactly(tree->getColumnNames(), *rows);
    }

    Model model;
};

struct StepCase {
    const char* query;
    bool walks;
};

TEST_F(WalkedModel, WalksWhereTheRuleAllowsAndGivesTheSameRows)
{
    const StepCase cases[] = {
        {"select sum(val[i, j]*p[i, j]) from m for i := 0 to 19, j := 0 to 29 group 1", true},
        {"select sum(i*p[i, j]), sum(p[i, j]) as P from m for i := 0 to 19, j := 0 to 29 group 1", true},
        {"select i, j, p[i, j] from m for i := 0 to 19, j := 0 to 29 where p[i, j] > 0", true},
        {"select i, j from m for j := 0 to 29, i := 0 to 19 where val[i, j] > 0 or p[i, j] > 0.5", true},
        {"select count(1), avg(p[i, j]) from m for i := 0 to 19, j := 0 to 29 where p[i, j] > 0 group 1", true},
        {"select sum(p[i, j]) from m for i := 3 to 12, j := 1 to 15 where i + j > 10 group 1", true},
        {"select count(1) from m for i := 0 to 19, j := 0 to 29 group 1", false},
        {"select avg(p[i, j]) from m for i := 0 to 19, j := 0 to 29 group 1", false},
        {"select sum(p[i, j] + 1) from m for i := 0 to 19, j := 0 to 29 group 1", false},
        {"select sum(p[i, j]) from m for i := 0 to 19, j := 0 to 29 group i", false},
        {"select sum(p[i, j]) from m for i := 0 to 19, j := 0 to i group 1", false},
        {"select sum(p[i, j]/val[i, j]) from m for i := 0 to 19, j := 0 to 29 group 1", false},
        {"select sum(p[j, i]) from m for j := 0 to 19, i := 0 to 29 group 1", true},
        {"select sum(p[i, j]*p[i + 1, j]) from m for i := 0 to 18, j := 0 to 29 group 1", false},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.query);
        long long walkedSteps = 0;
        long long allSteps = 0;
        EXPECT_EQ(run(c.query, true, walkedSteps), run(c.query, false, allSteps));
        if (c.walks)
            EXPECT_LE(walkedSteps, 35);
        else
            EXPECT_EQ(walkedSteps, allSteps);
    }
}

TEST_F(WalkedModel, RowsWithoutGroupKeepTheBucketOrderOfTheirCombinations)
{
    // The rows' identifiers are their places among all 600 combinations, so they come out
    // in the grouping table's bucket order (1 and 451 share a bucket), not in the walk's
    // order.
    const std::string query = "select i, j from m for i := 0 to 19, j := 0 to 29 where p[i, j] > 0";
    long long steps = 0;
    const std::string walked = run(query, true, steps);
    EXPECT_LE(steps, 35);
    EXPECT_EQ(walked, run(query, false, steps));
    EXPECT_EQ(walked.substr(0, 51), "columns: col1 col2\n( int 0 int 1 )\n( int 15 int 1 )");
}

}  // namespace
