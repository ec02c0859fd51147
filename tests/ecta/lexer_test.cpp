// Tokens and the lexical analyzer: a table of query texts and the complete token
// sequence each gives (kind, text, first, last) up to the first null; what ends the
// stream; ungetToken; and Token's description and labels.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ecta/lexer/LexicalAnalyzer.h"
#include "ecta/lexer/Token.h"

namespace {

// first and last are zero-based positions of the token's first and last character in the text, so
// "10" starting at 9 ends at 10.
struct Expected {
    TokenType type;
    std::string value;
    int first;
    int last;
};

// Every token of the text up to the first null (at most 1000, against a lexer that never
// stops). Checks that the stream stays ended after the first null.
std::vector<Token> tokenize(const std::string& text)
{
    LexicalAnalyzer lexer(text);
    std::vector<Token> tokens;
    for (int i = 0; i < 1000; ++i) {
        // Each token is copied into the vector before the unique_ptr frees the one getToken()
        // returned, so the caller owns every token it is given.
        std::unique_ptr<Token> token(lexer.getToken());
        if (!token) {
            EXPECT_EQ(nullptr, std::unique_ptr<Token>(lexer.getToken())) << "after end: " << text;
            break;
        }
        tokens.push_back(*token);
    }
    return tokens;
}

void expectTokens(const std::string& text, const std::vector<Expected>& expected)
{
    std::vector<Token> actual = tokenize(text);
    // The counts are asserted first, so the index loop below never reads past either vector.
    ASSERT_EQ(expected.size(), actual.size()) << "text: " << text;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i].type, actual[i].getType()) << text << " #" << i << ": " << actual[i];
        EXPECT_EQ(expected[i].value, actual[i].getValue()) << text << " #" << i;
        EXPECT_EQ(expected[i].first, actual[i].getFirst()) << text << " #" << i << ": " << actual[i];
        EXPECT_EQ(expected[i].last, actual[i].getLast()) << text << " #" << i << ": " << actual[i];
    }
}

TEST(LexerTest, OperatorsAndNumbers)
{
    // A sign is never joined to a number: +3 and -7 are two tokens each. Blanks count in
    // positions, as 10 at 28..29 in the spaced version below.
    expectTokens("+3-2*(-7+10)+50", {{TT_PLUS, "+", 0, 0},
                                     {TT_NUMBER, "3", 1, 1},
                                     {TT_MINUS, "-", 2, 2},
                                     {TT_NUMBER, "2", 3, 3},
                                     {TT_MULTIPLY, "*", 4, 4},
                                     {TT_LPAR, "(", 5, 5},
                                     {TT_MINUS, "-", 6, 6},
                                     {TT_NUMBER, "7", 7, 7},
                                     {TT_PLUS, "+", 8, 8},
                                     {TT_NUMBER, "10", 9, 10},
                                     {TT_RPAR, ")", 11, 11},
                                     {TT_PLUS, "+", 12, 12},
                                     {TT_NUMBER, "50", 13, 14}});
    expectTokens("  +  3 -    2 *   ( - 7  +  10 )  + 50  ", {{TT_PLUS, "+", 2, 2},
                                                              {TT_NUMBER, "3", 5, 5},
                                                              {TT_MINUS, "-", 7, 7},
                                                              {TT_NUMBER, "2", 12, 12},
                                                              {TT_MULTIPLY, "*", 14, 14},
                                                              {TT_LPAR, "(", 18, 18},
                                                              {TT_MINUS, "-", 20, 20},
                                                              {TT_NUMBER, "7", 22, 22},
                                                              {TT_PLUS, "+", 25, 25},
                                                              {TT_NUMBER, "10", 28, 29},
                                                              {TT_RPAR, ")", 31, 31},
                                                              {TT_PLUS, "+", 34, 34},
                                                              {TT_NUMBER, "50", 36, 37}});
    // A sign right after an exponent's e belongs to the number, as 1e-4 at 11..14; after a
    // complete number it is the minus operator.
    expectTokens("0.0014-1e4-1e-4", {{TT_FLOAT_NUMBER, "0.0014", 0, 5},
                                     {TT_MINUS, "-", 6, 6},
                                     {TT_FLOAT_NUMBER, "1e4", 7, 9},
                                     {TT_MINUS, "-", 10, 10},
                                     {TT_FLOAT_NUMBER, "1e-4", 11, 14}});
    expectTokens("a % b / c", {{TT_IDENTIFIER, "a", 0, 0},
                               {TT_MODULO, "%", 2, 2},
                               {TT_IDENTIFIER, "b", 4, 4},
                               {TT_DIVIDE, "/", 6, 6},
                               {TT_IDENTIFIER, "c", 8, 8}});
}

