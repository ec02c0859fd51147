// CAtomE: term with an optional "or" chain.
#include "ecta/expression/CAtomE.h"

CAtomE::CAtomE(CAtomT* term, CAtomE2* rest) : term(term), rest(rest)
{
}

Variant CAtomE::evaluate()
{
    Variant value = term->evaluate();
    return rest ? rest->evaluate(value) : value;
}

AbsentFacts CAtomE::atAbsentStates(AbsentContext& context)
{
    AbsentFacts facts = term->atAbsentStates(context);
    if (rest)
        facts = rest->foldAbsent(facts, context);
    if (!facts.varies)
        return AbsentFacts::constant([this] { return evaluate(); });
    return facts;
}

std::string CAtomE::bareIdentifier() const
{
    return rest ? std::string() : term->bareIdentifier();
}
