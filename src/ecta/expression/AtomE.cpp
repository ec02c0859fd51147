// AtomE: a signed first term followed by an optional additive chain.
#include "ecta/expression/AtomE.h"

#include "ecta/values/Exceptions.h"

// The header's promise holds here: term and rest go straight into unique_ptr members, so the node
// owns them and deletes them with itself.
AtomE::AtomE(Token sign, AtomT* term, AtomE2* rest) : sign(std::move(sign)), term(term), rest(rest)
{
}

Variant AtomE::evaluate()
{
    Variant value = term->evaluate();
    // The sign applies to the first term's value before the chain runs, so "-2 - 3" gives (-2) - 3
    // = -5, not -(2 - 3).
    if (sign.getType() == TT_MINUS) {
        value = -value;
    } else if (sign.getType() != TT_PLUS) {
        throw spanning(DerivationTreeException("Unexpected unary operator" + sign.toString()), &sign);
    }
    return rest ? rest->evaluate(value) : value;
}

AbsentFacts AtomE::atAbsentStates(AbsentContext& context)
{
    // Any other sign would make evaluate throw, so nothing is claimed.
    if (sign.getType() != TT_PLUS && sign.getType() != TT_MINUS)
        return AbsentFacts::unknown();
    // Negation changes neither a magnitude nor zero-ness, so the varying facts ignore the sign.
    return chainAbsent(*term, rest.get(), *this, context);
}

std::string AtomE::bareIdentifier() const
{
    // Only a plain "+" with no chain is a bare identifier; "-x" is not.
    return sign.getType() == TT_PLUS && !rest ? term->bareIdentifier() : std::string();
}
