// CAtomT2: short-circuit "and" link.
#include "ecta/expression/CAtomT2.h"

#include "ecta/values/Exceptions.h"

CAtomT2::CAtomT2(Token op, CAtomF* factor, CAtomT2* next) : ChainLink(std::move(op), next), factor(factor)
{
}

Variant CAtomT2::apply(Variant acc)
{
    if (op.getType() != TT_AND)
        throw spanning(ECTADerivationTreeException("Unexpected operator " + op.toString()), &op);
    return Variant(acc.getBool() && factor->evaluate().getBool());
}

AbsentFacts CAtomT2::foldAbsent(AbsentFacts accumulated, AbsentContext& context)
{
    // "and": the factor is evaluated only when the value so far is true, so a value
    // known false there makes the rest harmless, and one false factor makes it false.
    for (CAtomT2* link = this; link != nullptr; link = link->next.get()) {
        if (link->op.getType() != TT_AND)
            return AbsentFacts::unknown();
        const AbsentFacts factor = link->factor->atAbsentStates(context);
        AbsentFacts facts;
        facts.varies = accumulated.varies || factor.varies;
        facts.subselect = accumulated.subselect || factor.subselect;
        facts.safe = accumulated.safe && (accumulated.zero || factor.safe);
        facts.bound = 1;
        facts.zero = accumulated.zero || (accumulated.safe && factor.zero);
        accumulated = facts;
    }
    return accumulated;
}