TEST(LexerTest, NumberForms)
{
    const struct {
        std::string text;
        std::vector<Expected> tokens;
    } cases[] = {
        {"12", {{TT_NUMBER, "12", 0, 1}}},
        {"10.01", {{TT_FLOAT_NUMBER, "10.01", 0, 4}}},
        {"10.e-1", {{TT_FLOAT_NUMBER, "10.e-1", 0, 5}}},
        {"1e4", {{TT_FLOAT_NUMBER, "1e4", 0, 2}}},
        {"5.", {{TT_FLOAT_NUMBER, "5.", 0, 1}}},
        {"1.5e+3", {{TT_FLOAT_NUMBER, "1.5e+3", 0, 5}}},
        {"1E5", {{TT_NUMBER, "1", 0, 0}, {TT_IDENTIFIER, "E5", 1, 2}}},
        {"1.2.3", {{TT_FLOAT_NUMBER, "1.2", 0, 2}}},
        {"2e3e4", {{TT_FLOAT_NUMBER, "2e3", 0, 2}, {TT_IDENTIFIER, "e4", 3, 4}}},
        {"1e", {{TT_FLOAT_NUMBER, "1e", 0, 1}}},
        {"1e+", {{TT_FLOAT_NUMBER, "1e+", 0, 2}}},
        {"3+-2", {{TT_NUMBER, "3", 0, 0}, {TT_PLUS, "+", 1, 1}, {TT_MINUS, "-", 2, 2}, {TT_NUMBER, "2", 3, 3}}},
        {"1+2", {{TT_NUMBER, "1", 0, 0}, {TT_PLUS, "+", 1, 1}, {TT_NUMBER, "2", 2, 2}}},
    };
    for (const auto& c : cases) {
        expectTokens(c.text, c.tokens);
    }
}

