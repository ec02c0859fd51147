// The line for people under a failed query's report: the place of the token the failure
// names (line and column in characters) and the exception's message without the parts
// meant for developers. One table runs real queries through the core, at least one case
// per kind of exception the interpreter throws; another checks the plain message alone.
#include <gtest/gtest.h>

#include <string>

#include "core/CoreApi.h"
#include "core/DiagnosticText.h"

namespace {

const std::string kData = CHAINWELL_TEST_DATA_DIR "/query/";

using K = chainwell::QueryErrorKind;

TEST(QueryErrorLine, EveryKindOfQueryFailure)
{
    const std::string grid = "load \"" + kData + "grid\" as g\n";
    const std::string noHeader = "load \"" + kData + "noheader\" as n\n";
    const struct {
        std::string text;
        std::string errorClass;
        K kind;
        std::string line;
    } cases[] = {
        // The token's line and its column, both from 1.
        {"select 1 as a, from dual", "19ECTAParserException", K::ECTAParser,
         "line 1, column 16: Unexpected token \"from\""},
        {"select 1\n  from dual\n  where 1 +* 2", "19ECTAParserException", K::ECTAParser,
         "line 3, column 12: Unexpected token \"*\""},
        {"define x := 1;\r\nselec", "19ECTAParserException", K::ECTAParser,
         "line 2, column 1: Unexpected token \"selec\""},
        // Columns count characters: "é" is two bytes and one column.
        {"load \"\xc3\xa9\" ax", "24InterpretParserException", K::InterpretParser,
         "line 1, column 10: Unexpected preamble token \"ax\""},
        {"select 1 from dual where \"\xc3\xa9\" = 1", "19ECTAParserException", K::ECTAParser,
         "line 1, column 26: Unexpected token \"\xc3\xa9\""},
        {"select 1 from dual\n where 1 & 2", "15ParserException", K::Parser,
         "line 2, column 10: Unexpected character '&'"},
        // The place of the token that the message describes.
        {"select i from dual\nfor i = 0 to 2", "19ECTAParserException", K::ECTAParser,
         "line 2, column 7: Expected '=', found \"=\""},
        {"select 1 as from dual", "19ECTAParserException", K::ECTAParser,
         "line 1, column 13: Column identifier expected, found \"from\""},
        // No place, and the plain message would only leave out the source tail and blanks
        // of the text above it: nothing to add.
        {"", "24InterpretParserException", K::InterpretParser, ""},
        {"select 1 from", "15ParserException", K::Parser, ""},
        {"select 1 from dual group", "19ECTAParserException", K::ECTAParser, ""},
        // No place, and the text is plain already: nothing to add.
        {"select x from dual", "20SymbolTableException", K::SymbolTable, ""},
        {"define x := 1;\ndefine x := 2;\nselect x from dual", "20SymbolTableException", K::SymbolTable, ""},
        {"select 1/0 from dual", "23DerivationTreeException", K::DerivationTree, ""},
        {"select (select 1 from dual where 0) from dual", "27ECTADerivationTreeException", K::ECTADerivationTree, ""},
        {"select i from dual for i := 0.5 to 2", "19ForCounterException", K::ForCounter, ""},
        {grid + "select p[4, 0] from g", "14ModelException", K::Model, ""},
        {noHeader + "select 1 from n", "20ModelReaderException", K::ModelReader, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const chainwell::QueryOutcome outcome = chainwell::runQuery(c.text);
        ASSERT_FALSE(outcome.ok);
        EXPECT_EQ(c.errorClass, outcome.errorClass) << outcome.errorText;
        EXPECT_EQ(c.kind, outcome.kind) << outcome.errorText;
        EXPECT_EQ(c.line, chainwell::queryErrorLine(outcome, c.text)) << outcome.errorText;
    }
}

TEST(QueryErrorLine, NothingForSuccessCancelOrUnknownFailure)
{
    chainwell::QueryOutcome ok = chainwell::runQuery("select 1 from dual");
    EXPECT_EQ("", chainwell::queryErrorLine(ok, "select 1 from dual"));

    chainwell::QueryOutcome cancelled;
    cancelled.cancelled = true;
    cancelled.errorClass = "23QueryCancelledException";
    cancelled.errorText = "Query cancelled";
    EXPECT_EQ("", chainwell::queryErrorLine(cancelled, "select 1 from dual"));

    chainwell::QueryOutcome unknown;  // "unknown exception": no class, no text
    EXPECT_EQ("", chainwell::queryErrorLine(unknown, "select 1 from dual"));

    // A place outside the text (the text was changed since the run) is no place.
    chainwell::QueryOutcome outside;
    outside.kind = K::Parser;
    outside.errorClass = "15ParserException";
    outside.errorText = "Unexpected token \"x\"_identifier, pos 40";
    outside.errorFirst = 40;
    outside.errorLast = 40;
    EXPECT_EQ("Unexpected token \"x\"", chainwell::queryErrorLine(outside, "select x"));
}

TEST(QueryErrorLine, PlainMessageLeavesOutTheDeveloperParts)
{
    const struct {
        const char* text;
        const char* plain;
    } cases[] = {
        {"Symbol 'x' not defined", "Symbol 'x' not defined"},
        {"Unexpected NULL token\n (Source file: ecta/Parser line: 32)", "Unexpected NULL token"},
        {"Unexpected preamble token  NULL \n (Source file: ecta/InterpretParser line: 40)",
         "Unexpected preamble token NULL"},
        {"Unexpected token \"+\"_plus, pos 3", "Unexpected token \"+\""},
        {"Wrong number format \"1e\"_float_number, pos -1", "Wrong number format \"1e\""},
        // Identifiers may begin with "_"; strings may hold any character.
        {"Unexpected token \"_a\"_identifier, pos 12", "Unexpected token \"_a\""},
        {"Unexpected token \"a, pos 1\"_string, pos 7", "Unexpected token \"a, pos 1\""},
        {"Unexpected character '&', pos 31", "Unexpected character '&'"},
        {"Unknown indexed symbol\"q\"_identifier, pos 7", "Unknown indexed symbol\"q\""},
        {"Unexpected token \"x\"_identifier, pos", "Unexpected token \"x\"_identifier, pos"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.plain, chainwell::plainQueryMessage(c.text)) << c.text;
    }
}

}  // namespace
