// AtomE2: one "+ term" or "- term" link of an additive chain.
#include "ecta/expression/AtomE2.h"

#include "ecta/values/Exceptions.h"

AtomE2::AtomE2(Token op, AtomT* term, AtomE2* next) : op(std::move(op)), term(term), next(next)
{
}

// The rest of the chain is freed link by link, not by recursion.
AtomE2::~AtomE2()
{
    delete term;
    AtomE2* link = next;
    while (link != nullptr) {
        AtomE2* after = link->next;
        link->next = nullptr;
        delete link;
        link = after;
    }
}

Variant AtomE2::evaluate(Variant accumulated)
{
    for (AtomE2* link = this; link != nullptr; link = link->next) {
        if (link->op.getType() == TT_MINUS) {
            accumulated -= link->term->evaluate();
        } else if (link->op.getType() == TT_PLUS) {
            accumulated += link->term->evaluate();
        } else {
            throw DerivationTreeException("Unexpected operator " + link->op.toString());
        }
    }
    return accumulated;
}
