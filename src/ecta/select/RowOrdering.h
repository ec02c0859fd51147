// RowOrdering: the comparison the order clause sorts row positions with. Keys name
// result columns; a key that matches several columns orders by each of them, in column
// order, with the key's direction. A NaN key value sorts after every number in either
// direction (two NaNs are equal), so the comparison stays a strict weak ordering.
#pragma once

#include <string>
#include <vector>

#include "ecta/select/OrderElement.h"
#include "ecta/values/Variant.h"

class RowOrdering {
public:
    // rows is lent. Throws ECTADerivationTreeException "Unknown column '<key>'" for a
    // key that names no column.
    RowOrdering(const std::vector<std::vector<Variant>>* rows, const std::vector<std::string>& columnNames,
                const std::vector<OrderElement*>& orderElements);
    RowOrdering(const RowOrdering&) = default;

    // Whether the row at position a comes before the row at position b.
    bool operator()(int a, int b) const;

private:
    const std::vector<std::vector<Variant>>* rows;
    std::vector<int> keyColumns;
    std::vector<OrderType> keyDirections;  // the direction of each entry of keyColumns
};