// Keywords and function names match in lower case only (Count and Sin are identifiers); an
// underscore, a lone colon, "!", "#", a single quote and non-ASCII bytes start no token and end
// the stream after the tokens before them; tab, carriage return and newline are blanks, so from
// starts at 9.
TEST(LexerTest, WordsComparisonsAndEndsOfStream)
{
    const struct {
        std::string text;
        std::vector<Expected> tokens;
    } cases[] = {
        {"define size := 200;",
         {{TT_KEYWORD, "define", 0, 5},
          {TT_IDENTIFIER, "size", 7, 10},
          {TT_ASSIGNMENT, ":=", 12, 13},
          {TT_NUMBER, "200", 15, 17},
          {TT_SEMICOLON, ";", 18, 18}}},
        {"a<>b", {{TT_IDENTIFIER, "a", 0, 0}, {TT_NOT_EQ, "<>", 1, 2}, {TT_IDENTIFIER, "b", 3, 3}}},
        {"a<=b", {{TT_IDENTIFIER, "a", 0, 0}, {TT_LESS_EQ, "<=", 1, 2}, {TT_IDENTIFIER, "b", 3, 3}}},
        {"a>=b", {{TT_IDENTIFIER, "a", 0, 0}, {TT_GREATER_EQ, ">=", 1, 2}, {TT_IDENTIFIER, "b", 3, 3}}},
        {"a=b", {{TT_IDENTIFIER, "a", 0, 0}, {TT_EQUAL, "=", 1, 1}, {TT_IDENTIFIER, "b", 2, 2}}},
        {"a< >b",
         {{TT_IDENTIFIER, "a", 0, 0}, {TT_LESS, "<", 1, 1}, {TT_GREATER, ">", 3, 3}, {TT_IDENTIFIER, "b", 4, 4}}},
        {"i:=1", {{TT_IDENTIFIER, "i", 0, 0}, {TT_ASSIGNMENT, ":=", 1, 2}, {TT_NUMBER, "1", 3, 3}}},
        {"i : = 1", {{TT_IDENTIFIER, "i", 0, 0}}},
        {"x_1", {{TT_IDENTIFIER, "x", 0, 0}}},
        {"count(i)",
         {{TT_KEYWORD, "count", 0, 4}, {TT_LPAR, "(", 5, 5}, {TT_IDENTIFIER, "i", 6, 6}, {TT_RPAR, ")", 7, 7}}},
        {"Count(i)",
         {{TT_IDENTIFIER, "Count", 0, 4}, {TT_LPAR, "(", 5, 5}, {TT_IDENTIFIER, "i", 6, 6}, {TT_RPAR, ")", 7, 7}}},
        {"p[i, j]",
         {{TT_IDENTIFIER, "p", 0, 0},
          {TT_LBRACKET, "[", 1, 1},
          {TT_IDENTIFIER, "i", 2, 2},
          {TT_COMMA, ",", 3, 3},
          {TT_IDENTIFIER, "j", 5, 5},
          {TT_RBRACKET, "]", 6, 6}}},
        {"sin log10 pow Sin x2 and or not",
         {{TT_UNARY_FUNCTION, "sin", 0, 2},
          {TT_UNARY_FUNCTION, "log10", 4, 8},
          {TT_BINARY_FUNCTION, "pow", 10, 12},
          {TT_IDENTIFIER, "Sin", 14, 16},
          {TT_IDENTIFIER, "x2", 18, 19},
          {TT_AND, "and", 21, 23},
          {TT_OR, "or", 25, 26},
          {TT_NOT, "not", 28, 30}}},
        {"\tselect\r\nfrom", {{TT_KEYWORD, "select", 1, 6}, {TT_KEYWORD, "from", 9, 12}}},
        {"1 ! 2", {{TT_NUMBER, "1", 0, 0}}},
        {"1 # 2", {{TT_NUMBER, "1", 0, 0}}},
        {"a 'b'", {{TT_IDENTIFIER, "a", 0, 0}}},
        {"a \xC3\xA9", {{TT_IDENTIFIER, "a", 0, 0}}},
        {"", {}},
        {"   \n\t ", {}},
    };
    for (const auto& c : cases) {
        expectTokens(c.text, c.tokens);
    }
}

// Comments separate tokens as blanks do; a "/" that starts none is the division. A "/*"
// without its "*/" ends the stream there.
TEST(LexerTest, Comments)
{
    const struct {
        std::string text;
        std::vector<Expected> tokens;
    } cases[] = {
        {"a // b ; c\nd", {{TT_IDENTIFIER, "a", 0, 0}, {TT_IDENTIFIER, "d", 11, 11}}},
        {"a /* b\n c */d", {{TT_IDENTIFIER, "a", 0, 0}, {TT_IDENTIFIER, "d", 12, 12}}},
        {"a/**/b/*/ x */c", {{TT_IDENTIFIER, "a", 0, 0}, {TT_IDENTIFIER, "b", 5, 5}, {TT_IDENTIFIER, "c", 14, 14}}},
        {"a / /*c*/ b", {{TT_IDENTIFIER, "a", 0, 0}, {TT_DIVIDE, "/", 2, 2}, {TT_IDENTIFIER, "b", 10, 10}}},
        {"8/2", {{TT_NUMBER, "8", 0, 0}, {TT_DIVIDE, "/", 1, 1}, {TT_NUMBER, "2", 2, 2}}},
        // Comments do not nest; what ends a comment is not read as a token.
        {"/* /* */ x */", {{TT_IDENTIFIER, "x", 9, 9}, {TT_MULTIPLY, "*", 11, 11}, {TT_DIVIDE, "/", 12, 12}}},
        {"x // ! & \"", {{TT_IDENTIFIER, "x", 0, 0}}},
        {"// only a comment", {}},
        {"x /* open", {{TT_IDENTIFIER, "x", 0, 0}}},
        {"x /*/", {{TT_IDENTIFIER, "x", 0, 0}}},
        // Inside a string there is no comment.
        {"\"a//b\" c", {{TT_STRING, "a//b", 0, 5}, {TT_IDENTIFIER, "c", 7, 7}}},
    };
    for (const auto& c : cases) {
        expectTokens(c.text, c.tokens);
    }
}

