// AtomFSubSelect: a select used as a factor; its value is the first value of the first
// row of its result, evaluated afresh every time.
#pragma once

#include "ecta/expression/AtomF.h"

class AtomSelect;

class AtomFSubSelect : public AtomF {
public:
    // Takes ownership of select; throws ECTADerivationTreeException
    // "Unexpected NULL subselect." when it is null.
    explicit AtomFSubSelect(AtomSelect* select);
    ~AtomFSubSelect() override;

    // Throws "Expected 1 or more rows, found 0" for an empty result and
    // "Expected 1 or more columns in row, found 0" when the first row is empty.
    Variant evaluate() override;
    // Claims nothing, and tells that a subselect is there.
    AbsentFacts atAbsentStates(AbsentContext& context) override;

private:
    AtomSelect* select;
};
