// AtomT: a factor followed by an optional multiplicative chain.
#include "ecta/expression/AtomT.h"

AtomT::AtomT(AtomF* factor, AtomT2* rest) : factor(factor), rest(rest)
{
}

Variant AtomT::evaluate()
{
    // The factor is evaluated first, and the chain folds from the left, so "8 / 2 * 2" gives 8.
    Variant value = factor->evaluate();
    return rest ? rest->evaluate(value) : value;
}

AbsentFacts AtomT::atAbsentStates(AbsentContext& context)
{
    return chainAbsent(*factor, rest.get(), *this, context);
}

std::string AtomT::bareIdentifier() const
{
    // Only a factor with no chain can be a bare identifier; "x * 2" gives the empty string.
    return rest ? std::string() : factor->bareIdentifier();
}
