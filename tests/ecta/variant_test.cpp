// Variant: the type rules of the arithmetic operators (table of left/right/operator/
// expected value and type), comparisons, conversions, functions, and the decided
// behaviour at the edges (division by zero, INT_MIN / -1, pow overflow, getInt of NaN
// and of out-of-range doubles).
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include "ecta/values/Exceptions.h"
#include "ecta/values/Variant.h"

namespace {

// One row of the arithmetic table. expected carries both the value and the type the result must
// have.
struct ArithmeticCase {
    Variant left;
    char op;
    Variant right;
    Variant expected;
};

// Maps the operator character to the binary Variant operator. An unknown character records a
// non-fatal failure and returns Variant(0), so the loop still runs the remaining rows.
Variant apply(Variant left, char op, Variant right)
{
    switch (op) {
    case '+':
        return left + right;
    case '-':
        return left - right;
    case '*':
        return left * right;
    case '/':
        return left / right;
    case '%':
        return left % right;
    }
    ADD_FAILURE() << "unknown operator " << op;
    return Variant(0);
}

// Same as apply, but through the compound operators. left is a by-value copy, so the table row is
// not altered. An unknown operator returns left unchanged without recording a failure.
Variant applyCompound(Variant left, char op, Variant right)
{
    switch (op) {
    case '+':
        left += right;
        break;
    case '-':
        left -= right;
        break;
    case '*':
        left *= right;
        break;
    case '/':
        left /= right;
        break;
    case '%':
        left %= right;
        break;
    }
    return left;
}

// Same type and, for doubles, within 1e-9.
void expectSame(const Variant& expected, const Variant& actual, const std::string& what)
{
    // A fatal assertion inside this void helper leaves only the helper, so a type mismatch skips
    // the value check but the calling loop goes on.
    ASSERT_EQ(expected.getType(), actual.getType()) << what << ": got " << actual;
    if (expected.getType() == VT_INT) {
        EXPECT_EQ(expected.getInt(), actual.getInt()) << what;
    } else {
        // Every non-int expected value is compared as a double.
        EXPECT_NEAR(expected.getDouble(), actual.getDouble(), 1e-9) << what;
    }
}

// Per the table: int with int stays int, and division truncates toward zero (-7 / 2 = -3). A
// double operand makes +, -, * and / double. % always gives an int from truncated operands: 7.9 %
// 2 is 7 % 2 = 1, and 5 % 2.5 is 5 % 2 = 1. The remainder takes the sign of the left operand. A
// bool acts as int 1.
TEST(VariantTest, ArithmeticTypeRules)
{
    const ArithmeticCase cases[] = {
        {Variant(12), '+', Variant(4), Variant(16)},
        {Variant(12), '-', Variant(4), Variant(8)},
        {Variant(12), '*', Variant(4), Variant(48)},
        {Variant(12), '/', Variant(4), Variant(3)},
        {Variant(7), '/', Variant(2), Variant(3)},
        {Variant(-7), '/', Variant(2), Variant(-3)},
        {Variant(7), '/', Variant(2.0), Variant(3.5)},
        {Variant(3.12), '+', Variant(4), Variant(7.12)},
        {Variant(3.12), '-', Variant(4), Variant(-0.88)},
        {Variant(3.12), '*', Variant(4), Variant(12.48)},
        {Variant(3.12), '/', Variant(4), Variant(0.78)},
        {Variant(1.5), '+', Variant(2.25), Variant(3.75)},
        {Variant(7), '%', Variant(-2), Variant(1)},
        {Variant(-7), '%', Variant(2), Variant(-1)},
        {Variant(7.9), '%', Variant(2), Variant(1)},
        {Variant(5), '%', Variant(2.5), Variant(1)},
        {Variant(true), '+', Variant(1), Variant(2)},
        // 32-bit wrap-around, nothing reported
        {Variant(INT_MAX), '+', Variant(1), Variant(INT_MIN)},
        {Variant(INT_MIN), '-', Variant(1), Variant(INT_MAX)},
        {Variant(65536), '*', Variant(65536), Variant(0)},
        {Variant(INT_MIN), '/', Variant(-1), Variant(INT_MIN)},
        {Variant(INT_MIN), '%', Variant(-1), Variant(0)},
        {Variant(7), '%', Variant(-1), Variant(0)},
        {Variant(7), '/', Variant(-1), Variant(-7)},
    };
    for (const ArithmeticCase& c : cases) {
        // The label prints both operands through getDouble, so int and double operands read alike.
        std::string what =
            "(" + std::to_string(c.left.getDouble()) + ") " + c.op + " (" + std::to_string(c.right.getDouble()) + ")";
        expectSame(c.expected, apply(c.left, c.op, c.right), what);
        // The binary and compound forms must give the same value and type for every row.
        expectSame(c.expected, applyCompound(c.left, c.op, c.right), what + " compound");
    }
}

TEST(VariantTest, CompoundAssignmentChangesObjectAndType)
{
    Variant v(12);
    v += Variant(4);
    EXPECT_EQ(VT_INT, v.getType());
    EXPECT_EQ(16, v.getInt());
    v += Variant(0.5);
    EXPECT_EQ(VT_DOUBLE, v.getType());
    EXPECT_DOUBLE_EQ(16.5, v.getDouble());
}

TEST(VariantTest, DoubleDivisionFollowsIeee)
{
    // Division with a double operand yields IEEE infinity or NaN instead of throwing, even when
    // the dividend is an int.
    EXPECT_TRUE(std::isinf((Variant(1.0) / Variant(0.0)).getDouble()));
    EXPECT_TRUE(std::isinf((Variant(1) / Variant(0.0)).getDouble()));
    // 0.0 / 0 takes the double path because the left side is a double, giving NaN.
    EXPECT_TRUE(std::isnan((Variant(0.0) / Variant(0)).getDouble()));
}

// Fault mended: integer division and remainder by zero used to be undefined behaviour.
TEST(VariantTest, IntegerDivisionByZeroThrows)
{
    // Under %, the divisors 0.5 and -0.9 truncate to 0, so all three count as integer division by
    // zero.
    const Variant divisors[] = {Variant(0), Variant(0.5), Variant(-0.9)};
    for (const Variant& divisor : divisors) {
        try {
            // The result is discarded. Only whether it throws, and with what text, is checked.
            Variant(7) % divisor;
            ADD_FAILURE() << "7 % " << divisor << " did not throw";
        } catch (const DerivationTreeException& e) {
            EXPECT_EQ("Division by zero", e.toString());
        }
    }
    EXPECT_THROW(Variant(7) / Variant(0), DerivationTreeException);
    Variant v(7);
    EXPECT_THROW(v /= Variant(0), DerivationTreeException);
    EXPECT_EQ(7, v.getInt()) << "a failed compound division leaves the object unchanged";
    // A double divisor of 0.5 in a division is real arithmetic, not an int division.
    expectSame(Variant(14.0), Variant(7) / Variant(0.5), "7 / 0.5");
}

TEST(VariantTest, UnaryMinus)
{
    expectSame(Variant(-12), -Variant(12), "-12");
    expectSame(Variant(12), -(-Variant(12)), "--12");
    expectSame(Variant(-2.5), -Variant(2.5), "-2.5");
    // Negating INT_MIN wraps back to INT_MIN, like the other 32-bit overflows.
    expectSame(Variant(INT_MIN), -Variant(INT_MIN), "-INT_MIN wraps");
}

TEST(VariantTest, Conversions)
{
    EXPECT_EQ(VT_DOUBLE, Variant(3.12).getType());
    // getInt truncates toward zero: 3.12 gives 3 and -3.9 gives -3.
    EXPECT_EQ(3, Variant(3.12).getInt());
    EXPECT_EQ(-3, Variant(-3.9).getInt());
    EXPECT_EQ(4.0, Variant(4).getDouble());
    EXPECT_EQ(VT_INT, Variant(true).getType());
    EXPECT_EQ(1, Variant(true).getInt());
    EXPECT_EQ(0, Variant(false).getInt());
    // getBool is true for any non-zero value, including 0.5 whose getInt is 0, and for NaN.
    EXPECT_TRUE(Variant(0.5).getBool());
    EXPECT_EQ(0, Variant(0.5).getInt());
    EXPECT_FALSE(Variant(0).getBool());
    EXPECT_FALSE(Variant(0.0).getBool());
    EXPECT_TRUE(Variant(std::nan("")).getBool());
}

// Fault mended: getInt of NaN and of doubles beyond the int range was undefined.
TEST(VariantTest, GetIntSaturatesAndMapsNanToZero)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double value;
        int expected;
    } cases[] = {
        {std::nan(""), 0},       {inf, INT_MAX},           {-inf, INT_MIN},
        {1e10, INT_MAX},         {-1e10, INT_MIN},         {2147483647.9, INT_MAX},
        {2147483648.0, INT_MAX}, {-2147483648.9, INT_MIN}, {-2147483649.0, INT_MIN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, Variant(c.value).getInt()) << c.value;
    }
}

