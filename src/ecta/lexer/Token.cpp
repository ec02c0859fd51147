// Token: construction, accessors and the description used in error messages; the
// labels of the token kinds.
#include "ecta/lexer/Token.h"

#include <iterator>

#include "ecta/values/StringUtils.h"

// Kept in the order of TokenType; TT_STRING has no entry.
const char* const tokenLabels[] = {
    "empty",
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
    "not_eq",
};
// The count 28 is fixed here, so adding a kind before TT_STRING or adding a label fails
// compilation until the table, the enum and this number agree.
static_assert(std::size(tokenLabels) == 28 && TT_STRING == 28,
              "tokenLabels must have one entry per kind before TT_STRING");

std::string tokenLabel(TokenType type)
{
    int kind = static_cast<int>(type);
    // Negative kinds and kinds from TT_STRING on fall outside the table and read as "string".
    if (kind >= 0 && kind < TT_STRING) {
        return tokenLabels[kind];
    }
    return "string";
}

// Positions of -1 mark a token that is not tied to the query text.
Token::Token() : type(TT_EMPTY), first(-1), last(-1)
{
}

Token::Token(std::string value, TokenType type) : value(std::move(value)), type(type), first(-1), last(-1)
{
}

Token::Token(std::string value, TokenType type, int first, int last)
    : value(std::move(value)), type(type), first(first), last(last)
{
}

std::string Token::getValue() const
{
    // The text is returned by value, so callers get their own copy.
    return value;
}

TokenType Token::getType() const
{
    return type;
}

int Token::getFirst() const
{
    return first;
}

int Token::getLast() const
{
    return last;
}

std::string Token::toString() const
{
    // The pos comes from first, so a token built without positions shows it as -1.
    return "\"" + value + "\"_" + tokenLabel(type) + ", pos " + StringUtils::intToStr(first);
}

std::ostream& operator<<(std::ostream& out, const Token& token)
{
    // The stream form is toString() with the last position appended, e.g. " (last 3)".
    return out << token.toString() << " (last " << token.getLast() << ")";
}
