// GroupFunctionMax: the largest of a group's values, with its type; on a tie the earlier stays.
#pragma once

#include "ecta/select/SimpleColumnGroupFunction.h"

class GroupFunctionMax : public SimpleColumnGroupFunction {
public:
    explicit GroupFunctionMax(Variant first) : SimpleColumnGroupFunction(first) { }
    void addValue(Variant v) override
    {
        if (v > value)
            value = v;
    }
};
