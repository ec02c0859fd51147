// CAtomE2: one link of an "or" chain: the operator, the next term and the rest.
#pragma once

#include <memory>
#include <utility>

#include "ecta/expression/CAtomT.h"
#include "ecta/expression/ChainLink.h"
#include "ecta/lexer/Token.h"

class CAtomE2 : public ChainLink<CAtomE2> {
public:
    // Takes ownership of term and next (next may be null).
    CAtomE2(Token op, CAtomT* term, CAtomE2* next);

    // acc "or" term, then the rest of the chain; the term is not evaluated when acc is
    // already true. Yields the integer 1 or 0. Throws ECTADerivationTreeException
    // "Unexpected operator " + op when op is not "or".
    Variant evaluate(Variant acc) { return fold(std::move(acc)); }

private:
    friend class ChainLink<CAtomE2>;
    Variant apply(Variant acc);
    CAtomT& operand() { return *term; }

    std::unique_ptr<CAtomT> term;
};
