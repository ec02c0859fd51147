// CAtomE: term with an optional "or" chain.
#include "ecta/expression/CAtomE.h"

CAtomE::CAtomE(CAtomT* term, CAtomE2* rest) : term(term), rest(rest)
{
}

// With a chain the term's value seeds the "or" fold, giving 1 or 0.
Variant CAtomE::evaluate()
{
    Variant value = term->evaluate();
    return rest ? rest->evaluate(value) : value;
}

AbsentFacts CAtomE::atAbsentStates(AbsentContext& context)
{
    return chainAbsent(*term, rest.get(), *this, context);
}

std::string CAtomE::bareIdentifier() const
{
    // An "or" chain makes this more than one term, so the name is empty.
    return rest ? std::string() : term->bareIdentifier();
}
