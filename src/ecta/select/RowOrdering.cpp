// RowOrdering: key resolution and the row comparison of the order clause.
#include "ecta/select/RowOrdering.h"

#include <cmath>

#include "ecta/values/Exceptions.h"

namespace {

bool isNaN(const Variant& value)
{
    return value.getType() == VT_DOUBLE && std::isnan(value.getDouble());
}

}  // namespace

RowOrdering::RowOrdering(const std::vector<std::vector<Variant>>* rows, const std::vector<std::string>& columnNames,
                         const std::vector<OrderElement*>& orderElements)
    : rows(rows)
{
    // Each key scans every column name, so a key whose name two columns share adds both, in column
    // order, with the key's direction; the order of the keys sets their priority.
    for (const OrderElement* key : orderElements) {
        bool found = false;
        for (std::size_t column = 0; column < columnNames.size(); ++column) {
            if (columnNames[column] == key->getName()) {
                keyColumns.push_back(static_cast<int>(column));
                keyDirections.push_back(key->getType());
                found = true;
            }
        }
        if (!found)
            throw ECTADerivationTreeException("Unknown column '" + key->getName() + "'");
    }
}

bool RowOrdering::operator()(int a, int b) const
{
    const std::vector<Variant>& rowA = (*rows)[static_cast<std::size_t>(a)];
    const std::vector<Variant>& rowB = (*rows)[static_cast<std::size_t>(b)];
    for (std::size_t k = 0; k < keyColumns.size(); ++k) {
        const auto column = static_cast<std::size_t>(keyColumns[k]);
        // Padding rows are never sorted, but a short row must not be read past its end.
        if (column >= rowA.size() || column >= rowB.size()) {
            if (rowA.size() == rowB.size())
                continue;
            return rowA.size() > rowB.size();
        }
        const Variant& x = rowA[column];
        const Variant& y = rowB[column];
        const bool nanX = isNaN(x);
        const bool nanY = isNaN(y);
        if (nanX || nanY) {
            if (nanX && nanY)
                continue;
            return nanY;  // the number comes first, the NaN last
        }
        if (x == y)
            continue;
        const bool ascending = keyDirections[k] == OT_ASC;
        // Reached only with no NaN and unequal values, so a false x < y means x > y, and a
        // descending key flips the answer.
        return x < y ? ascending : !ascending;
    }
    // When every key ties, the result is false in both directions, so such rows are equivalent and
    // comparing a row with itself gives false.
    return false;
}
