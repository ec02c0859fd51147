// SimpleColumnGroupFunction: an accumulator that keeps one value, started from the
// group's first value and returned as the result.
#pragma once

#include "ecta/select/ColumnGroupFunction.h"

class SimpleColumnGroupFunction : public ColumnGroupFunction {
public:
    explicit SimpleColumnGroupFunction(Variant first) : value(first) { }
    Variant getResult() override { return value; }

protected:
    Variant value;
};
