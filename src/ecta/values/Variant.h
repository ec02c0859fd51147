// Variant: the dynamically typed value of every query expression, either a 32-bit int
// (also used for truth values 1 and 0) or a double. Its operators carry the type rules
// of the query language: int op int stays int, any double operand makes a double.
#pragma once

#include <ostream>

// Type codes returned by Variant::getType().
enum VariantType { VT_INT = 0, VT_DOUBLE = 1 };

class Variant {
public:
    Variant(int value);
    Variant(double value);
    Variant(bool value);
    virtual ~Variant() = default;
    Variant(const Variant&) = default;
    Variant& operator=(const Variant&) = default;

    // The int, or the double truncated toward zero. A NaN gives 0; a double beyond the
    // 32-bit range saturates at INT_MAX or INT_MIN (no undefined conversion).
    int getInt() const;
    double getDouble() const;
    // Non-zero int, or non-zero double (a NaN counts as true).
    bool getBool() const;
    int getType() const;

    Variant operator+(Variant other) const;
    Variant operator-(Variant other) const;
    Variant operator*(Variant other) const;
    // Integer division truncates toward zero; INT_MIN / -1 wraps to INT_MIN.
    // Throws DerivationTreeException "Division by zero" for an int divisor of 0.
    Variant operator/(Variant other) const;
    // Always an int: getInt() % getInt(), sign of the dividend; INT_MIN % -1 is 0.
    // Throws DerivationTreeException "Division by zero" when the truncated divisor is 0.
    Variant operator%(Variant other) const;
    Variant operator-() const;

    Variant& operator+=(Variant other);
    Variant& operator-=(Variant other);
    Variant& operator*=(Variant other);
    Variant& operator/=(Variant other);
    Variant& operator%=(Variant other);

    bool operator<(const Variant& other) const;
    bool operator>(const Variant& other) const;
    bool operator==(const Variant& other) const;
    bool operator!=(const Variant& other) const;
    bool operator<=(const Variant& other) const;
    bool operator>=(const Variant& other) const;
    // getInt() == value: a double is truncated first.
    bool operator==(int value) const;
    // |getDouble() - value| < epsilon.
    bool equals(double value, double epsilon) const;

    Variant sin() const;
    Variant cos() const;
    Variant exp() const;
    Variant log() const;
    Variant log10() const;
    Variant abs() const;
    // The object is the base. Two ints with a non-negative exponent give an int when the
    // true result fits in 32 bits and is non-negative, otherwise the double power.
    Variant pow(Variant exponent) const;

private:
    int type;
    union {
        int intValue;
        double doubleValue;
    };
};

// Prints "int 5" or "double 3.5", for test diagnostics.
std::ostream& operator<<(std::ostream& out, const Variant& value);
