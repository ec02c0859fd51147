// GroupFunctionMul: the product of a group's values (ints stay ints until a double takes part).
#ifndef CHAINWELL_ECTA_GROUPFUNCTIONMUL_H
#define CHAINWELL_ECTA_GROUPFUNCTIONMUL_H

#include "ecta/SimpleColumnGroupFunction.h"

class GroupFunctionMul : public SimpleColumnGroupFunction {
public:
    explicit GroupFunctionMul(Variant first) : SimpleColumnGroupFunction(first) {}
    void addValue(Variant v) override { value *= v; }
};

#endif
