// CAtomT2: short-circuit "and" link.
#include "ecta/expression/CAtomT2.h"

#include "ecta/values/Exceptions.h"

CAtomT2::CAtomT2(Token op, CAtomF* factor, CAtomT2* next) : op(std::move(op)), factor(factor), next(next)
{
}

// The rest of the chain is freed link by link, not by recursion.
CAtomT2::~CAtomT2()
{
    delete factor;
    CAtomT2* link = next;
    while (link) {
        CAtomT2* after = link->next;
        link->next = nullptr;
        delete link;
        link = after;
    }
}

Variant CAtomT2::evaluate(Variant acc)
{
    for (const CAtomT2* link = this; link; link = link->next) {
        if (link->op.getType() != TT_AND)
            throw ECTADerivationTreeException("Unexpected operator " + link->op.toString());
        acc = Variant(acc.getBool() && link->factor->evaluate().getBool());
    }
    return acc;
}
