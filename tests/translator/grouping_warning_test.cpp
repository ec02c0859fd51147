// Grouping warnings: the model language groups operators of one level from the right,
// and the translator notes each chain whose value depends on that. Expressions are
// parsed directly from a table of texts and the warnings compared whole (position, text
// as written, as read, grouped from the left); whole models check that a chain is noted
// once however often a loop evaluates it, and that a warning changes nothing else.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Pipeline.h"
#include "helpers.h"
#include "run/ErrorStorage.h"
#include "run/Run.h"
#include "translator/translator.h"
#include "translator/translator_internal.h"

using namespace translator;

// Found by GoogleTest beside the type it prints.
void PrintTo(const GroupingWarning& w, std::ostream* os)
{
    *os << w.row << ":" << w.col << " '" << w.written << "' " << w.readAs << " / " << w.leftGrouped;
}

namespace {

struct Expected {
    int row, col;
    std::string written, readAs, leftGrouped;
};

bool operator==(const GroupingWarning& w, const Expected& e)
{
    return w.row == e.row && w.col == e.col && w.written == e.written && w.readAs == e.readAs &&
           w.leftGrouped == e.leftGrouped;
}

void PrintTo(const Expected& e, std::ostream* os)
{
    *os << e.row << ":" << e.col << " '" << e.written << "' " << e.readAs << " / " << e.leftGrouped;
}

// The warnings of one expression read from text, with N = 10 and a = 2 defined.
std::vector<GroupingWarning> warningsOf(const std::string& text, double* value = nullptr)
{
    static std::string source;
    source = text;
    Translation tr;
    tr.set_source(source.data(), source.size());
    tr.add(ITEM{"N", 10});
    tr.add(ITEM{"a", 2});
    MGD mgd;
    tr.getsym(&mgd);
    const double v = tr.expression(&mgd);
    if (value)
        *value = v;
    return mgd.warnings;
}

TEST(GroupingWarnings, ChainsWhoseValueDependsOnTheGrouping)
{
    const struct {
        const char* label;
        std::string text;
        std::vector<Expected> warnings;
    } cases[] = {
        {"subtraction", "N-a-1", {{1, 1, "N-a-1", "N-(a-1)", "(N-a)-1"}}},
        {"blanks kept", "N - a - 1", {{1, 1, "N - a - 1", "N - (a - 1)", "(N - a) - 1"}}},
        {"subtraction then addition", "10-4+3", {{1, 1, "10-4+3", "10-(4+3)", "(10-4)+3"}}},
        {"division", "8/4/2", {{1, 1, "8/4/2", "8/(4/2)", "(8/4)/2"}}},
        {"div", "8 div 4 div 2", {{1, 1, "8 div 4 div 2", "8 div (4 div 2)", "(8 div 4) div 2"}}},
        {"product then remainder", "2*3%4", {{1, 1, "2*3%4", "2*(3%4)", "(2*3)%4"}}},
        {"product then div", "6*7 div 4", {{1, 1, "6*7 div 4", "6*(7 div 4)", "(6*7) div 4"}}},
        {"division then product", "a/2*4", {{1, 1, "a/2*4", "a/(2*4)", "(a/2)*4"}}},
        {"long chain", "1-2-3-4", {{1, 1, "1-2-3-4", "1-(2-(3-4))", "((1-2)-3)-4"}}},
        {"addition first", "1+2-3-4", {{1, 1, "1+2-3-4", "1+(2-(3-4))", "((1+2)-3)-4"}}},
        {"signed operands", "N - -a - +1", {{1, 1, "N - -a - +1", "N - (-a - +1)", "(N - -a) - +1"}}},
        {"parenthesised operand", "(N+1) - a - 1", {{1, 1, "(N+1) - a - 1", "(N+1) - (a - 1)", "((N+1) - a) - 1"}}},
        {"inside parentheses", "2*(N-a-1)", {{1, 4, "N-a-1", "N-(a-1)", "(N-a)-1"}}},
        {"line breaks and tabs", "N -\n\t a\n - 1", {{1, 1, "N - a - 1", "N - (a - 1)", "(N - a) - 1"}}},
        {"after a line", "\n  N-a-1;", {{2, 3, "N-a-1", "N-(a-1)", "(N-a)-1"}}},
        // Comments are left out of the texts, like the blanks they stand for.
        {"comments", "N /* n */ - a // a\n - 1 /* one */;", {{1, 1, "N - a - 1", "N - (a - 1)", "(N - a) - 1"}}},
        {"min and max as operands",
         "max(N, 1)-min(a, 3)-1",
         {{1, 1, "max(N, 1)-min(a, 3)-1", "max(N, 1)-(min(a, 3)-1)", "(max(N, 1)-min(a, 3))-1"}}},
        // One chain of each level, starting at the same character.
        {"both levels",
         "8/4/2-1-1",
         {{1, 1, "8/4/2", "8/(4/2)", "(8/4)/2"}, {1, 1, "8/4/2-1-1", "8/4/2-(1-1)", "(8/4/2-1)-1"}}},
        // The other grouping divides by zero: its value is none, so the grouping matters.
        {"other grouping divides by zero", "4/(1-1)/0.5", {{1, 1, "4/(1-1)/0.5", "4/((1-1)/0.5)", "(4/(1-1))/0.5"}}},
        // Grouping that cannot change the value, or does not with these values.
        {"sum and difference", "1+2-3", {}},
        {"product and quotient", "2*3/4", {}},
        {"one operator", "N-1", {}},
        {"last operand zero", "N-a-0", {}},
        {"same both ways", "7 % 4 % 3", {}},
        {"parenthesised", "(N-a)-1", {}},
        {"only rounding apart", "1-(1/10)+(1/3)-(1/3)", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<GroupingWarning> warnings = warningsOf(c.text);
        ASSERT_EQ(warnings.size(), c.warnings.size());
        for (size_t i = 0; i < warnings.size(); ++i)
            EXPECT_EQ(warnings[i], c.warnings[i]);
    }
}

TEST(GroupingWarnings, ChangeNoValue)
{
    double value = 0;
    EXPECT_EQ(warningsOf("N-a-1", &value).size(), 1u);
    EXPECT_EQ(value, 9);
    EXPECT_EQ(warningsOf("8 div 4 div 2", &value).size(), 1u);
    EXPECT_EQ(value, 4);
}

TEST(GroupingWarnings, MessageNamesBothGroupings)
{
    GroupingWarning w;
    w.written = "N-a-1";
    w.readAs = "N-(a-1)";
    w.leftGrouped = "(N-a)-1";
    EXPECT_EQ(w.message(), "'N-a-1' is read as N-(a-1); write (N-a)-1 if that is meant");
}

class GroupingInModels : public TempDirTest {
protected:
    // Translates through a run of the test's own (its texts also go to g_errorStorage, as
    // t_mg's do), whose figures stay for the checks.
    int run(const std::string& text, const std::string& file = "m.mdl")
    {
        g_errorStorage.clear();
        last = std::make_unique<::Run>();
        const int rc = chainwell::translateToFiles(model(text, file).c_str(), SolveOptions(), DefineValues(), *last);
        last->publishErrors();
        return rc;
    }
    const std::vector<GroupingWarning>& warnings() const { return last->warnings; }

    std::unique_ptr<::Run> last;
};

// A chain in a loop body is noted once, also when its two groupings agree in some passes
// (i-1-i is 2i-1 or -1: the same for i = 0 only).
TEST_F(GroupingInModels, ChainInALoopIsNotedOnce)
{
    ASSERT_EQ(run("module m[10];\n"
                  "for (i; 0; 3) {\n"
                  "  [i] = i-1-i + 5;\n"
                  "  [i] -> 1 [i+1];\n"
                  "}\n"),
              0);
    const std::vector<GroupingWarning>& noted = warnings();
    ASSERT_EQ(noted.size(), 1u);
    EXPECT_EQ(noted[0].row, 3);
    EXPECT_EQ(noted[0].col, 9);
    EXPECT_EQ(noted[0].written, "i-1-i + 5");
    EXPECT_EQ(noted[0].readAs, "i-(1-(i + 5))");
}

// The end of a chain is found at the end of the input and at a "!" alike.
TEST_F(GroupingInModels, ChainAtTheEndOfTheInput)
{
    for (const char* end : {"", "!", " \n", "! 4-3-2"}) {
        SCOPED_TRACE(end);
        ASSERT_EQ(run(std::string("module m[2];\n#define x 5-2-1") + end), 0);
        ASSERT_EQ(warnings().size(), 1u);
        EXPECT_EQ(warnings()[0].written, "5-2-1");
        EXPECT_EQ(warnings()[0].leftGrouped, "(5-2)-1");
    }
}

TEST_F(GroupingInModels, AtMostAHundredAreKept)
{
    std::string text = "module m[2];\n";
    for (int i = 0; i < 150; ++i)
        text += "[0] = 9-" + std::to_string(i) + "-1;\n";
    ASSERT_EQ(run(text), 0);
    ASSERT_EQ(warnings().size(), 100u);
    EXPECT_EQ(warnings()[99].row, 101);
    EXPECT_EQ(warnings()[99].written, "9-99-1");
}

// A model with warnings translates to the same map, mtx and val files as the model that
// spells out the grouping it is read with, with no error text and "No errors".
TEST_F(GroupingInModels, ChangeNoGeneratedFile)
{
    const std::string tail =
        "for (i; 0; N-a-1) {\n  [i] -> N/4/2 [i+1];\n  [i+1] -> 6 div 2 div 2 [i];\n  [i] = 9-i-1;\n}\n";
    const std::string spelled =
        "for (i; 0; N-(a-1)) {\n  [i] -> N/(4/2) [i+1];\n  [i+1] -> 6 div (2 div 2) [i];\n  [i] = 9-(i-1);\n}\n";
    const std::string head = "module m[12];\n#define N 10\n#define a 3\n";
    ASSERT_EQ(run(head + tail, "w.mdl"), 0);
    EXPECT_EQ(warnings().size(), 4u);
    EXPECT_EQ(g_errorStorage.get(), "");
    ASSERT_EQ(run(head + spelled, "p.mdl"), 0);
    EXPECT_TRUE(warnings().empty());
    for (const char* ext : {".map", ".mtx", ".val"}) {
        SCOPED_TRACE(ext);
        std::string w = readFile(path(std::string("w") + ext));
        std::string p = readFile(path(std::string("p") + ext));
        EXPECT_EQ(w.substr(w.find('\n')), p.substr(p.find('\n')));
    }
    const std::string err = readFile(path("w.err"));
    EXPECT_EQ(err.substr(err.size() - 10), "\nNo errors");
}

}  // namespace
