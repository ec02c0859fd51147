// GroupFunctionCount: the number of rows of a group, as an int, whatever their values.
#pragma once

#include "ecta/select/ColumnGroupFunction.h"

class GroupFunctionCount : public ColumnGroupFunction {
public:
    explicit GroupFunctionCount(Variant) { }
    void addValue(Variant) override { ++count; }
    Variant getResult() override { return Variant(count); }

private:
    int count = 1;
};
