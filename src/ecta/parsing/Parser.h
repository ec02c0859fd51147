// Parser: recursive-descent parser of arithmetic expressions over a LexicalAnalyzer,
// building AtomE trees. The select parser derives from it and replaces the factor rule
// (parseF) and the test for where an expression ends (isETerminationToken).
//
// Grammar:  E  -> [+|-] T E2        E2 -> (+|-) T E2 | nothing
//           T  -> F T2              T2 -> (*|/|%) F T2 | nothing
//           F  -> ( E ) | number | float | unary ( E ) | binary ( E , E ) | identifier
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "ecta/expression/AtomE.h"
#include "ecta/expression/AtomE2.h"
#include "ecta/expression/AtomF.h"
#include "ecta/expression/AtomT.h"
#include "ecta/expression/AtomT2.h"
#include "ecta/expression/SymbolTable.h"
#include "ecta/lexer/LexicalAnalyzer.h"
#include "ecta/lexer/Token.h"

class Parser {
public:
    // Neither the lexer nor the table is owned. Reads the first token into current.
    Parser(LexicalAnalyzer* lexer, SymbolTable* symbolTable);

    // Every parse operation returns a newly allocated tree owned by the caller. When a
    // parse throws, the nodes it had built are freed.

    // One expression, which must be followed by the end of input or a termination token
    // (left in current). Null when the input holds no token. Throws ParserException
    // "Unexpected token " + token otherwise.
    AtomE* parse();
    // Null when current is null. Chains (E2, T2) are read in a loop; factors nest at most
    // kMaxNesting levels deep.
    AtomE* parseE();
    AtomT* parseT();
    AtomE2* parseE2();  // null for an empty chain
    AtomT2* parseT2();  // null for an empty chain

    // Called with current on the first token of a factor; returns a new factor and leaves
    // current on the first token after it. Throws ParserException "Unexpected NULL token"
    // at the end of input, "Unexpected token " + token for a token that starts no factor.
    virtual AtomF* parseF();
    // True for null, TT_RPAR, TT_COMMA and TT_SEMICOLON. Overrides must answer true for
    // null before looking at the kind.
    virtual bool isETerminationToken(Token* token);
    // Deletes the token still held in current (none after synchronizeCurrent); the lexer
    // and the table are not touched.
    virtual ~Parser();

    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    // current; throws ParserException("Unexpected NULL token", "ecta/Parser", 32) when null.
    Token* getCurrent();
    // Deletes current, reads the next token into it and returns it (null at the end).
    Token* move();
    // Hands current over to the caller (*out = current) and forgets it, so the parser no
    // longer owns or deletes it. The parser must not be moved any further afterwards.
    void synchronizeCurrent(Token** out);

protected:
    // Factors may nest (a parenthesised expression, a function's argument, ...) this many
    // levels deep around the innermost one; deeper nesting throws ParserException
    // "Expression nested too deeply". Chains of operators have no limit.
    static constexpr int kMaxNesting = 1000;

    // One level of nesting while it lives: every factor rule opens one.
    class NestingLevel {
    public:
        explicit NestingLevel(Parser& parser);
        ~NestingLevel();
        NestingLevel(const NestingLevel&) = delete;
        NestingLevel& operator=(const NestingLevel&) = delete;

    private:
        Parser& parser;
    };

    // The links of a chain read in a loop, built into their linked form from the end:
    // Link(op, operand, next) for each (op, operand) in order. Takes the operands.
    template <typename Link, typename Operand>
    static Link* buildChain(std::vector<std::pair<Token, std::unique_ptr<Operand>>>& links)
    {
        std::unique_ptr<Link> chain;
        for (auto link = links.rbegin(); link != links.rend(); ++link) {
            Link* node = new Link(link->first, link->second.get(), chain.get());
            link->second.release();
            chain.release();
            chain.reset(node);
        }
        return chain.release();
    }

    LexicalAnalyzer* lexer;
    SymbolTable* symbolTable;
    Token* current;
    int nesting = 0;
};
