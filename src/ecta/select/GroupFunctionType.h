// GroupFunctionType: the aggregate kind of one result column, as the select parser reports
// it ("sum", "mul", "max", "min", "avg", "count", or none for a plain column).
#pragma once

enum GroupFunctionType { GFT_NONE = 0, GFT_SUM = 1, GFT_MUL = 2, GFT_MAX = 3, GFT_MIN = 4, GFT_AVG = 5, GFT_COUNT = 6 };