// The re-read b still starts at 10, so ungetToken() returns to that token's own start, not to the
// comment before it.
TEST(LexerTest, UngetTokenAfterAComment)
{
    LexicalAnalyzer lexer("a /* x */ b");
    std::unique_ptr<Token> a(lexer.getToken());
    std::unique_ptr<Token> b(lexer.getToken());
    lexer.ungetToken();
    std::unique_ptr<Token> again(lexer.getToken());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getValue(), "b");
    EXPECT_EQ(again->getFirst(), 10);
}

// Where the stream ended, once it has: at a character that starts no token, not at the
// end of the text or of trailing white space, and not before the lexer got there.
TEST(LexerTest, StoppedAtTellsWhereTheStreamEnded)
{
    // stoppedAt() stays -1 while tokens are still coming and when the text merely runs out;
    // otherwise it is the index of the character that stopped the stream, 2 for "!" in "1 ! 2".
    const struct {
        std::string text;
        int tokensBefore;
        int stoppedAt;
    } cases[] = {
        {"1 ! 2", 1, 2},
        {"i : = 1", 1, 2},
        {"a \xC3\xA9", 1, 2},
        {std::string("x\0y", 3), 1, 1},
        {"a b", 2, -1},
        {"a   \n\t ", 1, -1},
        {"", 0, -1},
        // An unterminated comment ends it at its "/*"; a comment at the end does not.
        {"a /* b", 1, 2},
        {"a // b", 1, -1},
        {"a /* b */", 1, -1},
    };
    for (const auto& c : cases) {
        // The text with a NUL is built with an explicit length of 3, so the NUL at index 1 is part
        // of the text and stops the stream there.
        LexicalAnalyzer lexer(c.text);
        EXPECT_FALSE(lexer.stoppedInComment()) << c.text;
        for (int i = 0; i < c.tokensBefore; ++i) {
            EXPECT_EQ(lexer.stoppedAt(), -1) << c.text;
            std::unique_ptr<Token> token(lexer.getToken());
            ASSERT_NE(token, nullptr) << c.text;
        }
        EXPECT_EQ(std::unique_ptr<Token>(lexer.getToken()), nullptr) << c.text;
        EXPECT_EQ(lexer.stoppedAt(), c.stoppedAt) << c.text;
        // A second getToken() after the end must again return null and leave stoppedAt()
        // unchanged.
        EXPECT_EQ(std::unique_ptr<Token>(lexer.getToken()), nullptr) << c.text;
        EXPECT_EQ(lexer.stoppedAt(), c.stoppedAt) << c.text;
        EXPECT_EQ(lexer.stoppedInComment(), c.text.find("/*") != std::string::npos && c.stoppedAt >= 0) << c.text;
    }
}

// Each keyword alone is one keyword token spanning 0 to its length minus 1; pi and e are plain
// identifiers whose values come from the symbol table, and i1 shows that a digit may follow
// letters.
TEST(LexerTest, EveryKeywordIsAKeyword)
{
    const char* keywords[] = {"select", "as",  "from", "for", "where", "group", "order", "limit", "to",   "step",
                              "sum",    "mul", "max",  "min", "avg",   "count", "asc",   "desc",  "load", "define"};
    for (const char* keyword : keywords) {
        expectTokens(keyword, {{TT_KEYWORD, keyword, 0, static_cast<int>(std::string(keyword).size()) - 1}});
    }
    const char* identifiers[] = {"pi", "e", "p", "val", "dual", "Select", "i1"};
    for (const char* identifier : identifiers) {
        EXPECT_EQ(TT_IDENTIFIER, tokenize(identifier).at(0).getType()) << identifier;
    }
}

