// ColumnGroupFunction: the accumulator of one column within one group; folds the
// group's values in row order and gives the column's result.
#pragma once

#include "ecta/values/Variant.h"

class ColumnGroupFunction {
public:
    ColumnGroupFunction() = default;
    ColumnGroupFunction(const ColumnGroupFunction&) = delete;
    ColumnGroupFunction& operator=(const ColumnGroupFunction&) = delete;

    // Folds one more value of the group in.
    virtual void addValue(Variant value) = 0;
    virtual Variant getResult() = 0;
    virtual ~ColumnGroupFunction() = default;
};
