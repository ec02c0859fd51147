// Scanner and constant table: each case scans a text and compares the symbols it
// yields (with identifier texts and number values) and the syntax errors it raised.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "run/ErrorStorage.h"
#include "translator/translator_internal.h"

using namespace translator;

namespace {

struct Scanned {
    std::vector<std::string> symbols;  // "ident:x", "num:1.5", "sym:3"
    std::vector<int> errorCodes;
    long long raised = 0;  // syntax errors raised
    int status = 0;        // the scanner's status at the end
};

std::string describe(const Translation& tr)
{
    switch (tr.scan.sym) {
    case sym_ident:
        return std::string("ident:") + tr.scan.id;
    case sym_number: {
        char buf[64];
        std::snprintf(buf, sizeof buf, "num:%.9g", tr.scan.num);
        return buf;
    }
    default:
        return "sym:" + std::to_string(tr.scan.sym);
    }
}

Scanned scan(const std::string& text)
{
    static std::string source;
    source = text;
    Translation tr;
    tr.set_source(source.data(), source.size());
    MGD mgd;
    Scanned out;
    for (int i = 0; i < 100; ++i) {
        tr.getsym(&mgd);
        if (tr.scan.sym == sym_eof)
            break;
        out.symbols.push_back(describe(tr));
    }
    for (int i = 0; i < mgd.nerrors; ++i)
        out.errorCodes.push_back(mgd.errors[i].code);
    out.raised = tr.scan.raised;
    out.status = tr.scan.status;
    return out;
}

std::string S(int code)
{
    return "sym:" + std::to_string(code);
}

struct ScanCase {
    const char* name;
    std::string text;
    std::vector<std::string> symbols;
    std::vector<int> errors;
};

void PrintTo(const ScanCase& c, std::ostream* os)
{
    *os << ::testing::PrintToString(c.text);
}

class ScannerCases : public ::testing::TestWithParam<ScanCase> { };

TEST_P(ScannerCases, YieldsSymbols)
{
    const ScanCase& c = GetParam();
    Scanned got = scan(c.text);
    EXPECT_EQ(got.symbols, c.symbols);
    EXPECT_EQ(got.errorCodes, c.errors);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ScannerCases,
    ::testing::Values(ScanCase{"LongIdentifierKeepsFifteen", "abcdefghijklmnopqrst", {"ident:abcdefghijklmno"}, {}},
                      ScanCase{"KeywordsAreLowerCaseOnly",
                               "module Module for FOR div",
                               {S(sym_module), "ident:Module", S(sym_for), "ident:FOR", S(sym_div)},
                               {}},
                      ScanCase{"UnderscoreIsNoIdentifierCharacter", "a_b", {"ident:a", S(sym_nul), "ident:b"}, {}},
                      ScanCase{"PointFive", ".5", {"num:0.5"}, {}}, ScanCase{"TrailingPoint", "1.", {"num:1"}, {}},
                      ScanCase{"Exponent", "2e3 1.5E-2", {"num:2000", "num:0.0149999997"}, {}},
                      ScanCase{"ExponentWithoutDigits", "1e", {"num:1"}, {19}},
                      ScanCase{"ExponentSignWithoutDigits", "1e+ x", {"num:1", "ident:x"}, {19}},
                      ScanCase{"SecondExponentIsIdentifier", "1.5e3e2", {"num:1500", "ident:e2"}, {}},
                      ScanCase{"SinglePrecision", "0.9", {"num:0.899999976"}, {}},
                      ScanCase{"MinusAndArrow", "5-3 5->", {"num:5", S(sym_minus), "num:3", "num:5", S(sym_arrow)}, {}},
                      ScanCase{"Define", "#define size 200", {S(sym_define), "ident:size", "num:200"}, {}},
                      // "#" takes the next character whatever it is: "# define" is one word, not the
                      // directive.
                      ScanCase{"DefineMisspelt", "#defines # define #Define", {S(sym_nul), S(sym_nul), S(sym_nul)}, {}},
                      ScanCase{"BangEndsInput", "a ! b", {"ident:a"}, {}},
                      // "#" does not take a "!" into its word: the input ends there too.
                      ScanCase{"BangAfterHashEndsInput", "#! b", {S(sym_nul)}, {}},
                      ScanCase{"HighBytesAreBlanks", "a\x80\xff b\xc3x", {"ident:a", "ident:b", "ident:x"}, {}},
                      ScanCase{"OneCharacterSymbols",
                               "+*/%(),;{}[]=>",
                               {S(sym_plus), S(sym_times), S(sym_slash), S(sym_percent), S(sym_lparen), S(sym_rparen),
                                S(sym_comma), S(sym_semicolon), S(sym_lbrace), S(sym_rbrace), S(sym_lbracket),
                                S(sym_rbracket), S(sym_eql), S(sym_nul)},
                               {}},
                      // A number text without a digit converts to no value: code 19, value 0.
                      ScanCase{"LonePoint", ". 7", {"num:0", "num:7"}, {19}},
                      ScanCase{"PointExponent", ".e5", {"num:0"}, {19}},
                      // Comments are blanks; "/" that starts none divides.
                      ScanCase{"Comments",
                               "a // b ! c\nd /* e\n ! */ f/*g*/h/**/i/*/ j */k",
                               {"ident:a", "ident:d", "ident:f", "ident:h", "ident:i", "ident:k"},
                               {}},
                      ScanCase{"SlashesThatStartNoComment",
                               "a/b / /c",
                               {"ident:a", S(sym_slash), "ident:b", S(sym_slash), S(sym_slash), "ident:c"},
                               {}},
                      ScanCase{"BlockCommentsDoNotNest", "/* /* */ a */", {"ident:a", S(sym_times), S(sym_slash)}, {}},
                      ScanCase{"LineCommentAtTheEnd", "a //", {"ident:a"}, {}},
                      ScanCase{"UnterminatedComment", "a /* b", {"ident:a"}, {20}},
                      ScanCase{"UnterminatedCommentOfTwoCharacters", "a/*", {"ident:a"}, {20}},
                      ScanCase{"SlashStarSlashIsOpen", "a /*/ b", {"ident:a"}, {20}},
                      // Number texts of any length.
                      ScanCase{"LongNumberText", "0." + std::string(300, '0') + "1e300", {"num:0.100000001"}, {}}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

// An unterminated comment is reported at its "/*"; lines and columns after comments
// count as they do after blanks.
TEST(Scanner, CommentPositions)
{
    static std::string source = "a /* x\n */ b // y\n  c\n /* open\n";
    Translation tr;
    tr.set_source(source.data(), source.size());
    MGD mgd;
    tr.getsym(&mgd);
    tr.getsym(&mgd);  // b, lookahead the blank after it
    EXPECT_EQ(std::string(tr.scan.id), "b");
    EXPECT_EQ(tr.scan.row, 2);
    EXPECT_EQ(tr.scan.col, 6);
    tr.getsym(&mgd);  // c
    EXPECT_EQ(std::string(tr.scan.id), "c");
    EXPECT_EQ(tr.scan.row, 3);
    EXPECT_EQ(tr.scan.col, 4);
    tr.getsym(&mgd);
    EXPECT_EQ(tr.scan.sym, sym_eof);
    ASSERT_EQ(mgd.nerrors, 1);
    EXPECT_EQ(mgd.errors[0].row, 4);
    EXPECT_EQ(mgd.errors[0].col, 2);
    EXPECT_EQ(mgd.errors[0].code, 20);
}

TEST(Scanner, PositionsCountLinesAndColumnsFromOne)
{
    static std::string source = "ab\n  cd\r\nx";
    Translation tr;
    tr.set_source(source.data(), source.size());
    MGD mgd;
    tr.getsym(&mgd);  // ab; lookahead is the newline at 1,3
    EXPECT_EQ(tr.scan.row, 1);
    EXPECT_EQ(tr.scan.col, 3);
    tr.getsym(&mgd);  // cd; lookahead is the carriage return at 2,5
    EXPECT_EQ(std::string(tr.scan.id), "cd");
    EXPECT_EQ(tr.scan.row, 2);
    EXPECT_EQ(tr.scan.col, 5);
    tr.getsym(&mgd);  // x; end of input just after it
    EXPECT_EQ(tr.scan.row, 3);
    EXPECT_EQ(tr.scan.col, 2);
    tr.getsym(&mgd);
    EXPECT_EQ(tr.scan.sym, sym_eof);
    tr.getsym(&mgd);
    EXPECT_EQ(tr.scan.sym, sym_eof);
    EXPECT_EQ(tr.scan.row, 3);
    EXPECT_EQ(tr.scan.col, 2);
}

// Once "!" is met the input has ended for good: scanning on yields the end again and
// again, and going back to a mark before it (a loop pass) reads up to it once more.
TEST(Scanner, NothingIsReadBehindTheBang)
{
    static std::string source = "a ! b ! c";
    Translation tr;
    tr.set_source(source.data(), source.size());
    MGD mgd;
    tr.getsym(&mgd);
    const ScanMark start = tr.mark();
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 4; ++i) {
            tr.getsym(&mgd);
            EXPECT_EQ(tr.scan.sym, sym_eof) << "pass " << pass << ", symbol " << i;
            EXPECT_EQ(tr.scan.row, 1);
            EXPECT_EQ(tr.scan.col, 4);
        }
        tr.restore(start);
    }
    EXPECT_EQ(mgd.nerrors, 0);
}

TEST(Scanner, SyntaxErrorsAfterTheTenthStoreTextsOnly)
{
    g_errorStorage.clear();
    Scanned got = scan("1e 1e 1e 1e 1e 1e 1e 1e 1e 1e 1e 1e");
    EXPECT_EQ(got.errorCodes.size(), 10u);
    EXPECT_EQ(got.raised, 12);
    EXPECT_EQ(got.status, 1);
    std::string expected;
    for (int i = 0; i < 10; ++i)
        expected += "Error parsing file \n\n";
    expected += " and 2 more...";
    EXPECT_EQ(g_errorStorage.get(), expected);
}

TEST(ConstantTable, AddUpdateValue)
{
    Translation tr;
    ITEM a{"size", 200};
    EXPECT_EQ(tr.add(a), 0);
    ITEM again{"size", 5};
    EXPECT_EQ(tr.add(again), -1);
    double v = -1;
    EXPECT_EQ(tr.value("size", &v), 0);
    EXPECT_EQ(v, 200);
    EXPECT_EQ(tr.update(ITEM{"size", 7}), 0);
    EXPECT_EQ(tr.value("size", &v), 0);
    EXPECT_EQ(v, 7);
    EXPECT_EQ(tr.update(ITEM{"other", 1}), -1);
    v = 42;
    EXPECT_EQ(tr.value("missing", &v), -1);
    EXPECT_EQ(v, 42);
    EXPECT_EQ(tr.table.size(), 1u);
}

TEST(ConstantTable, GrowsBeyondAHundredEntries)
{
    Translation tr;
    for (int i = 0; i < 1000; ++i) {
        ITEM item{};
        std::snprintf(item.name, sizeof item.name, "c%d", i);
        item.value = i;
        ASSERT_EQ(tr.add(item), 0);
    }
    double v = 0;
    EXPECT_EQ(tr.value("c999", &v), 0);
    EXPECT_EQ(v, 999);
}

}  // namespace

