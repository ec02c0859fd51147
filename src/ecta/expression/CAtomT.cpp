// CAtomT: factor with an optional "and" chain.
#include "ecta/expression/CAtomT.h"

CAtomT::CAtomT(CAtomF* factor, CAtomT2* rest) : factor(factor), rest(rest)
{
}

Variant CAtomT::evaluate()
{
    // With a chain the factor's value seeds the "and" fold, giving 1 or 0.
    Variant value = factor->evaluate();
    return rest ? rest->evaluate(value) : value;
}

AbsentFacts CAtomT::atAbsentStates(AbsentContext& context)
{
    return chainAbsent(*factor, rest.get(), *this, context);
}

std::string CAtomT::bareIdentifier() const
{
    // An "and" chain makes this more than one factor, so the name is empty.
    return rest ? std::string() : factor->bareIdentifier();
}
