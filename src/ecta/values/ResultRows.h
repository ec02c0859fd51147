// A query result: rows of values, in result order.
#pragma once

#include <list>
#include <vector>

#include "ecta/values/Variant.h"

typedef std::list<std::vector<Variant>> ResultRows;
