// AtomFValue: a numeric literal, converted from its token's text once, when built.
#include "ecta/expression/AtomFValue.h"

#include <locale>
#include <sstream>

#include "ecta/values/Exceptions.h"

namespace {

// Reads the whole text as a T; throws "Wrong number format " when the extraction fails
// or leaves characters unread (1e, 1e+, a value out of range).
template <typename T>
T convertLiteral(const Token& token)
{
    std::istringstream in(token.getValue());
    in.imbue(std::locale::classic());
    T value{};
    in >> value;
    if (in.fail() || in.peek() != std::char_traits<char>::eof()) {
        throw spanning(DerivationTreeException("Wrong number format " + token.toString()), &token);
    }
    return value;
}

Variant convert(const Token& token)
{
    switch (token.getType()) {
    case TT_NUMBER:
        return Variant(convertLiteral<int>(token));
    case TT_FLOAT_NUMBER:
        return Variant(convertLiteral<double>(token));
    default:
        throw spanning(DerivationTreeException("Wrong token type " + token.toString()), &token);
    }
}

}  // namespace

AtomFValue::AtomFValue(Token token) : token(token), value(convert(token))
{
}

Variant AtomFValue::evaluate()
{
    return value;
}

AbsentFacts AtomFValue::atAbsentStates(AbsentContext&)
{
    return constantFacts(value);
}
