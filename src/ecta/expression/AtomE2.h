// AtomE2: one link of an additive chain ("+ t" or "- t") folded from the left.
#pragma once

#include "ecta/expression/AtomT.h"
#include "ecta/lexer/Token.h"
#include "ecta/values/Variant.h"

class AtomE2 {
public:
    // Takes ownership of term and next (next may be null).
    AtomE2(Token op, AtomT* term, AtomE2* next);
    virtual ~AtomE2();
    AtomE2(const AtomE2&) = delete;
    AtomE2& operator=(const AtomE2&) = delete;

    // Applies this link and the rest of the chain to the accumulated value. Throws
    // DerivationTreeException "Unexpected operator " + op for an operator of another kind.
    Variant evaluate(Variant accumulated);

protected:
    Token op;
    AtomT* term;
    AtomE2* next;
};
