// AtomT: a term, a factor followed by an optional multiplicative chain.
#pragma once

#include <memory>

#include "ecta/expression/AbsentFacts.h"
#include "ecta/expression/AtomF.h"
#include "ecta/expression/AtomT2.h"
#include "ecta/values/Variant.h"

class AtomT {
public:
    // Takes ownership of factor and rest (rest may be null).
    AtomT(AtomF* factor, AtomT2* rest);
    virtual ~AtomT() = default;
    AtomT(const AtomT&) = delete;
    AtomT& operator=(const AtomT&) = delete;

    Variant evaluate();
    AbsentFacts atAbsentStates(AbsentContext& context);
    std::string bareIdentifier() const;

protected:
    std::unique_ptr<AtomF> factor;
    std::unique_ptr<AtomT2> rest;
};
