// Expression parser and trees: a table of expression texts and their values (int or
// double within 1e-7), the parse errors with their exact texts, the node constructors'
// and evaluators' failures, literal conversion, and the hooks a derived parser uses.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <string>

#include "ecta/expression/AtomE.h"
#include "ecta/expression/AtomFBinaryFunction.h"
#include "ecta/expression/AtomFIdentifier.h"
#include "ecta/expression/AtomFSubExpression.h"
#include "ecta/expression/AtomFUnaryFunction.h"
#include "ecta/expression/AtomFValue.h"
#include "ecta/expression/SymbolTable.h"
#include "ecta/lexer/LexicalAnalyzer.h"
#include "ecta/parsing/Parser.h"
#include "ecta/values/Exceptions.h"

namespace {

// Parses and evaluates text with a fresh symbol table.
Variant evaluateText(const std::string& text)
{
    // Takes ownership of the tree parse() returns; a null result, as for text without tokens,
    // becomes a std::runtime_error, which failureOf does not catch, so a table row that parses to
    // nothing fails the test instead of dereferencing null.
    LexicalAnalyzer lexer(text);
    SymbolTable table;
    Parser parser(&lexer, &table);
    std::unique_ptr<AtomE> tree(parser.parse());
    if (!tree) {
        throw std::runtime_error("no tree for " + text);
    }
    return tree->evaluate();
}

// The toString() of the ExceptionBase that parsing and evaluating text throws, prefixed
// with the exception's class name.
std::string failureOf(const std::string& text)
{
    // Catches only ExceptionBase and prefixes the mangled runtime class name, so an expected text
    // pins the exact class; text that evaluates without throwing gives "(no exception)", which
    // matches no expected row.
    try {
        evaluateText(text);
    } catch (const ExceptionBase& e) {
        return std::string(typeid(e).name()) + ": " + e.toString();
    }
    return "(no exception)";
}

// Integer division truncates toward zero (7/2 is 3, -7/2 is -3) and operators of one precedence
// fold left to right: 4/2/2/2*1000 goes 2, 1, 0, then 0, and 17 % 5 * 2 is 2*2 = 4; the int sum
// 2147483647+1 wraps to INT_MIN.
TEST(ExpressionTest, IntegerResults)
{
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"+3-2*(-7+10)+50", 47},
        {"  +  3 -    2 *   ( - 7  +  10 )  + 50  ", 47},
        {"4/2/2/2*1000", 0},
        {"(-(+(-4)))", 4},
        {"(-((-5)))", 5},
        {"pow(3,2)", 9},
        {"(4) + (8)", 12},
        {"7/2", 3},
        {"-7/2", -3},
        {"10-4-3", 3},
        {"-2*3+1", -5},
        {"17 % 5 * 2", 4},
        {"int(3.9)", 3},
        {"int(-3.9)", -3},
        {"2147483647+1", INT_MIN},
    };
    // Both the type and the value are checked, so a result that equals the number but arrives as a
    // double still fails.
    for (const auto& c : cases) {
        Variant v = evaluateText(c.text);
        EXPECT_EQ(VT_INT, v.getType()) << c.text << " gave " << v;
        EXPECT_EQ(c.value, v.getInt()) << c.text;
    }
}

