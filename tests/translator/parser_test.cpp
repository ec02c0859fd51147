// Parser and enumeration: expressions are evaluated directly from a text; loops,
// state references and statements are checked through the files t_mg writes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/Pipeline.h"
#include "helpers.h"
#include "run/ErrorStorage.h"
#include "support/SmallStack.h"
#include "translator/translator.h"
#include "translator/translator_internal.h"

using namespace translator;

namespace {

std::string repeat(const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

struct ExprCase {
    const char* name;
    std::string text;
    double value;
    std::vector<int> errors;
};

void PrintTo(const ExprCase& c, std::ostream* os)
{
    *os << ::testing::PrintToString(c.text);
}

class Expressions : public ::testing::TestWithParam<ExprCase> { };

TEST_P(Expressions, Evaluate)
{
    const ExprCase& c = GetParam();
    static std::string source;
    source = c.text;
    Translation tr;
    tr.set_source(source.data(), source.size());
    ITEM size{"size", 200};
    tr.add(size);
    MGD mgd;
    tr.getsym(&mgd);
    double v = tr.expression(&mgd);
    EXPECT_DOUBLE_EQ(v, c.value);
    std::vector<int> codes;
    for (int i = 0; i < mgd.nerrors; ++i)
        codes.push_back(mgd.errors[i].code);
    EXPECT_EQ(codes, c.errors);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Expressions,
    ::testing::Values(
        ExprCase{"SubtractionGroupsRight", "10-4-3", 9, {}}, ExprCase{"MixedAdditiveGroupsRight", "10-4+3", 3, {}},
        ExprCase{"ModuloOfRightFactor", "2*3%4", 6, {}}, ExprCase{"Div", "7 div 2", 3, {}},
        ExprCase{"DivNegative", "-7 div 2", -3, {}}, ExprCase{"ModuloNegative", "-7 % 3", -1, {}},
        ExprCase{"DivGroupsRight", "8 div 4 div 2", 4, {}}, ExprCase{"SlashGroupsRight", "8/4/2", 4, {}},
        ExprCase{"DivisionByZero", "1/0", 1, {15}}, ExprCase{"ModuloByTruncatedZero", "5 % 0.5", 5, {15}},
        ExprCase{"DivByZero", "5 div 0", 5, {15}}, ExprCase{"UnaryBindsTighter", "-2*-3 + +1", 7, {}},
        ExprCase{"Parentheses", "(size-2)*2", 396, {}}, ExprCase{"UnknownName", "nosuch+1", 1, {7}},
        ExprCase{"MissingParen", "(1+2", 3, {8}}, ExprCase{"MissingOperand", "1+;", 1, {20}},
        ExprCase{"ModuloMinusOneOfMinimum", "-2147483648 % -1", 0, {}},
        // min and max: functions of two expressions where "(" follows the name.
        ExprCase{"Min", "min(size, 7.5)", 7.5, {}}, ExprCase{"Max", "max(size, 7.5)", 200, {}},
        ExprCase{"MinMaxInAChain", "2*max(1, 3)-min(2, 1)*4", 2, {}}, ExprCase{"NegatedMax", "-max(-1, -2)", 1, {}},
        ExprCase{"NestedMinMax", "max(min(size, 7), min(2, 3))", 7, {}},
        ExprCase{"CommentBeforeTheParenthesis", "min /* ( */ // (\n (4, 5)", 4, {}},
        ExprCase{"MinWithoutComma", "min(3) + 1", 4, {20}},
        ExprCase{"MinWithoutCommaBetweenArguments", "min(3 1)", 1, {20}},
        ExprCase{"MinWithoutParenthesis", "min(3, 1", 1, {8}}, ExprCase{"MinAloneIsAName", "min + 1", 1, {7}},
        ExprCase{"MaxOfThreeArguments", "max(1, 2, 3)", 2, {8}},
        ExprCase{"MinNestedTooDeep", "1+" + repeat("(", 1000) + "min(1, 2)" + repeat(")", 1000) + "+2", 3, {21}},
        // Comments between the operands and operators of a quotient.
        ExprCase{"DivisionAroundComments", "8 / /* c */ 2 //\n / 2", 8, {}},
        ExprCase{"HugeDivSaturates", "1e20 div 1", 2147483647, {}},
        // Parentheses nest up to 1000 deep; deeper is code 21 where the limit is
        // reached, and the too deep part counts as 0 (up to its ")", if any).
        ExprCase{"ThousandParentheses", repeat("(", 1000) + "7" + repeat(")", 1000), 7, {}},
        ExprCase{"ThousandAndOneParentheses", "1+" + repeat("(", 1001) + "7" + repeat(")", 1001) + "+2", 3, {21}},
        ExprCase{"HundredThousandParentheses", repeat("(", 100000) + "7" + repeat(")", 100000), 0, {21}},
        ExprCase{"HundredThousandUnclosed", repeat("(", 100000) + "7", 0, {21, 8, 8, 8, 8, 8, 8, 8, 8, 8}}),
    [](const ::testing::TestParamInfo<ExprCase>& info) { return std::string(info.param.name); });

// Chains of any length are read in a loop, not by recursion: on a stack of 256 kB a chain
// of a hundred thousand operands is read as on the main thread, grouped from the right
// as always (1-1-1-... of an odd number of terms is 1).
TEST(ExpressionChains, ReadWithoutRecursion)
{
    const struct {
        const char* label;
        std::string text;
        double value;
    } cases[] = {
        {"sum", "1" + repeat("+1", 99999), 100000},
        {"subtraction", "1" + repeat("-1", 99998), 1},
        {"product and quotient", "2" + repeat("*3/3", 50000), 2},
        {"signs", repeat("-", 100001) + "+1", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        static std::string source;
        source = c.text;
        double v = 0;
        int errors = -1;
        ASSERT_TRUE(testsupport::runWithStack(256 * 1024, [&] {
            Translation tr;
            tr.set_source(source.data(), source.size());
            MGD mgd;
            tr.getsym(&mgd);
            v = tr.expression(&mgd);
            errors = mgd.nerrors;
        }));
        EXPECT_EQ(v, c.value);
        EXPECT_EQ(errors, 0);
    }
}

class Models : public TempDirTest {
protected:
    // Translates text; returns the code.
    int run(const std::string& text)
    {
        g_errorStorage.clear();
        return t_mg(model(text).c_str());
    }
    std::string map() const { return readFile(path("m.map")); }
    std::string mtx() const { return readFile(path("m.mtx")); }
    std::string val() const { return readFile(path("m.val")); }
    std::string err() const { return readFile(path("m.err")); }
};

TEST_F(Models, TwoByTwoExample)
{
    ASSERT_EQ(run("module m [2,2];\n[0,0]->1 [1,0];\n[1,0]->2 [0,0];\n"), 0);
    EXPECT_EQ(map(), "module m[2,2];\n1\n2\n0\n0\n");
    EXPECT_EQ(mtx(), "module m[2];\n1 2,1.000000\n1 1,2.000000\n");
    EXPECT_EQ(val(), "module m[2,2];\n0\n0\n0\n0\n");
}

TEST_F(Models, StateIndexFirstCoordinateFastest)
{
    ASSERT_EQ(run("module m[3,4];\n[2,1] = 7; [2] = 3; [1] = 2.7; [0,3] = -3; [1] = 9; [1] = 2.7;\n"), 0);
    std::string expected = "module m[3,4];\n";
    int vals[12] = {0, 2, 3, 0, 0, 7, 0, 0, 0, -3, 0, 0};
    for (int v : vals)
        expected += std::to_string(v) + "\n";
    EXPECT_EQ(val(), expected);
    EXPECT_EQ(mtx(), "module m[0];\n");
}

TEST_F(Models, TargetWithoutTransitionsIsRowZero)
{
    ASSERT_EQ(run("module m[3];\n[0]->1 [1]; [1]->1 [2]; [0]->0.5 [0]; [0]->1 [1];\n"), 0);
    EXPECT_EQ(map(), "module m[3];\n1\n2\n0\n");
    EXPECT_EQ(mtx(), "module m[2];\n3 2,1.000000 1,0.500000 2,1.000000\n1 0,1.000000\n");
}

TEST_F(Models, LoopPasses)
{
    // for (i;3;3): one pass; (j;0;2.9): three; (k;1;0): none, nested braces skipped.
    ASSERT_EQ(run("module m[6];\n"
                  "for (i; 3; 3) {[i] = 10;}\n"
                  "for (j; 0; 2.9){ [j] = j+1; }\n"
                  "for (k; 1; 0) { [k] = 99; for (l; 0; 5) { [l] = 99; } }\n"
                  "[5] = 6;\n"),
              0);
    EXPECT_EQ(val(), "module m[6];\n1\n2\n3\n10\n0\n6\n");
}

TEST_F(Models, NestedLoopsSeeOuterVariables)
{
    ASSERT_EQ(run("module m[3,2];\nfor (i;0;2){ for (j;0;1){ [i,j] = 10*i+j; } }\n"), 0);
    EXPECT_EQ(val(), "module m[3,2];\n0\n10\n20\n1\n11\n21\n");
}

TEST_F(Models, EmptyChain)
{
    ASSERT_EQ(run("module empty[3];"), 0);
    EXPECT_EQ(map(), "module empty[3];\n0\n0\n0\n");
    EXPECT_EQ(mtx(), "module empty[0];\n");
    EXPECT_EQ(err(), " 1: module empty[3];\nNo errors");
}

// Loops nest up to 1000 deep; a deeper one is code 21 at its "for" and makes no pass. A
// hundred thousand of them end the same way, without exhausting the stack.
TEST_F(Models, LoopsNestAThousandDeep)
{
    auto nested = [](int depth) {
        std::string text = "module m[2];\n";
        for (int i = 0; i < depth; ++i)
            text += "for (v" + std::to_string(i) + "; 0; 0) {";
        text += "[1] = 5;";
        return text + repeat("}", depth) + "\n[0] = 3;";
    };
    ASSERT_EQ(run(nested(1000)), 0) << err();
    EXPECT_EQ(val(), "module m[2];\n3\n5\n");
    for (int depth : {1001, 100000}) {
        SCOPED_TRACE(depth);
        ASSERT_EQ(run(nested(depth)), 1);
        const std::string e = err();
        const std::string tail = "\n2,17894: Prilis hluboke vnoreni\n";
        ASSERT_GE(e.size(), tail.size());
        EXPECT_EQ(e.substr(e.size() - tail.size()), tail);
        EXPECT_EQ(g_errorStorage.get(), "Error parsing file \n\n");
    }
}

TEST_F(Models, NineteenDimensions)
{
    std::string dims = "1";
    for (int i = 1; i < 19; ++i)
        dims += ",1";
    ASSERT_EQ(run("module m[" + dims + ",1];"), 1);  // 20
    ASSERT_EQ(run("module m[" + dims + "];\n[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0] = 4;"), 0);
    EXPECT_EQ(val(), "module m[" + dims + "];\n4\n");
}

}  // namespace
