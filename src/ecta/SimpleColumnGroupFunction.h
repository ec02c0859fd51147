// SimpleColumnGroupFunction: an accumulator that keeps one value, started from the
// group's first value and returned as the result.
#ifndef CHAINWELL_ECTA_SIMPLECOLUMNGROUPFUNCTION_H
#define CHAINWELL_ECTA_SIMPLECOLUMNGROUPFUNCTION_H

#include "ecta/ColumnGroupFunction.h"

class SimpleColumnGroupFunction : public ColumnGroupFunction {
public:
    explicit SimpleColumnGroupFunction(Variant first) : value(first) {}
    Variant getResult() override { return value; }

protected:
    Variant value;
};

#endif
