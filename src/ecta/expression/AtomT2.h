// AtomT2: one link of a multiplicative chain ("* f", "/ f" or "% f") folded from the left.
#pragma once

#include "ecta/expression/AtomF.h"
#include "ecta/lexer/Token.h"
#include "ecta/values/Variant.h"

class AtomT2 {
public:
    // Takes ownership of factor and next (next may be null).
    AtomT2(Token op, AtomF* factor, AtomT2* next);
    virtual ~AtomT2();
    AtomT2(const AtomT2&) = delete;
    AtomT2& operator=(const AtomT2&) = delete;

    // Applies this link and the rest of the chain to the accumulated value. Throws
    // DerivationTreeException "Unexpected operator " + op for an operator of another kind.
    Variant evaluate(Variant accumulated);

protected:
    Token op;
    AtomF* factor;
    AtomT2* next;
};
