// AtomFSubExpression: a parenthesised expression used as a factor.
#ifndef CHAINWELL_ECTA_ATOMFSUBEXPRESSION_H
#define CHAINWELL_ECTA_ATOMFSUBEXPRESSION_H

#include "ecta/AtomF.h"

class AtomFSubExpression : public AtomF {
public:
    // Takes ownership of expression; throws DerivationTreeException
    // "Subexpression must be not null" (without taking it) when it is null.
    explicit AtomFSubExpression(AtomEBase* expression);
    ~AtomFSubExpression() override;

    Variant evaluate() override;

protected:
    AtomEBase* expression;
};

#endif
