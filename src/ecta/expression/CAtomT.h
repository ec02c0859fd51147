// CAtomT: a term of the condition grammar: a comparison factor and an optional "and" chain.
#pragma once

#include <memory>

#include "ecta/expression/AbsentFacts.h"
#include "ecta/expression/CAtomF.h"
#include "ecta/expression/CAtomT2.h"

class CAtomT {
public:
    // Takes ownership of factor and rest (rest may be null).
    CAtomT(CAtomF* factor, CAtomT2* rest);
    virtual ~CAtomT() = default;
    CAtomT(const CAtomT&) = delete;
    CAtomT& operator=(const CAtomT&) = delete;

    // The factor's value, unchanged without a chain.
    Variant evaluate();
    AbsentFacts atAbsentStates(AbsentContext& context);
    std::string bareIdentifier() const;

private:
    std::unique_ptr<CAtomF> factor;
    std::unique_ptr<CAtomT2> rest;
};
