// AtomT2: one link of a multiplicative chain ("* f", "/ f" or "% f") folded from the left.
#pragma once

#include <memory>
#include <utility>

#include "ecta/expression/AtomF.h"
#include "ecta/expression/ChainLink.h"
#include "ecta/lexer/Token.h"
#include "ecta/values/Variant.h"

class AtomT2 : public ChainLink<AtomT2> {
public:
    // Takes ownership of factor and next (next may be null).
    AtomT2(Token op, AtomF* factor, AtomT2* next);

    // Applies this link and the rest of the chain to the accumulated value. Throws
    // DerivationTreeException "Unexpected operator " + op for an operator of another kind.
    Variant evaluate(Variant accumulated) { return fold(std::move(accumulated)); }

protected:
    std::unique_ptr<AtomF> factor;

private:
    friend class ChainLink<AtomT2>;
    Variant apply(Variant accumulated);
    AtomF& operand() { return *factor; }
};
