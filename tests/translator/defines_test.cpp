// The #define constants of a model as the translator finds them, and the replacement of
// their expressions by other number texts. Strategy: a table of sources, each with the
// text that every found expression spans; replacements are checked on the resulting text,
// which is what the translation then reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "translator/translator.h"

namespace {

struct SpanCase {
    const char* id;
    const char* source;
    std::vector<std::string> names;
    std::vector<std::string> spans;  // the source text of each expression
};

std::ostream& operator<<(std::ostream& out, const SpanCase& c)
{
    return out << c.id;
}

class DefineSpans : public ::testing::TestWithParam<SpanCase> { };

TEST_P(DefineSpans, ExpressionTextsAreFound)
{
    const SpanCase& c = GetParam();
    const std::string source = c.source;
    const std::vector<DefineSite> sites = find_defines(source);
    std::vector<std::string> names, spans;
    for (const DefineSite& site : sites) {
        names.push_back(site.name);
        spans.push_back(source.substr(site.begin, site.end - site.begin));
    }
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(spans, c.spans);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, DefineSpans,
    ::testing::Values(
        SpanCase{"Plain", "module m[2];\n#define a 1\n#define b 2.5\n[0]->a [1];\n", {"a", "b"}, {"1", "2.5"}},
        // An expression over several lines, with the blanks inside it kept in the span and
        // those around it left out.
        SpanCase{"MultiLine",
                 "module m[2];\n#define a   (1 +\n  2)  \n#define b -a*3\n",
                 {"a", "b"},
                 {"(1 +\n  2)", "-a*3"}},
        SpanCase{"NoBlanks", "module m[2];#define a 7#define b a/2[0]->b[1];", {"a", "b"}, {"7", "a/2"}},
        // Identifiers keep their first 15 characters.
        SpanCase{"LongName", "module m[2];\n#define abcdefghijklmnopq 4\n", {"abcdefghijklmno"}, {"4"}},
        // A #define after a state statement is not read by the translator.
        SpanCase{"AfterStatements", "module m[2];\n#define a 1\n[0]->a [1];\n#define b 2\n", {"a"}, {"1"}},
        // The header's errors do not hide the declarations; nothing is found behind "!".
        SpanCase{"BadHeader", "module m 2];\n#define a 1\n!#define b 2\n", {"a"}, {"1"}},
        // A header of more states than a translation allows builds no state space here.
        SpanCase{"HugeHeader", "module m[100000,100000];\n#define a 3\n", {"a"}, {"3"}},
        // Defines before the header are found, whatever size they give the header.
        SpanCase{"BeforeTheHeader",
                 "#define K 3\n#define L K*2 // comment\nmodule m[K+1, L];\n#define a 1\n",
                 {"K", "L", "a"},
                 {"3", "K*2", "1"}},
        SpanCase{"BeforeAHeaderOfNoState", "#define K 0\nmodule m[K];\n#define a 1\n", {"K", "a"}, {"0", "1"}},
        SpanCase{"BeforeAHugeHeader", "#define K 1e6\nmodule m[K, K];\n#define a 1\n", {"K", "a"}, {"1e6", "1"}},
        // A comment inside the expression is part of its span; one after it is not.
        SpanCase{"Comments",
                 "module m[2];\n#define a 1 + /* x */ 2 /* y */\n#define b 3 // z\n",
                 {"a", "b"},
                 {"1 + /* x */ 2", "3"}},
        // A missing expression spans nothing, where it would start.
        SpanCase{"MissingExpression", "module m[2];\n#define a ;\n", {"a"}, {""}}),
    [](const ::testing::TestParamInfo<SpanCase>& info) { return std::string(info.param.id); });

TEST(ApplyDefines, ReplacesEachExpressionByItsText)
{
    std::string source = "module m[2];\n#define a (1 +\n  2)\n#define b a*2\n[0]->b [1];\n";
    std::string problem;
    ASSERT_TRUE(apply_defines(source, {{"b", "7"}, {"a", "-0.5"}}, problem)) << problem;
    EXPECT_EQ(source, "module m[2];\n#define a -0.5\n#define b 7\n[0]->b [1];\n");
}

TEST(ApplyDefines, ReplacesADefineBeforeTheHeader)
{
    std::string source = "#define K 10\nmodule m[K+1];\n#define mu 1\n";
    std::string problem;
    ASSERT_TRUE(apply_defines(source, {{"K", "20"}, {"mu", "2"}}, problem)) << problem;
    EXPECT_EQ(source, "#define K 20\nmodule m[K+1];\n#define mu 2\n");
}

TEST(ApplyDefines, TheLastValueOfANameGivenTwiceCounts)
{
    std::string source = "module m[2];\n#define a 1\n";
    std::string problem;
    ASSERT_TRUE(apply_defines(source, {{"a", "2"}, {"a", "3"}}, problem));
    EXPECT_EQ(source, "module m[2];\n#define a 3\n");
}

TEST(ApplyDefines, UnknownNamesAndTextsThatAreNoNumberLeaveTheSourceAsItWas)
{
    const std::string original = "module m[2];\n#define a 1\n[0]->a [1];\n";
    const struct {
        DefineValues values;
        const char* problem;
    } cases[] = {
        {{{"b", "1"}}, "No #define b in the model"}, {{{"a", "2"}, {"A", "1"}}, "No #define A in the model"},
        {{{"a", "x"}}, "Not a number for a: \"x\""}, {{{"a", "1;[1]->5 [0]"}}, "Not a number for a: \"1;[1]->5 [0]\""},
        {{{"a", ""}}, "Not a number for a: \"\""},
    };
    for (const auto& c : cases) {
        std::string source = original;
        std::string problem;
        EXPECT_FALSE(apply_defines(source, c.values, problem));
        EXPECT_EQ(problem, c.problem);
        EXPECT_EQ(source, original);
    }
}

TEST(ModelNumber, TheNumbersOfTheModelLanguageWithASign)
{
    for (const char* yes : {"0", "12", "-3", "+4", "0.5", ".5", "5.", "1e3", "1.5E-2", "-2e+10"})
        EXPECT_TRUE(is_model_number(yes)) << yes;
    for (const char* no : {"", "-", ".", "e3", "1e", "1e+", "0x10", "inf", "nan", " 1", "1 ", "1..2", "--1", "1,5"})
        EXPECT_FALSE(is_model_number(no)) << no;
}

}  // namespace
