// CAtomE2: short-circuit "or" link.
#include "ecta/expression/CAtomE2.h"

#include "ecta/values/Exceptions.h"

CAtomE2::CAtomE2(Token op, CAtomT* term, CAtomE2* next) : op(std::move(op)), term(term), next(next)
{
}

// The rest of the chain is freed link by link, not by recursion.
CAtomE2::~CAtomE2()
{
    delete term;
    CAtomE2* link = next;
    while (link) {
        CAtomE2* after = link->next;
        link->next = nullptr;
        delete link;
        link = after;
    }
}

Variant CAtomE2::evaluate(Variant acc)
{
    for (const CAtomE2* link = this; link; link = link->next) {
        if (link->op.getType() != TT_OR)
            throw ECTADerivationTreeException("Unexpected operator " + link->op.toString());
        acc = Variant(acc.getBool() || link->term->evaluate().getBool());
    }
    return acc;
}