TEST(VariantTest, Comparisons)
{
    // Int and double operands compare by numeric value, so 2 < 2.5 and 2.0 == 2.
    EXPECT_TRUE(Variant(2) < Variant(2.5));
    EXPECT_FALSE(Variant(2) > Variant(2.5));
    EXPECT_TRUE(Variant(2.0) == Variant(2));
    EXPECT_TRUE(Variant(2.5) <= Variant(2.5));
    EXPECT_TRUE(Variant(3) >= Variant(2.5));
    EXPECT_TRUE(Variant(false) == Variant(0));
    EXPECT_TRUE(Variant(1) != Variant(2));
    // Comparing with a bare int gives true here, while the same comparison with Variant(3) on the
    // next line gives false, so the two forms do not compare alike.
    EXPECT_TRUE(Variant(3.7) == 3);
    EXPECT_FALSE(Variant(3.7) == Variant(3));
    const Variant nan(std::nan(""));
    // NaN follows IEEE: every ordered comparison and == are false, and != is true.
    EXPECT_FALSE(nan == nan);
    EXPECT_FALSE(nan < Variant(1));
    EXPECT_FALSE(nan >= Variant(1));
    EXPECT_TRUE(nan != nan);
    // A difference of exactly the tolerance (|3 - 2| = 1) does not count as equal.
    EXPECT_FALSE(Variant(3).equals(2.0, 1.0));
    EXPECT_TRUE(Variant(2.5).equals(2.5, 1e-9));
}

