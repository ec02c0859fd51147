// CAtomE2: short-circuit "or" link.
#include "ecta/expression/CAtomE2.h"

#include "ecta/values/Exceptions.h"

CAtomE2::CAtomE2(Token op, CAtomT* term, CAtomE2* next) : ChainLink(std::move(op), next), term(term)
{
}

Variant CAtomE2::apply(Variant acc)
{
    // The operator is checked before the term runs, so a wrong link throws without evaluating it.
    if (op.getType() != TT_OR)
        throw spanning(ECTADerivationTreeException("Unexpected operator " + op.toString()), &op);
    // The || skips the term when acc is true, so acc 1 gives 1 at once.
    return Variant(acc.getBool() || term->evaluate().getBool());
}
