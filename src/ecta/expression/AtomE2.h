// AtomE2: one link of an additive chain ("+ t" or "- t") folded from the left.
#pragma once

#include <memory>
#include <utility>

#include "ecta/expression/AtomT.h"
#include "ecta/expression/ChainLink.h"
#include "ecta/lexer/Token.h"
#include "ecta/values/Variant.h"

class AtomE2 : public ChainLink<AtomE2> {
public:
    // Takes ownership of term and next (next may be null).
    AtomE2(Token op, AtomT* term, AtomE2* next);

    // Applies this link and the rest of the chain to the accumulated value. Throws
    // DerivationTreeException "Unexpected operator " + op for an operator of another kind.
    Variant evaluate(Variant accumulated) { return fold(std::move(accumulated)); }

protected:
    std::unique_ptr<AtomT> term;

private:
    friend class ChainLink<AtomE2>;
    Variant apply(Variant accumulated);
    AtomT& operand() { return *term; }
};
