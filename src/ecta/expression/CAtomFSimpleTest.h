// CAtomFSimpleTest: a condition factor without a comparison; its value is the
// expression's value, unchanged (so arithmetic columns keep their type).
#pragma once

#include "ecta/expression/AtomE.h"
#include "ecta/expression/CAtomF.h"

class CAtomFSimpleTest : public CAtomF {
public:
    // Takes ownership of expression; throws ECTADerivationTreeException
    // "Parameter must be not null" (without taking it) when it is null.
    explicit CAtomFSimpleTest(AtomE* expression);
    ~CAtomFSimpleTest() override;

    Variant evaluate() override;
    AbsentFacts atAbsentStates(AbsentContext& context) override;
    std::string bareIdentifier() const override;

private:
    AtomE* expression;
};
