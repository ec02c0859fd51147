// AtomE2: one "+ term" or "- term" link of an additive chain.
#include "ecta/expression/AtomE2.h"

#include "ecta/values/Exceptions.h"

AtomE2::AtomE2(Token op, AtomT* term, AtomE2* next) : ChainLink(std::move(op), next), term(term)
{
}

Variant AtomE2::apply(Variant accumulated)
{
    // The term is evaluated only after the operator is accepted, and its value is combined into
    // the running total from the left.
    if (op.getType() == TT_MINUS) {
        accumulated -= term->evaluate();
    } else if (op.getType() == TT_PLUS) {
        accumulated += term->evaluate();
    } else {
        // An unexpected operator throws before its term is evaluated.
        throw spanning(DerivationTreeException("Unexpected operator " + op.toString()), &op);
    }
    return accumulated;
}
