// The arithmetic of the model language's expressions, shared by the parser and the
// compiled statements.
#include <algorithm>
#include <cmath>

#include "translator/translator_internal.h"

namespace translator {

// left op right for the multiplicative operators.
double multiply(double left, int op, double right)
{
    if (zero_divisor_for(op, right))
        return NAN;
    switch (op) {
    case sym_times:
        return left * right;
    case sym_slash:
        return left / right;
    case sym_percent: {
        const int32_t r = saturate_int32(right);
        if (r == -1)
            return 0;
        return double(saturate_int32(left) % r);
    }
    default:  // div
        return double(saturate_int32(left / right));
    }
}

// Chains whose grouping matters.
//
// The language groups operators of one level from the right, arithmetic elsewhere from
// the left. A chain is noted when some operator of it is "-", "/", "%" or "div" and has
// another operator of its level after it, or is "*" with "%" or "div" after it (the
// other pairs regroup freely: a+(b-c) is (a+b)-c, a*(b/c) is (a*b)/c), and when, with the
// values at hand, the two groupings differ by more than rounding.

bool regrouping_may_change(const int* ops, size_t n)
{
    for (size_t i = 1; i + 1 < n; ++i) {
        const int op = ops[i];
        const int after = ops[i + 1];
        if (op == sym_minus || op == sym_slash || op == sym_percent || op == sym_div)
            return true;
        if (op == sym_times && (after == sym_percent || after == sym_div))
            return true;
    }
    return false;
}

double left_grouped(const double* values, const int* ops, size_t n, bool additive)
{
    double left = values[0];
    for (size_t i = 1; i < n; ++i)
        left = additive ? add_or_subtract(left, ops[i], values[i]) : multiply(left, ops[i], values[i]);
    return left;
}

bool same_value(double a, double b, double scale)
{
    if (a == b || (std::isnan(a) && std::isnan(b)))
        return true;
    if (!std::isfinite(a) || !std::isfinite(b))
        return false;
    return std::fabs(a - b) <= 1e-12 * std::max({std::fabs(a), std::fabs(b), scale});
}

}  // namespace translator
