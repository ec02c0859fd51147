// GroupFunctionMin: the smallest of a group's values, with its type; on a tie the earlier stays.
#pragma once

#include "ecta/select/SimpleColumnGroupFunction.h"

class GroupFunctionMin : public SimpleColumnGroupFunction {
public:
    explicit GroupFunctionMin(Variant first) : SimpleColumnGroupFunction(first) { }
    void addValue(Variant v) override
    {
        if (v < value)
            value = v;
    }
};
