// AtomFUnaryFunction: a call of a one-argument function (sin, cos, exp, log, log10, abs,
// int, float) named by its token.
#pragma once

#include "ecta/expression/AtomF.h"
#include "ecta/lexer/Token.h"

class AtomFUnaryFunction : public AtomF {
public:
    // Takes ownership of argument; throws DerivationTreeException
    // "Argument must be not null" (without taking it) when it is null.
    AtomFUnaryFunction(Token token, AtomEBase* argument);
    ~AtomFUnaryFunction() override;

    // Evaluates the argument, then throws DerivationTreeException "Unknown unary function"
    // when the token names no known function.
    Variant evaluate() override;
    AbsentFacts atAbsentStates(AbsentContext& context) override;

protected:
    Token token;
    AtomEBase* argument;
};
