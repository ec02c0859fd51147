// AtomFValue: a numeric literal, converted once when the node is built.
#pragma once

#include "ecta/expression/AtomF.h"
#include "ecta/lexer/Token.h"
#include "ecta/values/Variant.h"

class AtomFValue : public AtomF {
public:
    // token is TT_NUMBER (read as an int) or TT_FLOAT_NUMBER (read as a double). Throws
    // DerivationTreeException "Wrong token type " + token for another kind, and
    // "Wrong number format " + token when the whole text does not convert (1e, 1e+, an
    // int beyond 32 bits, a double beyond its range such as 1e999).
    explicit AtomFValue(Token token);
    ~AtomFValue() override = default;

    Variant evaluate() override;
    AbsentFacts atAbsentStates(AbsentContext& context) override;

protected:
    Token token;
    Variant value;
};
