// StringUtils: splitString and doubleToStr as tabled, intToStr, and strToInt including
// the decided results for text without a number and numbers beyond 32 bits.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "ecta/values/StringUtils.h"

namespace {

using StringUtils::doubleToStr;
using StringUtils::intToStr;
using StringUtils::splitString;
using StringUtils::strToInt;

// Each row gives the text, the delimiter, whether empty pieces are kept, the pieces expected and
// the return value. In every row the return value equals the number of delimiters found, and no
// pieces are added when none is found. Example: "---" split by "--" matches once at the start,
// leaving "" and "-"; with includeEmpty false only "-" is added and 1 is returned.
TEST(StringUtilsTest, SplitString)
{
    const struct {
        std::string text;
        std::string delimiter;
        bool includeEmpty;
        std::vector<std::string> pieces;
        int result;
    } cases[] = {
        {"10,20,30", ",", false, {"10", "20", "30"}, 2},
        {"1,,2,", ",", false, {"1", "2"}, 3},
        {"1,,2,", ",", true, {"1", "", "2", ""}, 3},
        {"200", ",", false, {}, 0},
        {"200", ",", true, {}, 0},
        {"a--b", "--", false, {"a", "b"}, 1},
        {"---", "--", false, {"-"}, 1},
        {"", ",", true, {}, 0},
        {"a,b", "", true, {}, 0},
        {",", ",", true, {"", ""}, 1},
        {",", ",", false, {}, 1},
    };
    for (const auto& c : cases) {
        // The vector starts with "kept", so the check below also proves that splitString appends
        // to the vector and never clears it.
        std::vector<std::string> pieces{"kept"};
        int result = splitString(c.text, c.delimiter, pieces, c.includeEmpty);
        EXPECT_EQ(c.result, result) << "'" << c.text << "' by '" << c.delimiter << "'";
        // The expected vector gets the same leading "kept", then the row's pieces.
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
        EXPECT_EQ(expected, pieces) << "'" << c.text << "' by '" << c.delimiter << "'";
    }
}

// The table matches six significant digits with trailing zeros dropped, switching to exponent form
// for 0.00001 and for 1234567. So -9999.9987 rounds to "-10000", and 4π becomes "12.5664".
TEST(StringUtilsTest, DoubleToStr)
{
    const struct {
        double value;
        std::string text;
    } cases[] = {
        {3.0, "3"},
        {0.5, "0.5"},
        {4 * M_PI, "12.5664"},
        {1.0 / 3.0, "0.333333"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {1234567, "1.23457e+06"},
        {123456, "123456"},
        {47.0, "47"},
        {-2.5, "-2.5"},
        {1e10, "1e+10"},
        {0.0, "0"},
        {-9999.9987, "-10000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.text, doubleToStr(c.value)) << c.value;
    }
    // Infinities come out as "inf" and "-inf", with the sign kept.
    EXPECT_EQ("inf", doubleToStr(INFINITY));
    EXPECT_EQ("-inf", doubleToStr(-INFINITY));
}

TEST(StringUtilsTest, IntToStr)
{
    EXPECT_EQ("-5", intToStr(-5));
    EXPECT_EQ("0", intToStr(0));
    EXPECT_EQ("1234567", intToStr(1234567));
    // INT_MIN has no positive counterpart in an int, so it is the case most likely to go wrong
    // when negating before formatting.
    EXPECT_EQ("-2147483648", intToStr(INT_MIN));
}

// Leading whitespace (including tab and newline) is skipped and an optional sign is read. Reading
// stops at the first non-digit, so "3a" gives 3 and "+4 5" gives 4.
TEST(StringUtilsTest, StrToInt)
{
    const struct {
        std::string text;
        int value;
    } cases[] = {
        {" 20", 20},
        {"3a", 3},
        {"007", 7},
        {"-12", -12},
        {"+4 5", 4},
        {"\t\n9", 9},
        // No leading number: 0. Beyond 32 bits: the nearest end of the range.
        {"abc", 0},
        {"", 0},
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value, strToInt(c.text)) << "'" << c.text << "'";
    }
}

}  // namespace
