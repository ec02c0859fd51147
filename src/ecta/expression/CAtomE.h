// CAtomE: the root of a condition tree, a term and an optional "or" chain. Every
// expression position of a select and every define expression is one of these.
#pragma once

#include <memory>

#include "ecta/expression/AtomEBase.h"
#include "ecta/expression/CAtomE2.h"
#include "ecta/expression/CAtomT.h"

class CAtomE : public AtomEBase {
public:
    // Takes ownership of term and rest (rest may be null).
    CAtomE(CAtomT* term, CAtomE2* rest);

    // The term's value, unchanged without a chain.
    Variant evaluate() override;
    AbsentFacts atAbsentStates(AbsentContext& context) override;
    std::string bareIdentifier() const override;

private:
    std::unique_ptr<CAtomT> term;
    std::unique_ptr<CAtomE2> rest;
};