// A translation reads its numbers as 32-bit floats, or as doubles when asked; the
// expressions compute in doubles either way. Loops run their statements from the compiled
// form after the first pass, which keeps the numbers as they were read.
TEST(Scanner, NumbersAreFloatsUnlessDoublesAreAsked)
{
    const std::string source = "module m[4];\n#define lambda 0.9\n"
                               "for (i; 0; 2) { [i]->lambda*(i+1) [i+1]; [i+1]->1e-50 [i]; }\n"
                               "[0]->0.1*3 [3];\n";
    for (const bool doubles : {false, true}) {
        SCOPED_TRACE(doubles ? "doubles" : "floats");
        const auto read = [doubles](const char* text) {
            return doubles ? std::strtod(text, nullptr) : double(std::strtof(text, nullptr));
        };
        MGD mgd;
        ::Run run;
        ASSERT_EQ(translate(source, &mgd, run, doubles), 0);
        std::vector<double> rates;
        for (int32_t e = 0; e < mgd.edges.size(); ++e)
            rates.push_back(mgd.edges.at(e).rate);
        const double lambda = read("0.9");
        const double tiny = read("1e-50");
        EXPECT_EQ(rates, (std::vector<double>{lambda, tiny, lambda * 2, tiny, lambda * 3, tiny, read("0.1") * 3}));
        free_mgd(&mgd);
    }
}
