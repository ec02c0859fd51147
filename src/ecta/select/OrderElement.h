// OrderElement: one key of an order clause, a result column name and its direction;
// OrderType: the direction (ascending, also when none is written, or descending).
#pragma once

#include <string>

enum OrderType { OT_ASC = 0, OT_DESC = 1 };

class OrderElement {
public:
    OrderElement(std::string name, OrderType type) : name(std::move(name)), type(type) { }

    const std::string& getName() const { return name; }
    OrderType getType() const { return type; }

private:
    std::string name;
    OrderType type;
};
