// CAtomT2: one link of an "and" chain: the operator, the next comparison and the rest.
#pragma once

#include <memory>
#include <utility>

#include "ecta/expression/CAtomF.h"
#include "ecta/expression/ChainLink.h"
#include "ecta/lexer/Token.h"

class CAtomT2 : public ChainLink<CAtomT2> {
public:
    // Takes ownership of factor and next (next may be null).
    CAtomT2(Token op, CAtomF* factor, CAtomT2* next);

    // acc "and" factor, then the rest of the chain; the factor is not evaluated when acc
    // is already false. Yields the integer 1 or 0. Throws ECTADerivationTreeException
    // "Unexpected operator " + op when op is not "and".
    Variant evaluate(Variant acc) { return fold(std::move(acc)); }

private:
    friend class ChainLink<CAtomT2>;
    Variant apply(Variant acc);
    CAtomF& operand() { return *factor; }

    std::unique_ptr<CAtomF> factor;
};
