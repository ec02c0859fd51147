// AtomE: an arithmetic expression, a signed first term and an optional additive chain.
// The sign applies to the first term only.
#pragma once

#include <memory>

#include "ecta/expression/AtomE2.h"
#include "ecta/expression/AtomEBase.h"
#include "ecta/expression/AtomT.h"
#include "ecta/lexer/Token.h"

class AtomE : public AtomEBase {
public:
    // sign is a TT_PLUS or TT_MINUS token; takes ownership of term and rest (may be null).
    AtomE(Token sign, AtomT* term, AtomE2* rest);

    // Throws DerivationTreeException "Unexpected unary operator" + sign for another kind.
    Variant evaluate() override;
    AbsentFacts atAbsentStates(AbsentContext& context) override;
    std::string bareIdentifier() const override;

protected:
    Token sign;
    std::unique_ptr<AtomT> term;
    std::unique_ptr<AtomE2> rest;
};
