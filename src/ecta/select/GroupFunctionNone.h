// GroupFunctionNone: a plain column in a group; the group's last value wins.
#pragma once

#include "ecta/select/SimpleColumnGroupFunction.h"

class GroupFunctionNone : public SimpleColumnGroupFunction {
public:
    explicit GroupFunctionNone(Variant first) : SimpleColumnGroupFunction(first) { }
    void addValue(Variant v) override { value = v; }
};