TEST(VariantTest, Functions)
{
    expectSame(Variant(std::sin(1.0)), Variant(1).sin(), "sin");
    expectSame(Variant(std::cos(7.0)), Variant(7).cos(), "cos");
    expectSame(Variant(std::exp(10.0)), Variant(10).exp(), "exp");
    // log is the natural logarithm: log(100) = 2·ln 10 ≈ 4.605.
    expectSame(Variant(2.0 * std::log(10.0)), Variant(100).log(), "log");
    expectSame(Variant(2.0), Variant(100).log10(), "log10 of an int is a double");
    // abs keeps the operand's type, while the other functions give doubles even for int input.
    expectSame(Variant(8), Variant(-8).abs(), "abs int");
    expectSame(Variant(4.0), Variant(-4.0).abs(), "abs double");
    // Log of a negative value gives NaN rather than throwing.
    EXPECT_TRUE(std::isnan(Variant(-1).log().getDouble()));
}

// Per the table, an int base with a non-negative int exponent stays int only while the result
// fits: 46340² = 2147395600 is an int, but 46341² and 2³¹ exceed INT_MAX and become doubles. A
// negative exponent gives a double, as does a negative base, so (-2)² is 4.0.
TEST(VariantTest, Pow)
{
    const struct {
        Variant base;
        Variant exponent;
        Variant expected;
    } cases[] = {
        {Variant(3), Variant(2), Variant(9)},
        {Variant(3), Variant(2.3), Variant(std::pow(3.0, 2.3))},
        {Variant(0), Variant(0), Variant(1)},
        {Variant(2), Variant(-1), Variant(0.5)},
        {Variant(-2), Variant(2), Variant(4.0)},
        {Variant(-2), Variant(3), Variant(-8.0)},
        {Variant(2), Variant(30), Variant(1073741824)},
        {Variant(2), Variant(31), Variant(2147483648.0)},
        {Variant(2.0), Variant(3), Variant(8.0)},
        {Variant(0), Variant(5), Variant(0)},
        {Variant(1), Variant(INT_MAX), Variant(1)},
        {Variant(46340), Variant(2), Variant(2147395600)},
        // Fault mended: these used to wrap into a wrong non-negative integer.
        {Variant(10), Variant(10), Variant(1e10)},
        {Variant(4), Variant(16), Variant(4294967296.0)},
        {Variant(3), Variant(40), Variant(std::pow(3.0, 40.0))},
        {Variant(46341), Variant(2), Variant(2147488281.0)},
    };
    for (const auto& c : cases) {
        Variant actual = Variant(c.base).pow(c.exponent);
        // Unlike expectSame, this assertion sits in the test body, so the first type mismatch ends
        // the whole test.
        ASSERT_EQ(c.expected.getType(), actual.getType())
            << "pow(" << c.base << ", " << c.exponent << ") gave " << actual;
        if (c.expected.getType() == VT_INT) {
            EXPECT_EQ(c.expected.getInt(), actual.getInt());
        } else {
            // EXPECT_DOUBLE_EQ allows a few ULPs, so std::pow results such as 3^40 match without
            // an explicit tolerance.
            EXPECT_DOUBLE_EQ(c.expected.getDouble(), actual.getDouble())
                << "pow(" << c.base << ", " << c.exponent << ")";
        }
    }
}

}  // namespace
