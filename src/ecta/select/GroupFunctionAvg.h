// GroupFunctionAvg: the average of a group's values, always a double.
#pragma once

#include "ecta/select/SimpleColumnGroupFunction.h"

class GroupFunctionAvg : public SimpleColumnGroupFunction {
public:
    explicit GroupFunctionAvg(Variant first) : SimpleColumnGroupFunction(first) { }
    void addValue(Variant v) override
    {
        value += v;
        ++count;
    }
    Variant getResult() override { return value / Variant(static_cast<double>(count)); }

private:
    int count = 1;
};