// A double anywhere makes the result double (7/2.0 is 3.5, abs(-8)+abs(-4.0) is 12.0), a trailing
// dot or an exponent makes a literal double, and a fresh symbol table already defines pi and e.
// pow gives a double here for 10^10 and 2^-1, while pow(3,2) above is an int.
TEST(ExpressionTest, DoubleResults)
{
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"sin(1)", std::sin(1.0)},
        {"cos(7)", std::cos(7.0)},
        {"exp(10)", std::exp(10.0)},
        {"log(100)", std::log(100.0)},
        {"log10(1000)", 3.0},
        {"cos(0)*5", 5.0},
        {"cos(0)*sin(5)-(log  (  log(10000)))/sin(cos(2))",
         std::sin(5.0) - std::log(std::log(10000.0)) / std::sin(std::cos(2.0))},
        {"pow(3,exp(2))", std::pow(3.0, std::exp(2.0))},
        {"pow(sin(3),exp(2))", std::pow(std::sin(3.0), std::exp(2.0))},
        {"pi*4", 12.566370614359172},
        {"log(e)", 1.0},
        {"0.0014-1e4-1e-4", -9999.9987},
        {"10.01 * 1e-18", 1.001e-17},
        {"10.e-1", 1.0},
        {"abs(-8)+abs(-4.0)", 12.0},
        {"float(7)/2", 3.5},
        {"7/2.0", 3.5},
        {"pow(10,10)", 1e10},
        {"pow(2,-1)", 0.5},
        {"5.", 5.0},
        {"7 % 2.5 + 0.5", 1.5},
        {"sin(1", std::sin(1.0)},  // a missing closing parenthesis at the end is not reported
    };
    for (const auto& c : cases) {
        Variant v = evaluateText(c.text);
        EXPECT_EQ(VT_DOUBLE, v.getType()) << c.text << " gave " << v;
        // The allowed error is 1e-7 relative for values above 1 in size and 1e-7 absolute below:
        // exp(10), about 22026.47, may be off by about 0.0022.
        EXPECT_NEAR(c.value, v.getDouble(), 1e-7 * std::max(1.0, std::fabs(c.value))) << c.text;
    }
    // For 1.001e-17 the bound above is an absolute 1e-7, which any tiny value meets, so this row
    // is checked again at 1e-24.
    EXPECT_NEAR(1.001e-17, evaluateText("10.01 * 1e-18").getDouble(), 1e-24);
}

