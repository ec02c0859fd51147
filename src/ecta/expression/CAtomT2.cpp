// CAtomT2: short-circuit "and" link.
#include "ecta/expression/CAtomT2.h"

#include "ecta/values/Exceptions.h"

CAtomT2::CAtomT2(Token op, CAtomF* factor, CAtomT2* next) : ChainLink(std::move(op), next), factor(factor)
{
}

Variant CAtomT2::apply(Variant acc)
{
    // The operator is checked before the factor runs, so a wrong link throws without evaluating
    // it.
    if (op.getType() != TT_AND)
        throw spanning(ECTADerivationTreeException("Unexpected operator " + op.toString()), &op);
    // The && skips the factor when acc is false, so acc 0 gives 0 at once.
    return Variant(acc.getBool() && factor->evaluate().getBool());
}
