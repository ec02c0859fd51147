// Query scripts at the edges of what the engine takes: nesting up to its limit and one
// level beyond, chains of operators of any length (read, evaluated and freed without
// recursion, so they run on a small stack too).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>

#include "ecta/script/InterpretParser.h"
#include "ecta/values/Exceptions.h"
#include "support/SmallStack.h"

namespace {

struct ScriptRun {
    bool ok = false;
    std::string rows;  // "(v, v)" per row, values as doubles
    std::string errorClass;
    std::string message;
};

ScriptRun runScript(const std::string& text)
{
    ScriptRun run;
    try {
        InterpretParser interpreter;
        std::unique_ptr<ResultRows> rows(interpreter.go(text));
        for (const std::vector<Variant>& row : *rows) {
            run.rows += "(";
            for (std::size_t i = 0; i < row.size(); ++i)
                run.rows += (i ? ", " : "") + std::to_string(row[i].getDouble());
            run.rows += ")";
        }
        run.ok = true;
    } catch (const ExceptionBase& e) {
        run.errorClass = typeid(e).name();
        run.message = e.toString();
    }
    return run;
}

std::string repeat(const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// Every kind of nesting works 1000 levels deep and is a ParserException one level
// deeper, as are the inputs that overflowed the stack before there was a limit.
TEST(QueryLimits, NestingUpToAThousandLevels)
{
    const struct {
        const char* label;
        std::string (*text)(int levels);
        const char* value;  // the row at 1000 levels
    } kinds[] = {
        {"parentheses", [](int n) { return "select " + repeat("(", n) + "1" + repeat(")", n) + " from dual"; },
         "(1.000000)"},
        {"not", [](int n) { return "select " + repeat("not ", n) + "0 from dual"; }, "(0.000000)"},
        {"function arguments",
         [](int n) { return "select " + repeat("abs(", n) + "-2" + repeat(")", n) + " from dual"; }, "(2.000000)"},
        {"subselects", [](int n) { return "select " + repeat("select ", n) + "3" + repeat(" from dual", n + 1); },
         "(3.000000)"},
        {"conditions in parentheses",
         [](int n) { return "select 1 from dual where " + repeat("(1 = 1 and ", n) + "1" + repeat(")", n); },
         "(1.000000)"},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.label);
        const ScriptRun deepest = runScript(kind.text(1000));
        EXPECT_TRUE(deepest.ok) << deepest.errorClass << ": " << deepest.message;
        EXPECT_EQ(deepest.rows, kind.value);
        const ScriptRun tooDeep = runScript(kind.text(1001));
        EXPECT_EQ(tooDeep.errorClass, "15ParserException");
        EXPECT_EQ(tooDeep.message, "Expression nested too deeply");
    }
    for (const std::string& text :
         {"select " + repeat("(", 12000) + "1" + repeat(")", 12000) + " from dual", "select " + repeat("(", 15000)}) {
        const ScriptRun run = runScript(text);
        EXPECT_EQ(run.errorClass, "15ParserException");
        EXPECT_EQ(run.message, "Expression nested too deeply");
    }
}

// A hundred thousand operands in a chain, on a stack of 256 kB: read, evaluated and
// freed in loops.
TEST(QueryLimits, LongChainsNeedNoDeepStack)
{
    const struct {
        const char* label;
        std::string text;
        const char* rows;
    } cases[] = {
        {"sum", "select 1" + repeat(" + 1", 99999) + " from dual", "(100000.000000)"},
        {"difference and product", "select 100000" + repeat(" - 2 * 1", 40000) + " from dual", "(20000.000000)"},
        {"and", "select 1 from dual where 1 = 1" + repeat(" and 1 = 1", 99999), "(1.000000)"},
        {"or", "select 7 from dual where" + repeat(" 0 or", 99999) + " 1", "(7.000000)"},
        {"and in a define", "define x := 1" + repeat(" and 1", 99999) + "; select x from dual", "(1.000000)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScriptRun run;
        ASSERT_TRUE(testsupport::runWithStack(256 * 1024, [&] { run = runScript(c.text); }));
        EXPECT_TRUE(run.ok) << run.errorClass << ": " << run.message;
        EXPECT_EQ(run.rows, c.rows);
    }
}

}  // namespace
