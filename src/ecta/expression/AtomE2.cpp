// AtomE2: one "+ term" or "- term" link of an additive chain.
#include "ecta/expression/AtomE2.h"

#include "ecta/expression/Exceptions.h"

AtomE2::AtomE2(Token op, AtomT* term, AtomE2* next) : op(std::move(op)), term(term), next(next)
{
}

AtomE2::~AtomE2()
{
    delete term;
    delete next;
}

Variant AtomE2::evaluate(Variant accumulated)
{
    if (op.getType() == TT_MINUS) {
        accumulated -= term->evaluate();
    } else if (op.getType() == TT_PLUS) {
        accumulated += term->evaluate();
    } else {
        throw DerivationTreeException("Unexpected operator " + op.toString());
    }
    if (next != nullptr) {
        accumulated = next->evaluate(accumulated);
    }
    return accumulated;
}
