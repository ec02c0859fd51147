// AbsentFacts: the rules by which the facts of operands make the facts of an operation.
#include "ecta/expression/AbsentFacts.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "ecta/lexer/Token.h"

namespace {

// The facts of an operation of a and b that is safe when `safe` says so, with this bound.
AbsentFacts operation(const AbsentFacts& a, const AbsentFacts& b, bool safe, double bound)
{
    AbsentFacts facts;
    facts.varies = a.varies || b.varies;
    facts.subselect = a.subselect || b.subselect;
    facts.safe = safe && a.safe && b.safe && bound <= AbsentFacts::kLargest;
    facts.bound = facts.safe ? bound : 0;
    return facts;
}

}  // namespace

AbsentFacts AbsentFacts::counter(double bound)
{
    AbsentFacts facts;
    facts.safe = true;
    facts.bound = bound;
    return facts;
}

AbsentFacts AbsentFacts::absentState()
{
    AbsentFacts facts;
    facts.safe = true;
    facts.zero = true;
    return facts;
}

AbsentFacts constantFacts(const Variant& value)
{
    AbsentFacts facts;
    facts.varies = false;
    const double number = value.getDouble();
    facts.safe = std::isfinite(number) && std::fabs(number) <= AbsentFacts::kLargest;
    facts.bound = facts.safe ? std::fabs(number) : 0;
    facts.zero = facts.safe && number == 0;
    facts.value = value;
    return facts;
}

AbsentFacts combineAbsent(const AbsentFacts& a, int op, const AbsentFacts& b)
{
    switch (op) {
    case TT_PLUS:
    case TT_MINUS: {
        AbsentFacts facts = operation(a, b, true, a.bound + b.bound);
        facts.zero = facts.safe && a.zero && b.zero;
        return facts;
    }
    case TT_MULTIPLY: {
        AbsentFacts facts = operation(a, b, true, a.bound * b.bound);
        facts.zero = facts.safe && (a.zero || b.zero);
        return facts;
    }
    case TT_DIVIDE: {
        // Only a divisor known not to be 0: int division by 0 throws, a double one
        // gives an infinity or a NaN.
        const double divisor = std::fabs(b.value.getDouble());
        const bool nonZero = b.known() && divisor > 0;
        AbsentFacts facts = operation(a, b, nonZero, nonZero ? a.bound / divisor : 0);
        facts.zero = facts.safe && a.zero;
        return facts;
    }
    case TT_MODULO: {
        // % works on the ints of both operands: a dividend within the int range, a
        // divisor whose int is not 0.
        const bool sound = b.known() && b.value.getInt() != 0 && a.bound < static_cast<double>(INT_MAX);
        AbsentFacts facts = operation(a, b, sound, a.bound);
        facts.zero = facts.safe && a.zero;
        return facts;
    }
    case TT_AND: {
        // The operand is evaluated only when the value so far is true: a value known false
        // makes the rest harmless, and one false operand makes the whole false.
        AbsentFacts facts = operation(a, b, true, 1);
        facts.safe = a.safe && (a.zero || b.safe);
        facts.bound = facts.safe ? 1 : 0;
        facts.zero = a.zero || (a.safe && b.zero);
        return facts;
    }
    case TT_OR: {
        // False only when every operand is.
        AbsentFacts facts = operation(a, b, true, 1);
        facts.zero = facts.safe && a.zero && b.zero;
        return facts;
    }
    default:
        return operation(a, b, false, 0);
    }
}

AbsentFacts compareAbsent(const AbsentFacts& a, int op, const AbsentFacts& b)
{
    AbsentFacts facts = operation(a, b, true, 1);
    if (!facts.safe)
        return facts;
    // The comparison's value is known where each side is 0 there or one constant; a zero
    // of either type or sign compares as 0.0 with any number.
    if ((a.zero || a.known()) && (b.zero || b.known())) {
        const double x = a.zero ? 0.0 : a.value.getDouble();
        const double y = b.zero ? 0.0 : b.value.getDouble();
        bool holds = true;
        switch (op) {
        case TT_EQUAL:
            holds = x == y;
            break;
        case TT_LESS:
            holds = x < y;
            break;
        case TT_GREATER:
            holds = x > y;
            break;
        case TT_LESS_EQ:
            holds = x <= y;
            break;
        case TT_GREATER_EQ:
            holds = x >= y;
            break;
        case TT_NOT_EQ:
            holds = x != y;
            break;
        default:
            return operation(a, b, false, 0);
        }
        facts.zero = !holds;
    }
    return facts;
}
