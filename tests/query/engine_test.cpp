// Engine pieces through their own interfaces: the three result formats (exact texts),
// the grouping table's bucket order and errors, the order comparison as a strict weak
// ordering with NaN keys, counters at the int limit, and the interpreter across two runs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <list>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ecta/expression/AtomFIdentifier.h"
#include "ecta/expression/AtomFValue.h"
#include "ecta/format/ResultFormat.h"
#include "ecta/parsing/ECTAParser.h"
#include "ecta/script/InterpretParser.h"
#include "ecta/select/AtomSelect.h"
#include "ecta/select/ForCounter.h"
#include "ecta/select/GroupingSlots.h"
#include "ecta/select/QueryControl.h"
#include "ecta/select/RowOrdering.h"
#include "ecta/values/Exceptions.h"

namespace {

// Rows is the list type that the formatters take, that GroupingSlots::getRows fills and that
// evaluate returns a pointer to.
typedef std::list<std::vector<Variant>> Rows;

TEST(ResultFormat, TableAlignsRightWithOneBlankEachSide)
{
    const Rows rows{{Variant(1), Variant(0.5)}, {Variant(10), Variant(0.25)}};
    // Each column is as wide as its widest cell, right aligned. Column i holds "i", "1" and "10",
    // so it is width 2 and prints as "  i ". Column x holds up to "0.25", so it is width 4 and
    // prints as "    x ".
    EXPECT_EQ(formatQueryResult({"i", "x"}, &rows), "  i     x \n  1   0.5 \n 10  0.25 \n");
    const Rows lw{{Variant(9.96)}};
    EXPECT_EQ(formatQueryResult({"Lw"}, &lw), "   Lw \n 9.96 \n");
    const Rows none;
    // With no rows, only the header line is written.
    EXPECT_EQ(formatQueryResult({"a", "bb"}, &none), " a  bb \n");
    // A null row pointer gives the same text as an empty list.
    EXPECT_EQ(formatQueryResult({"a"}, nullptr), " a \n");
    // Integers of seven digits show in exponent form, as every value goes through a double.
    const Rows big{{Variant(1234567)}, {Variant(true)}};
    // true prints as 1, and the column takes the width of the 11-character exponent text.
    EXPECT_EQ(formatQueryResult({"n"}, &big), "           n \n 1.23457e+06 \n           1 \n");
}

TEST(ResultFormat, CsvAndGnuplot)
{
    const Rows rows{{Variant(2.5), Variant(7)}};
    // CSV quotes each header name and separates values with commas. Gnuplot writes no header and
    // separates values with a blank.
    EXPECT_EQ(formatQueryResultAsCVS({"Lw", "x"}, &rows), "\"Lw\",\"x\"\n2.5,7\n");
    EXPECT_EQ(formatQueryResultAsGnuPlot({"Lw", "x"}, &rows), "2.5 7\n");
    const Rows none;
    EXPECT_EQ(formatQueryResultAsCVS({"Lw", "x"}, &none), "\"Lw\",\"x\"\n");
    EXPECT_EQ(formatQueryResultAsGnuPlot({"Lw", "x"}, &none), "");
    // With no columns, CSV still writes an empty header line.
    EXPECT_EQ(formatQueryResultAsCVS({}, &none), "\n");
    // No escaping, and padded empty rows give empty lines.
    const Rows padded{{Variant(1)}, {}};
    EXPECT_EQ(formatQueryResultAsCVS({"a\",b"}, &padded), "\"a\",b\"\n1\n\n");
    EXPECT_EQ(formatQueryResultAsGnuPlot({"a"}, &padded), "1\n\n");
}

// Adds each id as a one-column row keyed by itself, then returns the first column in the order
// getRows lists the rows. The only accumulator is GFT_NONE, so a repeated id folds into its
// earlier row and adds none.
std::vector<int> groupOrder(const std::vector<int>& ids)
{
    const std::vector<GroupFunctionType> types{GFT_NONE};
    GroupingSlots table(&types, 100);
    for (int id : ids)
        table.addRow({Variant(id)}, Variant(id));
    Rows rows;
    table.getRows(rows);
    std::vector<int> order;
    for (const auto& row : rows)
        order.push_back(row[0].getInt());
    return order;
}

TEST(GroupingSlots, BucketOrderWithMinusOneInBucket45)
{
    // A table made with 100 has 150 buckets. This holds with null accumulator types too, since no
    // row is added.
    EXPECT_EQ(GroupingSlots(nullptr, 100).getBucketCount(), 150);
    std::vector<int> ids{-1};
    for (int i = 0; i < 50; ++i)
        ids.push_back(i);
    std::vector<int> expected;
    for (int i = 0; i < 45; ++i)
        expected.push_back(i);
    expected.push_back(-1);
    for (int i = 45; i < 50; ++i)
        expected.push_back(i);
    // The ids 0 to 49 come out in order. The -1 is added first but comes out between 44 and 45, so
    // the output follows bucket order, not order of arrival.
    EXPECT_EQ(groupOrder(ids), expected);
}

TEST(GroupingSlots, ManyGroupsKeepFirstAppearanceWithinABucket)
{
    // 300 and 0 share bucket 0 with 150; they arrive as 300, 150, 0.
    EXPECT_EQ(groupOrder({300, 1, 150, 0, 151, 300, 1}), (std::vector<int>{300, 150, 0, 1, 151}));
}

TEST(GroupingSlots, FoldsWithEveryAccumulator)
{
    // Every column folds 3, 1, 2 under the one group id 7. NONE keeps the last value (2), SUM and
    // MUL give 6, MAX 3, MIN 1. AVG gives 2.0 as a double, and COUNT gives 3 as an int.
    const std::vector<GroupFunctionType> types{GFT_NONE, GFT_SUM, GFT_MUL, GFT_MAX, GFT_MIN, GFT_AVG, GFT_COUNT};
    GroupingSlots table(&types, 100);
    for (int v : {3, 1, 2}) {
        std::vector<Variant> row(types.size(), Variant(v));
        table.addRow(row, Variant(7));
    }
    Rows rows;
    table.getRows(rows);
    ASSERT_EQ(rows.size(), 1u);
    const std::vector<Variant>& r = rows.front();
    EXPECT_EQ(r[0].getInt(), 2);
    EXPECT_EQ(r[1].getInt(), 6);
    EXPECT_EQ(r[2].getInt(), 6);
    EXPECT_EQ(r[3].getInt(), 3);
    EXPECT_EQ(r[4].getInt(), 1);
    EXPECT_EQ(r[5].getType(), VT_DOUBLE);
    EXPECT_EQ(r[5].getDouble(), 2.0);
    EXPECT_EQ(r[6].getType(), VT_INT);
    EXPECT_EQ(r[6].getInt(), 3);
}

TEST(GroupingSlots, Errors)
{
    const std::vector<GroupFunctionType> types{GFT_NONE};
    GroupingSlots table(&types, 100);
    try {
        // The table is still empty, so a double group id is rejected by its type alone, not by
        // comparison with an earlier row.
        table.addRow({Variant(1)}, Variant(0.5));
        FAIL();
    } catch (const GroupingSlotsException& e) {
        EXPECT_EQ(e.toString(), "Group ID type mismatch");
    }
    try {
        // A type value that functionForType does not know makes it throw. The delete frees the
        // result only if one is returned.
        delete GroupingSlots::functionForType(static_cast<GroupFunctionType>(7), Variant(1));
        FAIL();
    } catch (const GroupingSlotsException& e) {
        EXPECT_EQ(e.toString(), "Unknown group function");
    }
}

TEST(RowOrdering, StrictWeakOrderingWithNaNKeys)
{
    // The fixed seed makes the 2000 keys the same on every run. About a fifth are NaN, a fifth are
    // ints and the rest are doubles, all from 0 to 9, so ints and doubles tie across types.
    std::mt19937 random(7);
    std::vector<std::vector<Variant>> rows;
    for (int i = 0; i < 2000; ++i) {
        const int pick = static_cast<int>(random() % 5);
        const Variant key = pick == 0   ? Variant(std::nan(""))
                            : pick == 1 ? Variant(static_cast<int>(random() % 10))
                                        : Variant(static_cast<double>(random() % 10));
        rows.push_back({key, Variant(i)});
    }
    for (OrderType direction : {OT_ASC, OT_DESC}) {
        OrderElement key("k", direction);
        // The ordering compares rows by their positions in rows, using the column named "k" among
        // the names "k" and "n".
        RowOrdering ordering(&rows, {"k", "n"}, {&key});
        // Irreflexive, and asymmetric on every pair of a sample.
        for (int a = 0; a < 200; ++a) {
            // This covers the first 200 rows only, which gives 40000 pairs.
            EXPECT_FALSE(ordering(a, a));
            for (int b = 0; b < 200; ++b)
                EXPECT_FALSE(ordering(a, b) && ordering(b, a));
        }
        std::vector<int> positions(rows.size());
        for (std::size_t i = 0; i < positions.size(); ++i)
            positions[i] = static_cast<int>(i);
        // The sorted positions must put every NaN key after all numbers, in both directions, with
        // the numbers ascending or descending.
        std::sort(positions.begin(), positions.end(), ordering);
        bool seenNaN = false;
        for (std::size_t i = 0; i < positions.size(); ++i) {
            const double k = rows[static_cast<std::size_t>(positions[i])][0].getDouble();
            if (std::isnan(k)) {
                seenNaN = true;
                continue;
            }
            EXPECT_FALSE(seenNaN) << "a number after a NaN at " << i;
            if (i > 0) {
                const double before = rows[static_cast<std::size_t>(positions[i - 1])][0].getDouble();
                EXPECT_TRUE(direction == OT_ASC ? before <= k : before >= k);
            }
        }
        // With this seed, some NaN key is present, so the check on NaN placement is not left
        // empty.
        EXPECT_TRUE(seenNaN);
    }
}

TEST(ForCounter, StopAtIntMaxEndsTheLoop)
{
    // Exactly two rows with the last at 2147483647 show that the counter stops at the int limit
    // instead of wrapping and going on. The parser gets no models.
    LexicalAnalyzer lexer("select i from dual for i := 2147483646 to 2147483647");
    SymbolTable symbols;
    ECTAParser parser(&lexer, &symbols, nullptr);
    std::unique_ptr<AtomSelect> tree(parser.parse());
    std::unique_ptr<Rows> rows(tree->evaluate());
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ(rows->back()[0].getInt(), 2147483647);
}

// A select built without a control of the caller's (as the node's own constructor allows)
// runs under one of its own: its counters step without a limit.
TEST(AtomSelect, BuiltWithoutAControlEvaluates)
{
    SymbolTable symbols;
    std::vector<AtomEBase*> columns{new AtomFIdentifier(Token("i", TT_IDENTIFIER), &symbols)};
    std::vector<ForCounter*> counters{
        new ForCounter("i", &symbols, new AtomFValue(Token("1", TT_NUMBER)), new AtomFValue(Token("3", TT_NUMBER)))};
    // The bounds are inclusive, so 1 to 3 gives three rows.
    AtomSelect select(columns, {"i"}, {GFT_NONE}, counters, nullptr, nullptr, {}, nullptr);
    std::unique_ptr<Rows> rows(select.evaluate());
    ASSERT_EQ(rows->size(), 3u);
    EXPECT_EQ(rows->back()[0].getInt(), 3);
}

// The step limit that the fuzz target of the query interpreter sets ends a loop of two
// thousand million steps; no limit is the default.
TEST(ForCounter, StepLimitEndsALongLoop)
{
    QueryControl control;
    // A remaining count of -1 means no limit.
    EXPECT_EQ(control.remainingSteps(), -1);
    LexicalAnalyzer lexer("select i from dual for i := 0 to 2000000000 where i < 0");
    SymbolTable symbols;
    ECTAParser parser(&lexer, &symbols, {}, control);
    std::unique_ptr<AtomSelect> tree(parser.parse());
    // The limit is set after parsing and before evaluation, on the same control the parser was
    // given, and evaluation obeys it.
    control.setStepLimit(1000);
    try {
        std::unique_ptr<Rows> rows(tree->evaluate());
        ADD_FAILURE() << "no exception";
    } catch (const ForCounterException& e) {
        EXPECT_EQ(e.toString(), "Step limit reached");
    }
    // The where clause keeps no row, so only the limit ends the loop, and all 1000 steps are used
    // up.
    EXPECT_EQ(control.remainingSteps(), 0);
}

TEST(InterpretParser, SecondRunKeepsEarlierModels)
{
    // The working directory is saved so it can be restored, because "grid" is loaded relative to
    // it.
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir((std::string(CHAINWELL_TEST_DATA_DIR) + "/query").c_str()), 0);
    InterpretParser interpreter;
    std::unique_ptr<Rows> first(interpreter.go("load \"grid\" as g select p[0, 0] as a from g"));
    std::unique_ptr<Rows> second(interpreter.go("select val[3, 0] as b from g"));
    // The directory is restored before the expectations, so a failing one does not leave later
    // tests in the data directory.
    ASSERT_EQ(chdir(previous), 0);
    // The second script uses g, loaded by the first run, so models persist between go calls. The
    // column names come from the latest run only.
    EXPECT_EQ(second->front()[0].getInt(), 13);
    EXPECT_EQ(interpreter.getColumnNames(), std::vector<std::string>{"b"});
}

TEST(InterpretParser, RowsOutliveTheInterpreter)
{
    std::unique_ptr<Rows> rows;
    {
        InterpretParser interpreter;
        // The rows returned by go stay valid after the interpreter is destroyed. With n defined as
        // 3, i * n for i from 1 to 3 gives 3, 6, 9.
        rows.reset(interpreter.go("define n := 3; select i * n from dual for i := 1 to n"));
    }
    ASSERT_EQ(rows->size(), 3u);
    EXPECT_EQ(rows->back()[0].getInt(), 9);
}

}  // namespace
