// StringUtils: the stateless text conversions of the query side. Every number shown or
// exported as a query result is written by doubleToStr, every count or position in a
// message by intToStr.
#pragma once

#include <string>
#include <vector>

namespace StringUtils {

// Appends the pieces of text around each non-overlapping occurrence of delimiter to pieces
// (empty pieces only when includeEmpty) and returns the number of occurrences. With no
// occurrence, or an empty text or delimiter, returns 0 and appends nothing.
int splitString(const std::string& text, const std::string& delimiter, std::vector<std::string>& pieces,
                bool includeEmpty);

// The decimal integer at the start of text (leading white space and a sign allowed, the
// rest ignored). Text without a leading number gives 0; a number beyond 32 bits saturates
// at INT_MAX or INT_MIN.
int strToInt(const std::string& text);

std::string intToStr(int value);

// "%g" form: six significant digits, trailing zeros and a trailing point dropped, always
// a point as the decimal separator.
std::string doubleToStr(double value);

}  // namespace StringUtils