TEST(LexerTest, StringLiterals)
{
    // The quotes are left out of the value but counted in the positions: "models/mm1" runs from
    // its opening quote at 5 to its closing quote at 16, and the empty string from 0 to 1.
    expectTokens("load \"models/mm1\" as m1", {{TT_KEYWORD, "load", 0, 3},
                                               {TT_STRING, "models/mm1", 5, 16},
                                               {TT_KEYWORD, "as", 18, 19},
                                               {TT_IDENTIFIER, "m1", 21, 22}});
    expectTokens("\"\"", {{TT_STRING, "", 0, 1}});
    // A newline inside quotes stays part of the string. In the unterminated case below the text
    // has 8 characters, so last is 8, one past the d at 7.
    expectTokens("\"a\nb\" x", {{TT_STRING, "a\nb", 0, 4}, {TT_IDENTIFIER, "x", 6, 6}});
    // Unterminated: the rest of the text, last at the text's length, then the end.
    expectTokens("x \"abc d", {{TT_IDENTIFIER, "x", 0, 0}, {TT_STRING, "abc d", 2, 8}});
}

// A second ungetToken() in a row has no further effect: the re-read token is a new object equal to
// the second one, p at 8 after two blanks, and the comma follows it, so select is not read again.
TEST(LexerTest, UngetTokenRereadsOneToken)
{
    LexicalAnalyzer lexer("select  p, 12");
    std::unique_ptr<Token> first(lexer.getToken());
    std::unique_ptr<Token> second(lexer.getToken());
    ASSERT_TRUE(second);
    lexer.ungetToken();
    lexer.ungetToken();  // one level only
    std::unique_ptr<Token> again(lexer.getToken());
    ASSERT_TRUE(again);
    EXPECT_NE(second.get(), again.get());
    EXPECT_EQ(second->getValue(), again->getValue());
    EXPECT_EQ(second->getType(), again->getType());
    EXPECT_EQ(8, again->getFirst());
    EXPECT_EQ(8, again->getLast());
    std::unique_ptr<Token> comma(lexer.getToken());
    ASSERT_TRUE(comma);
    EXPECT_EQ(TT_COMMA, comma->getType());
}

TEST(TokenTest, ConstructionAndDescription)
{
    // toString() is the quoted value, an underscore, the type's label and the first position; last
    // is not shown, and a Token built without positions reports -1.
    Token empty;
    EXPECT_EQ(TT_EMPTY, empty.getType());
    EXPECT_EQ("", empty.getValue());
    EXPECT_EQ(-1, empty.getFirst());
    EXPECT_EQ(-1, empty.getLast());
    EXPECT_EQ("\"\"_empty, pos -1", empty.toString());

    Token sign("+", TT_PLUS);
    EXPECT_EQ(-1, sign.getFirst());
    EXPECT_EQ("\"+\"_plus, pos -1", sign.toString());

    LexicalAnalyzer lexer("1 + 2");
    delete lexer.getToken();
    std::unique_ptr<Token> read(lexer.getToken());
    // The lexer sets the position: the + in "1 + 2" is at 2.
    EXPECT_EQ("\"+\"_plus, pos 2", read->toString());

    EXPECT_EQ("\":=\"_assigment, pos 7", Token(":=", TT_ASSIGNMENT, 7, 8).toString());
    // The table has no entry for string literals; they show the label "string".
    EXPECT_EQ("\"mm1\"_string, pos 5", Token("mm1", TT_STRING, 5, 9).toString());
}

// tokenLabels is indexed by the TokenType value, so the table's order must follow the enum for
// every kind before TT_STRING; past that, TT_STRING is read through tokenLabel() only.
TEST(TokenTest, LabelsTable)
{
    const char* expected[] = {"empty",
                              "plus",
                              "minus",
                              "multiply",
                              "divide",
                              "modulo",
                              "number",
                              "float_number",
                              "lpar",
                              "rpar",
                              "lbracket",
                              "rbracket",
                              "comma",
                              "assigment",
                              "semicolon",
                              "unary_function",
                              "binary_function",
                              "identifier",
                              "keyword",
                              "and",
                              "or",
                              "not",
                              "equal",
                              "less",
                              "greater",
                              "less_eq",
                              "greater_eq",
                              "not_eq"};
    for (int kind = 0; kind < TT_STRING; ++kind) {
        EXPECT_STREQ(expected[kind], tokenLabels[kind]) << kind;
        // tokenLabel() must give the same text as the raw table for each of these kinds.
        EXPECT_EQ(expected[kind], tokenLabel(static_cast<TokenType>(kind)));
    }
    EXPECT_EQ("string", tokenLabel(TT_STRING));
}

}  // namespace
