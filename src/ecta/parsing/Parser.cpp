// Parser: recursive-descent rules of the arithmetic expression grammar. Each rule keeps
// the nodes it has built in unique_ptrs until they are handed to their parent, so a parse
// that throws frees its partial tree.
#include "ecta/parsing/Parser.h"

#include <memory>
#include <utility>
#include <vector>

#include "ecta/expression/AtomFBinaryFunction.h"
#include "ecta/expression/AtomFIdentifier.h"
#include "ecta/expression/AtomFSubExpression.h"
#include "ecta/expression/AtomFUnaryFunction.h"
#include "ecta/expression/AtomFValue.h"
#include "ecta/values/Exceptions.h"

Parser::Parser(LexicalAnalyzer* lexer, SymbolTable* symbolTable)
    : lexer(lexer), symbolTable(symbolTable), current(nullptr)
{
    move();
}

Parser::~Parser()
{
    delete current;
}

Parser::NestingLevel::NestingLevel(Parser& parser) : parser(parser)
{
    if (parser.nesting > kMaxNesting) {
        throw ParserException("Expression nested too deeply");
    }
    ++parser.nesting;
}

Parser::NestingLevel::~NestingLevel()
{
    --parser.nesting;
}

Token* Parser::getCurrent()
{
    if (current == nullptr) {
        throw ParserException("Unexpected NULL token", "ecta/Parser", 32);
    }
    return current;
}

Token* Parser::move()
{
    delete current;
    current = nullptr;
    current = lexer->getToken();
    return current;
}

void Parser::synchronizeCurrent(Token** out)
{
    *out = current;
    current = nullptr;
}

bool Parser::isETerminationToken(Token* token)
{
    if (token == nullptr) {
        return true;
    }
    TokenType type = token->getType();
    return type == TT_RPAR || type == TT_COMMA || type == TT_SEMICOLON;
}

AtomE* Parser::parse()
{
    std::unique_ptr<AtomE> tree(parseE());
    if (current == nullptr || isETerminationToken(current)) {
        return tree.release();
    }
    throw spanning(ParserException("Unexpected token " + current->toString()), current);
}

// E -> [ "+" | "-" ] T E2
AtomE* Parser::parseE()
{
    if (current == nullptr) {
        return nullptr;
    }
    Token sign("+", TT_PLUS);
    if (current->getType() == TT_PLUS || current->getType() == TT_MINUS) {
        sign = *current;
        move();
    }
    std::unique_ptr<AtomT> term(parseT());
    std::unique_ptr<AtomE2> rest(parseE2());
    AtomE* node = new AtomE(sign, term.get(), rest.get());
    term.release();
    rest.release();
    return node;
}

// T -> F T2
AtomT* Parser::parseT()
{
    std::unique_ptr<AtomF> factor(parseF());
    std::unique_ptr<AtomT2> rest(parseT2());
    AtomT* node = new AtomT(factor.get(), rest.get());
    factor.release();
    rest.release();
    return node;
}

// E2 -> ( "+" | "-" ) T E2 | nothing
// Read in a loop, so that a long chain does not deepen the recursion.
AtomE2* Parser::parseE2()
{
    std::vector<std::pair<Token, std::unique_ptr<AtomT>>> links;
    while (!isETerminationToken(current) && (current->getType() == TT_PLUS || current->getType() == TT_MINUS)) {
        Token op = *current;
        move();
        std::unique_ptr<AtomT> term(parseT());
        links.emplace_back(op, std::move(term));
    }
    return buildChain<AtomE2>(links);
}

// T2 -> ( "*" | "/" | "%" ) F T2 | nothing
// Read in a loop, so that a long chain does not deepen the recursion.
AtomT2* Parser::parseT2()
{
    std::vector<std::pair<Token, std::unique_ptr<AtomF>>> links;
    while (!isETerminationToken(current) &&
           (current->getType() == TT_MULTIPLY || current->getType() == TT_DIVIDE || current->getType() == TT_MODULO)) {
        Token op = *current;
        move();
        std::unique_ptr<AtomF> factor(parseF());
        links.emplace_back(op, std::move(factor));
    }
    return buildChain<AtomT2>(links);
}

// F -> "(" E ")" | number | float | unary "(" E ")" | binary "(" E "," E ")" | identifier
// The punctuation around arguments is skipped without checking its kind.
AtomF* Parser::parseF()
{
    const NestingLevel level(*this);
    Token token = *getCurrent();
    switch (token.getType()) {
    case TT_LPAR: {
        move();
        std::unique_ptr<AtomE> expression(parseE());
        AtomF* node = new AtomFSubExpression(expression.get());
        expression.release();
        std::unique_ptr<AtomF> guard(node);
        move();
        return guard.release();
    }
    case TT_NUMBER:
    case TT_FLOAT_NUMBER: {
        AtomF* node = new AtomFValue(token);
        move();
        return node;
    }
    case TT_UNARY_FUNCTION: {
        move();
        move();
        std::unique_ptr<AtomE> argument(parseE());
        AtomF* node = new AtomFUnaryFunction(token, argument.get());
        argument.release();
        move();
        return node;
    }
    case TT_BINARY_FUNCTION: {
        move();
        move();
        std::unique_ptr<AtomE> argument1(parseE());
        move();
        std::unique_ptr<AtomE> argument2(parseE());
        move();
        AtomF* node = new AtomFBinaryFunction(token, argument1.get(), argument2.get());
        argument1.release();
        argument2.release();
        return node;
    }
    case TT_IDENTIFIER: {
        AtomF* node = new AtomFIdentifier(token, symbolTable);
        move();
        return node;
    }
    default:
        throw spanning(ParserException("Unexpected token " + token.toString()), &token);
    }
}
