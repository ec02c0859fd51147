// Variant: conversions, the int/double type rules of the arithmetic operators,
// comparisons and the mathematical functions of the query language.
#include "ecta/values/Variant.h"

#include <climits>
#include <cmath>
#include <cstdint>

#include "ecta/values/Exceptions.h"

namespace {

// 32-bit two's complement wrap-around, done in unsigned arithmetic so that overflow is
// well defined.
int wrapAdd(int a, int b)
{
    // Wraps as two's complement: INT_MAX + 1 gives INT_MIN.
    return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int wrapSub(int a, int b)
{
    return static_cast<int>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

int wrapMul(int a, int b)
{
    return static_cast<int>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

}  // namespace

Variant::Variant(int value) : type(VT_INT), intValue(value)
{
}

Variant::Variant(double value) : type(VT_DOUBLE), doubleValue(value)
{
}

// A truth value is stored as int 1 or 0, so getType() reports VT_INT for it.
Variant::Variant(bool value) : type(VT_INT), intValue(value ? 1 : 0)
{
}

// A double is truncated toward zero. Converting a NaN or an out-of-range double to int is
// undefined in C++, so those get a fixed answer: NaN gives 0, and values at or beyond the
// 32-bit range (including the infinities) saturate at INT_MAX or INT_MIN.
int Variant::getInt() const
{
    if (type == VT_INT) {
        return intValue;
    }
    if (std::isnan(doubleValue)) {
        return 0;
    }
    // 2147483648.0 is 2^31, the first whole double above INT_MAX.
    if (doubleValue >= 2147483648.0) {
        return INT_MAX;
    }
    // Anything above this bound truncates to INT_MIN or higher, e.g. -2147483648.9 truncates to
    // INT_MIN exactly.
    if (doubleValue <= -2147483649.0) {
        return INT_MIN;
    }
    // Truncation toward zero: 2.7 gives 2 and -2.7 gives -2.
    return static_cast<int>(doubleValue);
}

double Variant::getDouble() const
{
    return type == VT_DOUBLE ? doubleValue : static_cast<double>(intValue);
}

bool Variant::getBool() const
{
    if (getType() == VT_INT) {
        return getInt() != 0;
    }
    // NaN != 0.0 holds, so a NaN counts as true.
    return getDouble() != 0.0;
}

int Variant::getType() const
{
    return type;
}

Variant Variant::operator+(Variant other) const
{
    if (type == VT_INT && other.type == VT_INT) {
        return Variant(wrapAdd(intValue, other.intValue));
    }
    // A single double operand promotes the other side: int 2 plus double 0.5 gives double 2.5.
    return Variant(getDouble() + other.getDouble());
}

Variant Variant::operator-(Variant other) const
{
    if (type == VT_INT && other.type == VT_INT) {
        return Variant(wrapSub(intValue, other.intValue));
    }
    return Variant(getDouble() - other.getDouble());
}

Variant Variant::operator*(Variant other) const
{
    if (type == VT_INT && other.type == VT_INT) {
        return Variant(wrapMul(intValue, other.intValue));
    }
    return Variant(getDouble() * other.getDouble());
}

Variant Variant::operator/(Variant other) const
{
    if (type == VT_INT && other.type == VT_INT) {
        // Only an int divisor of 0 throws; a double division by zero gives an infinity or NaN
        // instead.
        if (other.intValue == 0) {
            throw DerivationTreeException("Division by zero");
        }
        if (other.intValue == -1) {
            return Variant(wrapSub(0, intValue));  // INT_MIN / -1 wraps to INT_MIN
        }
        // C++ integer division truncates toward zero: -7 / 2 gives -3.
        return Variant(intValue / other.intValue);
    }
    return Variant(getDouble() / other.getDouble());
}

Variant Variant::operator%(Variant other) const
{
    // Both operands are truncated to int first, so double 7.9 % double 2.5 becomes 7 % 2 and gives
    // int 1.
    int dividend = getInt();
    int divisor = other.getInt();
    if (divisor == 0) {
        throw DerivationTreeException("Division by zero");
    }
    if (divisor == -1) {
        return Variant(0);  // also INT_MIN % -1, which would trap in hardware
    }
    // The result takes the dividend's sign: -7 % 3 gives -1.
    return Variant(dividend % divisor);
}

Variant Variant::operator-() const
{
    // Built on subtraction, so an int INT_MIN stays INT_MIN, and a double 0.0 gives +0.0 rather
    // than -0.0.
    return Variant(0) - *this;
}

Variant& Variant::operator+=(Variant other)
{
    *this = *this + other;
    return *this;
}

Variant& Variant::operator-=(Variant other)
{
    *this = *this - other;
    return *this;
}

Variant& Variant::operator*=(Variant other)
{
    *this = *this * other;
    return *this;
}

Variant& Variant::operator/=(Variant other)
{
    *this = *this / other;
    return *this;
}

Variant& Variant::operator%=(Variant other)
{
    *this = *this % other;
    return *this;
}

bool Variant::operator<(const Variant& other) const
{
    // Two ints compare exactly; any other pair compares as doubles, where a NaN makes <, > and ==
    // all false.
    if (type == VT_INT && other.type == VT_INT) {
        return intValue < other.intValue;
    }
    return getDouble() < other.getDouble();
}

bool Variant::operator>(const Variant& other) const
{
    if (type == VT_INT && other.type == VT_INT) {
        return intValue > other.intValue;
    }
    return getDouble() > other.getDouble();
}

bool Variant::operator==(const Variant& other) const
{
    if (type == VT_INT && other.type == VT_INT) {
        return intValue == other.intValue;
    }
    return getDouble() == other.getDouble();
}

bool Variant::operator!=(const Variant& other) const
{
    return !(*this == other);
}

bool Variant::operator<=(const Variant& other) const
{
    // Built from == and <, so with a NaN on either side this is false too.
    return *this == other || *this < other;
}

bool Variant::operator>=(const Variant& other) const
{
    return *this == other || *this > other;
}

bool Variant::operator==(int value) const
{
    // The double is truncated first, so double 2.9 == 2 holds.
    return getInt() == value;
}

bool Variant::equals(double value, double epsilon) const
{
    // The bound is strict: a difference equal to epsilon is not equal.
    return std::fabs(getDouble() - value) < epsilon;
}

Variant Variant::sin() const
{
    return Variant(std::sin(getDouble()));
}

Variant Variant::cos() const
{
    return Variant(std::cos(getDouble()));
}

Variant Variant::exp() const
{
    return Variant(std::exp(getDouble()));
}

Variant Variant::log() const
{
    return Variant(std::log(getDouble()));
}

Variant Variant::log10() const
{
    return Variant(std::log10(getDouble()));
}

Variant Variant::abs() const
{
    if (type == VT_INT) {
        return Variant(intValue < 0 ? wrapSub(0, intValue) : intValue);  // INT_MIN stays INT_MIN
    }
    return Variant(std::fabs(doubleValue));
}

Variant Variant::pow(Variant exponent) const
{
    // A negative int exponent goes through the double power: 2 to the -1 gives double 0.5.
    if (type == VT_DOUBLE || exponent.type == VT_DOUBLE || exponent.intValue < 0) {
        return Variant(std::pow(getDouble(), exponent.getDouble()));
    }
    int n = exponent.intValue;
    if (n == 0) {
        return Variant(1);
    }
    int base = intValue;
    // For 0 or 1 and any exponent of at least 1 the result is the base itself.
    if (base == 0 || base == 1) {
        return Variant(base);  // also keeps a huge exponent from looping
    }
    if (base < 0) {
        // A negative base always gives a double here: -2 to the 3 gives double -8.
        return Variant(std::pow(getDouble(), exponent.getDouble()));
    }
    // base >= 2: the product leaves the int range within 31 steps.
    int64_t product = 1;
    // With base 2, step 31 makes the product 2147483648, above INT_MAX, so 2 to the 31 falls back
    // to the double power.
    for (int i = 0; i < n; ++i) {
        product *= base;
        if (product > INT_MAX) {
            return Variant(std::pow(getDouble(), exponent.getDouble()));
        }
    }
    return Variant(static_cast<int>(product));
}

std::ostream& operator<<(std::ostream& out, const Variant& value)
{
    if (value.getType() == VT_INT) {
        return out << "int " << value.getInt();
    }
    // Seventeen digits show the exact double; the stream's previous precision is restored
    // afterwards.
    std::streamsize precision = out.precision(17);
    out << "double " << value.getDouble();
    out.precision(precision);
    return out;
}
