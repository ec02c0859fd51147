// GroupFunctionMul: the product of a group's values (ints stay ints until a double takes part).
#pragma once

#include "ecta/select/SimpleColumnGroupFunction.h"

class GroupFunctionMul : public SimpleColumnGroupFunction {
public:
    explicit GroupFunctionMul(Variant first) : SimpleColumnGroupFunction(first) { }
    void addValue(Variant v) override { value *= v; }
};
