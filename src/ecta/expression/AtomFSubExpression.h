// AtomFSubExpression: a parenthesised expression used as a factor.
#pragma once

#include "ecta/expression/AtomF.h"

class AtomFSubExpression : public AtomF {
public:
    // Takes ownership of expression; throws DerivationTreeException
    // "Subexpression must be not null" (without taking it) when it is null.
    explicit AtomFSubExpression(AtomEBase* expression);
    ~AtomFSubExpression() override;

    Variant evaluate() override;
    AbsentFacts atAbsentStates(AbsentContext& context) override;
    std::string bareIdentifier() const override;

protected:
    AtomEBase* expression;
};
