// Token: one token of the query language, with its kind, text and inclusive byte
// positions in the query text; TokenType and the table of kind labels used in messages.
#pragma once

#include <ostream>
#include <string>

#include "ecta/values/Exceptions.h"

// Kinds of tokens. The first TT_STRING kinds have a label in tokenLabels, in this order.
enum TokenType {
    TT_EMPTY = 0,
    TT_PLUS,
    TT_MINUS,
    TT_MULTIPLY,
    TT_DIVIDE,
    TT_MODULO,
    TT_NUMBER,
    TT_FLOAT_NUMBER,
    TT_LPAR,
    TT_RPAR,
    TT_LBRACKET,
    TT_RBRACKET,
    TT_COMMA,
    TT_ASSIGNMENT,
    TT_SEMICOLON,
    TT_UNARY_FUNCTION,
    TT_BINARY_FUNCTION,
    TT_IDENTIFIER,
    TT_KEYWORD,
    TT_AND,
    TT_OR,
    TT_NOT,
    TT_EQUAL,
    TT_LESS,
    TT_GREATER,
    TT_LESS_EQ,
    TT_GREATER_EQ,
    TT_NOT_EQ,
    TT_STRING
};

// Labels of the kinds TT_EMPTY .. TT_NOT_EQ (28 entries; TT_STRING has none here).
extern const char* const tokenLabels[];

// The label of any kind: the table entry, or "string" for TT_STRING (and for any
// value outside the table).
std::string tokenLabel(TokenType type);

class Token {
public:
    Token();
    Token(std::string value, TokenType type);
    Token(std::string value, TokenType type, int first, int last);
    virtual ~Token() = default;
    Token(const Token&) = default;
    Token& operator=(const Token&) = default;

    std::string getValue() const;
    TokenType getType() const;
    int getFirst() const;
    int getLast() const;
    // "\"" value "\"_" label ", pos " first, e.g. "+"_plus, pos 3
    std::string toString() const;

private:
    std::string value;
    TokenType type;
    int first;
    int last;
};

std::ostream& operator<<(std::ostream& out, const Token& token);

// The exception e with the place of the token it names (none for a null token).
template <typename Exception>
Exception spanning(Exception e, const Token* token)
{
    if (token)
        e.setSpan(token->getFirst(), token->getLast());
    return e;
}
