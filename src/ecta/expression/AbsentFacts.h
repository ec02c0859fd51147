// AbsentFacts: what an expression of a select is known to yield, before the select runs,
// at every combination of its loop counter values that names a state absent from the chain
// of its model (where p[...] reads 0.0 and val[...] reads 0). A select whose expressions
// are all harmless there may visit the chain's states instead of every combination (see
// ChainWalk). The facts are conservative: what is not proved is not claimed.
#pragma once

#include <string>

#include "ecta/values/Exceptions.h"
#include "ecta/values/Variant.h"

// Which loop counters the select has, and how far they reach. The select layer extends it
// with the states a p[...] or val[...] may name.
class AbsentContext {
public:
    virtual ~AbsentContext() = default;
    // The largest magnitude among the values of the select's counter `name`; negative when
    // the select has no counter of that name.
    virtual double counterBound(const std::string& name) const = 0;
};

struct AbsentFacts {
    // Magnitudes up to this are finite for certain, whatever a few more operations do.
    static constexpr double kLargest = 1e300;

    // May differ between combinations: reads a counter, a model state named by counters,
    // or a subselect. An expression that does not vary has one value (or one exception)
    // for the whole select.
    bool varies = true;
    // Holds a subselect somewhere (which may change any symbol while it runs).
    bool subselect = false;
    // At every absent combination the evaluation ends without an exception in a finite
    // value whose magnitude is at most `bound`.
    bool safe = false;
    double bound = 0;
    // ... and that value is 0 or a zero double of either sign, so it adds nothing to a
    // sum and is false as a condition.
    bool zero = false;
    // The value when the expression does not vary and is safe.
    Variant value{0};

    // Facts that claim nothing.
    static AbsentFacts unknown() { return AbsentFacts{}; }
    // The facts of an expression that does not vary, found by evaluating it once (an
    // exception makes it unsafe). `evaluate` must have no effect beyond its value.
    template <typename Evaluate>
    static AbsentFacts constant(Evaluate evaluate);
    // A value read from a counter bound of the given magnitude.
    static AbsentFacts counter(double bound);
    // A p[...] or val[...] of the state the combination names.
    static AbsentFacts absentState();

    bool known() const { return !varies && safe; }
};

// The facts of "a op b" for the arithmetic operators (TT_PLUS, TT_MINUS, TT_MULTIPLY,
// TT_DIVIDE, TT_MODULO) and the short-circuit TT_AND and TT_OR, of operands that may vary;
// any other operator claims nothing.
AbsentFacts combineAbsent(const AbsentFacts& a, int op, const AbsentFacts& b);

// The facts of a node made of a first operand and an optional chain of links: the chain
// folded over the first operand's facts, or the node's own value when nothing varies.
template <typename First, typename Rest, typename Node>
AbsentFacts chainAbsent(First& first, Rest* rest, Node& node, AbsentContext& context)
{
    AbsentFacts facts = first.atAbsentStates(context);
    if (rest)
        facts = rest->foldAbsent(facts, context);
    if (!facts.varies)
        return AbsentFacts::constant([&node] { return node.evaluate(); });
    return facts;
}
// The facts of a comparison (TT_EQUAL ... TT_NOT_EQ) of two operands that may vary.
AbsentFacts compareAbsent(const AbsentFacts& a, int op, const AbsentFacts& b);

// The facts of a constant of this value.
AbsentFacts constantFacts(const Variant& value);

// Only the query's own exceptions make a constant unsafe; anything else passes on.
template <typename Evaluate>
AbsentFacts AbsentFacts::constant(Evaluate evaluate)
{
    try {
        return constantFacts(evaluate());
    } catch (const ExceptionBase&) {
        AbsentFacts facts;
        facts.varies = false;
        return facts;
    }
}
