// AtomFBinaryFunction: a call of a two-argument function (pow) named by its token.
#pragma once

#include "ecta/expression/AtomF.h"
#include "ecta/lexer/Token.h"

class AtomFBinaryFunction : public AtomF {
public:
    // Takes ownership of both arguments; throws DerivationTreeException
    // "Arguments must be not null" (without taking either) when one is null.
    AtomFBinaryFunction(Token token, AtomEBase* argument1, AtomEBase* argument2);
    ~AtomFBinaryFunction() override;

    // Evaluates both arguments, then throws DerivationTreeException
    // "Unknown binary function" for a name other than "pow".
    Variant evaluate() override;
    AbsentFacts atAbsentStates(AbsentContext& context) override;

protected:
    Token token;
    AtomEBase* argument1;
    AtomEBase* argument2;
};
