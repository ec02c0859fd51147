// CAtomE2: short-circuit "or" link.
#include "ecta/expression/CAtomE2.h"

#include "ecta/values/Exceptions.h"

CAtomE2::CAtomE2(Token op, CAtomT* term, CAtomE2* next) : ChainLink(std::move(op), next), term(term)
{
}

Variant CAtomE2::apply(Variant acc)
{
    if (op.getType() != TT_OR)
        throw spanning(ECTADerivationTreeException("Unexpected operator " + op.toString()), &op);
    return Variant(acc.getBool() || term->evaluate().getBool());
}

AbsentFacts CAtomE2::foldAbsent(AbsentFacts accumulated, AbsentContext& context)
{
    // "or": the term is evaluated whenever the value so far is false; the result is
    // false only when every operand is.
    for (CAtomE2* link = this; link != nullptr; link = link->next.get()) {
        if (link->op.getType() != TT_OR)
            return AbsentFacts::unknown();
        const AbsentFacts term = link->term->atAbsentStates(context);
        AbsentFacts facts;
        facts.varies = accumulated.varies || term.varies;
        facts.subselect = accumulated.subselect || term.subselect;
        facts.safe = accumulated.safe && term.safe;
        facts.bound = 1;
        facts.zero = facts.safe && accumulated.zero && term.zero;
        accumulated = facts;
    }
    return accumulated;
}
