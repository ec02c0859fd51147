// AtomT2: one "* factor", "/ factor" or "% factor" link of a multiplicative chain. The
// Variant operators decide the types (int division truncates, % works on ints).
#include "ecta/expression/AtomT2.h"

#include "ecta/values/Exceptions.h"

AtomT2::AtomT2(Token op, AtomF* factor, AtomT2* next) : op(std::move(op)), factor(factor), next(next)
{
}

// The rest of the chain is freed link by link, not by recursion.
AtomT2::~AtomT2()
{
    delete factor;
    AtomT2* link = next;
    while (link != nullptr) {
        AtomT2* after = link->next;
        link->next = nullptr;
        delete link;
        link = after;
    }
}

Variant AtomT2::evaluate(Variant accumulated)
{
    for (AtomT2* link = this; link != nullptr; link = link->next) {
        switch (link->op.getType()) {
        case TT_MULTIPLY:
            accumulated *= link->factor->evaluate();
            break;
        case TT_DIVIDE:
            accumulated /= link->factor->evaluate();
            break;
        case TT_MODULO:
            accumulated %= link->factor->evaluate();
            break;
        default:
            throw DerivationTreeException("Unexpected operator " + link->op.toString());
        }
    }
    return accumulated;
}
