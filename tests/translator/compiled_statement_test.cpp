// Statements in loops run from a compiled form after their first reading. Each model of
// the table is translated twice, once reading every statement on every pass and once
// with compiled statements, and everything a translation leaves must be the same to the
// byte: its code, the texts in g_errorStorage, the generated files and the grouping
// warnings. The models put into loop bodies what makes the compiled form hand a statement
// back to the parser, on some passes and not others.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/Pipeline.h"
#include "helpers.h"
#include "run/ErrorStorage.h"
#include "run/Run.h"
#include "translator/translator.h"
#include "translator/translator_internal.h"

namespace {

struct Outcome {
    int code = 0;
    std::string messages;
    std::vector<std::string> files;  // err, map, mtx, val; "(none)" for a missing one
    std::vector<std::string> warnings;

    bool operator==(const Outcome& o) const
    {
        return code == o.code && messages == o.messages && files == o.files && warnings == o.warnings;
    }
};

void PrintTo(const Outcome& o, std::ostream* os)
{
    *os << "code " << o.code << "\nmessages:\n" << o.messages;
    for (const std::string& f : o.files)
        *os << "\n--- file:\n" << f.substr(0, 2000);
    for (const std::string& w : o.warnings)
        *os << "\nwarning " << w;
}

struct Case {
    const char* name;
    std::string model;
    long long steps = -1;  // the run's limit of statements and loop passes
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.model;
}

class CompiledStatements : public TempDirTest, public ::testing::WithParamInterface<Case> {
protected:
    Outcome translate(bool compiled)
    {
        const std::string source = model(GetParam().model);
        Outcome o;
        ::Run run;
        run.limits.compiledStatements = compiled;
        run.limits.steps = GetParam().steps;
        o.code = chainwell::translateToFiles(source.c_str(), SolveOptions(), DefineValues(), run);
        o.messages = run.errors().get();
        for (const char* ext : {"err", "map", "mtx", "val"}) {
            const std::string file = path(std::string("m.") + ext);
            o.files.push_back(testsupport::fileExists(file) ? readFile(file) : "(none)");
            std::remove(file.c_str());
        }
        for (const GroupingWarning& w : run.warnings)
            o.warnings.push_back(std::to_string(w.row) + ":" + std::to_string(w.col) + " " + w.message());
        return o;
    }
};

TEST_P(CompiledStatements, LeaveWhatReadingEveryPassLeaves)
{
    const Outcome read = translate(false);
    const Outcome compiled = translate(true);
    EXPECT_EQ(compiled, read);
}

// Loops nested `depth` deep, each with a variable of its own and one pass but the
// outermost's two, around one statement.
std::string deepLoops(int depth)
{
    std::string s = "module m[2];\nfor (a0;0;1){";
    for (int k = 1; k < depth; ++k)
        s += " for (a" + std::to_string(k) + ";0;0){";
    s += " [a0] -> 1 [1-a0];";
    s += std::string(size_t(depth), '}') + "\n";
    return s;
}

std::string longSum(int terms)
{
    std::string s = "i";
    for (int k = 1; k < terms; ++k)
        s += "+1";
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Models, CompiledStatements,
    ::testing::Values(
        Case{"Tandem", "module t[4,4];\n#define n 3\nfor (a;0;n-1){ for (b;0;n){ [a,b] -> 0.9 [a+1,b]; } }\n"
                       "for (a;1;n){ for (b;0;n-1){ [a,b] -> 1 [a-1,b+1]; } }\n"
                       "for (a;0;n){ for (b;1;n){ [a,b] -> 1.1 [a,b-1]; [a,b] = a + b * 2 - -b; } }\n"},
        // Reading would raise an error on some passes only.
        Case{"TargetOutOfRangeOnTheLastPass", "module m[4];\nfor (i;0;3){ [i] -> 1 [i+1]; }\n"},
        Case{"SourceOutOfRangeOnTheLastPass", "module m[4];\nfor (i;0;4){ [i] -> 1 [0]; }\n"},
        Case{"NegativeCoordinate", "module m[4,2];\nfor (i;0;3){ [2-i, 1] = i; }\n"},
        Case{"DivisionByZeroOnOnePass", "module m[5];\nfor (i;0;4){ [i] = 6/(i-1) + 7 % (i-2) + 9 div (i-3); }\n"},
        // Without its report, 1/0 would be a NaN that "div" turns into 0.
        Case{"DivisionByZeroHiddenByDiv", "module m[5];\nfor (i;0;4){ [i] = 5 div (1/(i-1)); }\n"},
        Case{"ModuloOfAFraction", "module m[5];\nfor (i;0;4){ [i] = 7 % (i/4); [i] -> 1 [0]; }\n"},
        Case{"RateNegativeFromTheThirdPass", "module m[5];\nfor (i;0;4){ [i] -> 1.5 - i/2 [0]; }\n"},
        Case{"RateBeyondFloats", "module m[5];\nfor (i;0;4){ [i] -> 1e37 * (1 + 20*i) [0]; }\n"},
        Case{"RateNotANumber", "module m[3];\nfor (i;0;2){ [i] -> (1e308*10 - 1e308*10) * i [0]; }\n"},
        Case{"NegativeZeroRate", "module m[3];\nfor (i;0;2){ [i] -> -0 * i [2-i]; }\n"},
        Case{"ValuationBeyond32Bits", "module m[4];\nfor (i;0;3){ [i] = 1e9 * i; }\n"},
        // A chain whose grouping changes its value on some passes only: noted once, at
        // the first pass where it does.
        Case{"GroupingMattersFromTheSecondPass", "module m[4];\nfor (i;0;3){ [i] = 10 - i - i; [i] -> 8/i/2 [0]; }\n"},
        Case{"GroupingNeverMatters", "module m[4];\nfor (i;0;3){ [i] = 10 - 0 - i + 3 * 2 % 5; }\n"},
        // What the compiled form does not cover stays with the parser on every pass.
        Case{"MoreCoordinatesThanDimensions", "module m[3];\nfor (i;0;2){ [i,0] = 1; [i] -> 1 [0]; }\n"},
        Case{"FewerCoordinatesThanDimensions", "module m[3,3];\nfor (i;0;2){ [i] -> 2 [i,1]; }\n"},
        Case{"UnknownNameOnEveryPass", "module m[3];\nfor (i;0;2){ [i] -> x [0]; [i] = i; }\n"},
        Case{"MissingSemicolon", "module m[3];\nfor (i;0;2){ [i] = i [i] -> 1 [0]; }\n"},
        Case{"MissingBracket", "module m[3];\nfor (i;0;2){ [i = i; [i] -> 1 [0]; }\n"},
        Case{"BadNumber", "module m[3];\nfor (i;0;2){ [i] = 1e; [i] -> 1 [0]; }\n"},
        Case{"DeepParentheses",
             "module m[3];\nfor (i;0;2){ [i] = " + std::string(70, '(') + "i" + std::string(70, ')') + "; }\n"},
        Case{"LongChain",
             "module m[200];\nfor (i;0;2){ [i] = " + longSum(100) + "; [" + longSum(100) + "] -> 1 [i]; }\n"},
        Case{"SignsAndParentheses", "module m[9];\nfor (i;0;3){ [--i+ +(2*(i div 2))] -> -(-(i+1)) [+i]; }\n"},
        Case{"NamesOfNestedLoops", "module m[3,3,3];\nfor (i;0;2){ for (j;0;2){ [i,j,0] -> 1 [j,i,1]; }\n"
                                   "  for (k;0;2){ [i,k,2] = k - i; } [i,i,i] -> i+1 [0,0,0]; }\n"},
        Case{"LoopAfterAStatement", "module m[3];\nfor (i;0;2){ [i] = i; for (7;0;1){ } [i] -> 1 [0]; }\n"},
        Case{"EndOfInputInTheBody", "module m[3];\nfor (i;0;2){ [i] -> 1 [0]; [i] = 2 ! }\n"},
        // The text ends right after an operator inside a loop: the last symbol has no
        // successor (it once led back to itself, and compiling the statement never ended).
        Case{"TextEndsAfterAnOperatorInALoop", "module m[3,2];\nfor (i;0;2){ for (j;0;1){ [i,j] -> 1 [(i+"},
        Case{"ManyErrors", "module m[3];\nfor (i;0;20){ [i] -> 1 [0]; }\n"},
        // min and max, and comments between the symbols of a statement.
        Case{"MinAndMax",
             "#define c 2\nmodule m[6];\nfor (i;1;5){ [i] -> min(i, c)*1.5 [i-1]; [i-1] -> max(1, 3-i) [i];"
             " [i] = -max(i, c) + min(min(i, 4), 9); }\n"},
        Case{"MinOfAZeroDivisorOnOnePass",
             "module m[4];\nfor (i;0;3){ [i] = min(6/(i-1), 2); [i] -> max(1, i) [0]; }\n"},
        Case{"MinWithoutCommaOnEveryPass", "module m[3];\nfor (i;0;2){ [i] = min(i); [i] -> 1 [0]; }\n"},
        Case{"MinAsALoopVariable", "module m[3];\nfor (min;0;2){ [min] -> min + 1 [0]; [min] = min(min, 1); }\n"},
        Case{"Comments", "module m[3];\nfor (i;0;2){ [i /* i */] -> 1 // one\n [0]; /* ; */ [i] = 8 / /**/ 2; }\n"},
        Case{"UnterminatedCommentInABody", "module m[3];\nfor (i;0;2){ [i] -> 1 [0]; /* [i] = 2; }\n"},
        // Loop bodies run from their compiled form, nested loops with them; the parser
        // reads what would be reported, and the run goes on after it.
        Case{
            "NestedLoopsWithBoundsOfTheOuterOnes",
            "#define n 3\nmodule m[4,4,4];\nfor (i;0;n){ [i,0,0] = i; for (j;i;n){ for (k;0;j-i){ [i,j,k] -> 1 [k,j,i]; }"
            " [i,j,0] -> 2 [0,i,j]; } for (k;n-i;n){ [k,i,1] = k+1; } }\n"},
        Case{"NumberCoordinateOutOfRangeInNestedLoops",
             "module m[6,3];\nfor (i;0;2){ for (j;0;1){ [i,j] -> 1 [i,3]; [i,j] = 1; [3,j] -> 2 [i,j]; } }\n"},
        // Recovering from its errors, reading meets the last statement inside the inner
        // loop on some passes (where c is its variable) and after it on another (where c
        // is unknown): its program, compiled inside, may not run in the outer body.
        Case{"StatementMetInsideAnotherLoopAfterAnError",
             "module a[5];#define ab} for b-2{for (c;;1){\n[b] }[c]->ab[c];}"},
        Case{"InnerLoopsOfOnePass",
             "module m[3,3];\nfor (i;0;2){ for (j;i;i){ [i,j] -> 1 [j,0]; for (k;1;1){ [k,j] = j + k; } } }\n"},
        Case{"BoundThatDividesByZeroOnOnePass",
             "module m[9,9];\nfor (i;0;3){ for (j;0;6/(i-2)){ [i,j] -> 1 [j,i]; } [i,0] = i; }\n"},
        Case{
            "BoundsOutOfRangeOrNotANumber",
            "module m[4,4];\nfor (i;0;3){ for (j;0;1e10*(i-1)){ [i,0] = j; } for (j;(1e308*10)*(i-2);1){ [i,1] -> 1 [0,0]; }"
            " [i,2] -> 1 [0,0]; }\n"},
        Case{"BoundWhoseGroupingMattersOnSomePasses",
             "module m[9,9];\nfor (i;0;3){ for (j;0;8-i-i){ [i,j] -> 1 [j,i]; } }\n"},
        Case{
            "InnerVariableThatExists",
            "#define c 1\nmodule m[3];\nfor (i;0;2){ for (i;0;1){ [i] = 9; } for (c;0;1){ [c] = 8; } [i] -> 1 [0]; }\n"},
        Case{"LoopsThatMakeNoPass",
             "module m[3,3];\nfor (i;0;2){ for (j;2;i){ [i,j] -> 1 [0,0]; for (k;0;5){ [9] = 1; } } [i,i] = i; }\n"},
        Case{"LoopWithoutAVariableAfterNestedLoops",
             "module m[3];\nfor (i;0;2){ for (j;1;0){ [j] = x1; } }\nfor (;0;1){ [0] -> 1 [1]; }\n"},
        // The parser reads the second statement where its grouping matters and records its
        // transition among those that ran from the compiled form.
        Case{"ReadTransitionsAmongBatchedOnes",
             "module m[10,10];\nfor (i;0;9){ for (j;0;9){ [i,j] -> 1 [j,i]; [j,i] -> 20-j-j [i,j]; [i,j] = j - i;"
             " [i,j] -> 3 [i,9-j]; } }\n"},
        Case{
            "StatementsThatAreAlwaysRead",
            "module m[3,3];\nfor (i;0;2){ for (j;0;2){ [i,j] -> y [0,0]; [i,j] -> 1 [j,i]; [i,j,0] = 1; [j,i] = i; } }\n"},
        Case{"StatementThatReadingEndsElsewhere",
             "module m[3,3];\nfor (i;0;2){ for (j;0;2){ [i,j] -> 1 [j,i]; [i,j] = for (k;0;1){ [k,j] = 3; } } }\n"},
        Case{"LoopWithAHeaderError", "module m[3,3];\nfor (i;0;2){ for (j 0;1){ [i,j] -> 1 [0,0]; } [i,i] = 2; }\n"},
        Case{"BodyWithAStraySymbol", "module m[3,3];\nfor (i;0;2){ for (j;0;1){ [i,j] -> 1 [0,0]; ; } [i,i] = 2; }\n"},
        Case{"EndOfInputInANestedBody", "module m[3,3];\nfor (i;0;2){ for (j;0;1){ [i,j] -> 1 [0,0]; "},
        Case{"CommentsInNestedLoops",
             "module m[3,3];\nfor (i;0;2){ /* a */ for (j /* b */;0;1) // c\n{ [i,j] -> 1 [j,i]; } }\n"},
        Case{"LoopsNestedTooDeep", deepLoops(translator::MAX_NESTING + 2)},
        // The steps run out inside nested loops, at a statement or at a pass.
        Case{"StepsRunOutInANest",
             "module m[4,4,4];\nfor (i;0;3){ for (j;0;3){ for (k;0;3){ [i,j,k] -> 1 [k,j,i]; [i,j,k] = 1; } } }\n", 77},
        Case{"StepsRunOutAtAPass",
             "module m[4,4,4];\nfor (i;0;3){ for (j;0;3){ for (k;0;3){ [i,j,k] -> 1 [k,j,i]; } } }\n", 90}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
