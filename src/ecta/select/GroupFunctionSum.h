// GroupFunctionSum: the sum of a group's values (ints stay ints until a double takes part).
#pragma once

#include "ecta/select/SimpleColumnGroupFunction.h"

class GroupFunctionSum : public SimpleColumnGroupFunction {
public:
    explicit GroupFunctionSum(Variant first) : SimpleColumnGroupFunction(first) { }
    void addValue(Variant v) override { value += v; }
};