// A missing operand at the end ("3+", "3*", "-") reports the null token with its source suffix; an
// unclosed parenthesis or argument list reaches a node constructor with a null child and throws
// DerivationTreeException; a sign may not follow an operator, as in 2*-3; an int literal above
// INT_MAX such as 2147483648, or a float that overflows such as 1e999, is a wrong number format,
// not a wrapped value; and 7%(1/2) divides by the integer 0 that 1/2 gives.
TEST(ExpressionTest, ErrorsAndTheirTexts)
{
    const struct {
        const char* text;
        const char* failure;
    } cases[] = {
        {"1 2", "15ParserException: Unexpected token \"2\"_number, pos 2"},
        {"3+", "15ParserException: Unexpected NULL token\n (Source file: ecta/Parser line: 32)"},
        {"3*", "15ParserException: Unexpected NULL token\n (Source file: ecta/Parser line: 32)"},
        {"-", "15ParserException: Unexpected NULL token\n (Source file: ecta/Parser line: 32)"},
        {"(", "23DerivationTreeException: Subexpression must be not null"},
        {"sin(", "23DerivationTreeException: Argument must be not null"},
        {"pow(2,", "23DerivationTreeException: Arguments must be not null"},
        {"pow(", "23DerivationTreeException: Arguments must be not null"},
        {"2*-3", "15ParserException: Unexpected token \"-\"_minus, pos 2"},
        {")", "15ParserException: Unexpected token \")\"_rpar, pos 0"},
        {"1+)", "15ParserException: Unexpected token \")\"_rpar, pos 2"},
        {"3 select", "15ParserException: Unexpected token \"select\"_keyword, pos 2"},
        {"\"x\"", "15ParserException: Unexpected token \"x\"_string, pos 0"},
        {"1 + \"x\"", "15ParserException: Unexpected token \"x\"_string, pos 4"},
        {"[1]", "15ParserException: Unexpected token \"[\"_lbracket, pos 0"},
        {"size * 2", "20SymbolTableException: Symbol 'size' not defined"},
        {"7/0", "23DerivationTreeException: Division by zero"},
        {"7%(1/2)", "23DerivationTreeException: Division by zero"},
        {"7 % 0.5", "23DerivationTreeException: Division by zero"},
        // Literals that do not convert completely.
        {"1e", "23DerivationTreeException: Wrong number format \"1e\"_float_number, pos 0"},
        {"2 + 1e+", "23DerivationTreeException: Wrong number format \"1e+\"_float_number, pos 4"},
        {"2147483648", "23DerivationTreeException: Wrong number format \"2147483648\"_number, pos 0"},
        {"1e999", "23DerivationTreeException: Wrong number format \"1e999\"_float_number, pos 0"},
        {"99999999999999999999",
         "23DerivationTreeException: Wrong number format \"99999999999999999999\"_number, pos 0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.failure, failureOf(c.text)) << c.text;
    }
}

// Text that yields no token at all, whether empty, blank, or stopped at once by a character such
// as "!" or "#" that starts none, makes parse() return null instead of throwing.
TEST(ExpressionTest, EmptyInputGivesNoTree)
{
    for (const char* text : {"", "   ", "!", "# 1"}) {
        LexicalAnalyzer lexer(text);
        SymbolTable table;
        Parser parser(&lexer, &table);
        EXPECT_EQ(nullptr, parser.parse()) << text;
    }
}

// A ")", "," or ";" ends the expression and stays current in the parser, so the caller can see
// what ended it: "1+2) 5" gives 3 with ")" current and the 5 not parsed.
TEST(ExpressionTest, TerminationTokenIsLeftCurrent)
{
    const struct {
        const char* text;
        TokenType type;
        int value;
    } cases[] = {{"1+2) 5", TT_RPAR, 3}, {"(1+2)*3, 9", TT_COMMA, 9}, {"4; x", TT_SEMICOLON, 4}};
    for (const auto& c : cases) {
        LexicalAnalyzer lexer(c.text);
        SymbolTable table;
        Parser parser(&lexer, &table);
        std::unique_ptr<AtomE> tree(parser.parse());
        ASSERT_TRUE(tree) << c.text;
        EXPECT_EQ(c.value, tree->evaluate().getInt()) << c.text;
        EXPECT_EQ(c.type, parser.getCurrent()->getType()) << c.text;
    }
}

// Once the whole text is consumed there is no current token, and getCurrent() throws the same
// ParserException as an operator with no operand after it.
TEST(ExpressionTest, GetCurrentAtEndThrows)
{
    LexicalAnalyzer lexer("1");
    SymbolTable table;
    Parser parser(&lexer, &table);
    std::unique_ptr<AtomE> tree(parser.parse());
    try {
        parser.getCurrent();
        FAIL() << "no exception";
    } catch (const ParserException& e) {
        EXPECT_EQ("Unexpected NULL token", e.getMessage());
        EXPECT_EQ("ecta/Parser", e.getSourceFile());
        EXPECT_EQ(32, e.getLine());
    }
}

// The test reads and frees define, x and := itself, so the parser starts at 1;
// synchronizeCurrent() hands the current ";" to the caller, who frees it after the parser is gone,
// and the lexer's next token is select, so the parser has read nothing past the semicolon.
TEST(ExpressionTest, SynchronizeCurrentHandsTheTokenOver)
{
    LexicalAnalyzer lexer("define x := 1 + 2; select");
    SymbolTable table;
    delete lexer.getToken();
    delete lexer.getToken();
    delete lexer.getToken();
    Token* taken = nullptr;
    {
        Parser parser(&lexer, &table);
        std::unique_ptr<AtomE> tree(parser.parse());
        EXPECT_EQ(3, tree->evaluate().getInt());
        parser.synchronizeCurrent(&taken);
    }
    std::unique_ptr<Token> semicolon(taken);
    ASSERT_TRUE(semicolon);
    EXPECT_EQ(TT_SEMICOLON, semicolon->getType());
    std::unique_ptr<Token> next(lexer.getToken());
    ASSERT_TRUE(next);
    EXPECT_EQ("select", next->getValue());
}

// Names are looked up on each evaluate(), not at parse time: an undefined i parses but fails when
// evaluated, then i = 1 gives 10 + pi as a double, and i = 2 with pi set to the int 0 gives the
// int 20.
TEST(ExpressionTest, IdentifiersAreReadAtEveryEvaluation)
{
    LexicalAnalyzer lexer("i * 10 + pi");
    SymbolTable table;
    Parser parser(&lexer, &table);
    std::unique_ptr<AtomE> tree(parser.parse());
    EXPECT_THROW(tree->evaluate(), SymbolTableException);
    table.addSymbol("i", Variant(1));
    EXPECT_NEAR(10 + M_PI, tree->evaluate().getDouble(), 1e-12);
    table.setValue("i", Variant(2));
    table.setValue("pi", Variant(0));
    Variant second = tree->evaluate();
    EXPECT_EQ(VT_INT, second.getType());
    EXPECT_EQ(20, second.getInt());
}

// A parser that ends expressions also at keywords and counts factor calls, as a derived
// select parser does: the base rules must reach both through their virtual slots.
class KeywordEndingParser : public Parser {
public:
    using Parser::Parser;
    // Counts every parseF() call, including those for factors inside parentheses.
    int factors = 0;

    AtomF* parseF() override
    {
        ++factors;
        return Parser::parseF();
    }
    // Keeps every base terminator and adds any keyword token.
    bool isETerminationToken(Token* token) override
    {
        return Parser::isETerminationToken(token) || token->getType() == TT_KEYWORD;
    }
};

// With x = 1 the value is 1 + 2 * 2 = 5; parsing stops at the keyword from, which stays current,
// so the base rules reached isETerminationToken and parseF through the overrides.
TEST(ExpressionTest, DerivedParserHooksAreUsed)
{
    LexicalAnalyzer lexer("1 + 2 * (3 - x) from dual");
    SymbolTable table;
    table.addSymbol("x", Variant(1));
    KeywordEndingParser parser(&lexer, &table);
    std::unique_ptr<AtomE> tree(parser.parse());
    ASSERT_TRUE(tree);
    EXPECT_EQ(5, tree->evaluate().getInt());
    EXPECT_EQ(5, parser.factors);  // 1, 2, (...), 3, x
    EXPECT_EQ("from", parser.getCurrent()->getValue());
}

// An AtomFValue built from an identifier token throws with the token's description in the text; a
// null subexpression or unary argument also throws.
TEST(ExpressionNodesTest, ConstructorFailures)
{
    const Token plus("+", TT_PLUS);
    try {
        AtomFValue value(Token("x", TT_IDENTIFIER, 3, 3));
        FAIL();
    } catch (const DerivationTreeException& e) {
        EXPECT_EQ("Wrong token type \"x\"_identifier, pos 3", e.toString());
    }
    EXPECT_THROW(AtomFSubExpression(nullptr), DerivationTreeException);
    EXPECT_THROW(AtomFUnaryFunction(Token("sin", TT_UNARY_FUNCTION), nullptr), DerivationTreeException);
    // A constructor that throws has not taken its other argument; the caller frees it.
    std::unique_ptr<AtomEBase> kept(new AtomFValue(Token("1", TT_NUMBER)));
    EXPECT_THROW(AtomFBinaryFunction(Token("pow", TT_BINARY_FUNCTION), kept.get(), nullptr), DerivationTreeException);
    EXPECT_THROW(AtomFBinaryFunction(Token("pow", TT_BINARY_FUNCTION), nullptr, kept.get()), DerivationTreeException);
    // kept still evaluates to 1 after both throws, so neither constructor deleted it; the
    // unique_ptr frees it once.
    EXPECT_EQ(1, kept->evaluate().getInt());
}

// One term with a single number factor and no multiplicative chain; the caller hands it to the
// node that holds it.
AtomT* termOf(int value)
{
    return new AtomT(new AtomFValue(Token(std::to_string(value), TT_NUMBER)), nullptr);
}

TEST(ExpressionNodesTest, EvaluationFailures)
{
    // An identifier argument shows that the argument is evaluated before the name is checked.
    SymbolTable table;
    AtomFUnaryFunction unknownUnary(Token("tan", TT_UNARY_FUNCTION),
                                    new AtomFIdentifier(Token("q", TT_IDENTIFIER), &table));
    EXPECT_THROW(unknownUnary.evaluate(), SymbolTableException);
    table.addSymbol("q", Variant(1));
    try {
        unknownUnary.evaluate();
        FAIL();
    } catch (const DerivationTreeException& e) {
        EXPECT_EQ("Unknown unary function", e.toString());
    }

    // The token type is set by hand, so the name max, which the lexer reads as a keyword, reaches
    // the binary-function evaluator and is rejected there.
    AtomFBinaryFunction unknownBinary(Token("max", TT_BINARY_FUNCTION), new AtomFValue(Token("1", TT_NUMBER)),
                                      new AtomFValue(Token("2", TT_NUMBER)));
    try {
        unknownBinary.evaluate();
        FAIL();
    } catch (const DerivationTreeException& e) {
        EXPECT_EQ("Unknown binary function", e.toString());
    }

    // The sign of an AtomE is its first token; a * there fails at evaluation, not at construction,
    // with the token's description in the text.
    AtomE badSign(Token("*", TT_MULTIPLY, 4, 4), termOf(2), nullptr);
    try {
        badSign.evaluate();
        FAIL();
    } catch (const DerivationTreeException& e) {
        EXPECT_EQ("Unexpected unary operator\"*\"_multiply, pos 4", e.toString());
    }

    // A link of the additive chain that carries * is rejected when evaluated.
    AtomE badAdditive(Token("+", TT_PLUS), termOf(2), new AtomE2(Token("*", TT_MULTIPLY, 2, 2), termOf(3), nullptr));
    try {
        badAdditive.evaluate();
        FAIL();
    } catch (const DerivationTreeException& e) {
        EXPECT_EQ("Unexpected operator \"*\"_multiply, pos 2", e.toString());
    }

    // Likewise a + inside a multiplicative chain.
    AtomE badMultiplicative(
        Token("+", TT_PLUS),
        new AtomT(new AtomFValue(Token("2", TT_NUMBER)),
                  new AtomT2(Token("+", TT_PLUS, 1, 1), new AtomFValue(Token("3", TT_NUMBER)), nullptr)),
        nullptr);
    try {
        badMultiplicative.evaluate();
        FAIL();
    } catch (const DerivationTreeException& e) {
        EXPECT_EQ("Unexpected operator \"+\"_plus, pos 1", e.toString());
    }
    // A failed evaluation leaves the tree as it was.
    EXPECT_THROW(badMultiplicative.evaluate(), DerivationTreeException);
}

TEST(ExpressionNodesTest, UnaryFunctionsByName)
{
    const struct {
        const char* name;
        Variant argument;
        Variant expected;
    } cases[] = {
        {"int", Variant(3.9), Variant(3)}, {"int", Variant(-3.9), Variant(-3)},  {"float", Variant(7), Variant(7.0)},
        {"abs", Variant(-8), Variant(8)},  {"abs", Variant(-4.0), Variant(4.0)}, {"log10", Variant(100), Variant(2.0)},
    };
    for (const auto& c : cases) {
        // std::to_string writes a double with six decimals, so the text parsed is, for example,
        // int(3.900000) or abs(-4.000000).
        std::string literal = c.argument.getType() == VT_INT ? std::to_string(c.argument.getInt())
                                                             : std::to_string(c.argument.getDouble());
        // A negative literal is a signed expression.
        LexicalAnalyzer lexer(std::string(c.name) + "(" + literal + ")");
        SymbolTable table;
        Parser parser(&lexer, &table);
        std::unique_ptr<AtomE> tree(parser.parse());
        Variant actual = tree->evaluate();
        EXPECT_EQ(c.expected.getType(), actual.getType()) << c.name << " " << c.argument;
        // The type is checked separately, so getDouble() compares int and double results alike.
        EXPECT_DOUBLE_EQ(c.expected.getDouble(), actual.getDouble()) << c.name << " " << c.argument;
    }
}

}  // namespace
