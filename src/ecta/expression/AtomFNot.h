// AtomFNot: "not" applied to one factor; the integer 1 when the factor is false, else 0.
#pragma once

#include "ecta/expression/AtomF.h"

class AtomFNot : public AtomF {
public:
    // Takes ownership of factor; throws ECTADerivationTreeException
    // "Invalid NULL parameter for AtomFNot" (without taking it) when it is null.
    explicit AtomFNot(AtomF* factor);
    ~AtomFNot() override;

    Variant evaluate() override;
    AbsentFacts atAbsentStates(AbsentContext& context) override;

private:
    AtomF* factor;
};
