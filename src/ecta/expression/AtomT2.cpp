// AtomT2: one "* factor", "/ factor" or "% factor" link of a multiplicative chain. The
// Variant operators decide the types (int division truncates, % works on ints).
#include "ecta/expression/AtomT2.h"

#include "ecta/values/Exceptions.h"

AtomT2::AtomT2(Token op, AtomF* factor, AtomT2* next) : ChainLink(std::move(op), next), factor(factor)
{
}

Variant AtomT2::apply(Variant accumulated)
{
    switch (op.getType()) {
    case TT_MULTIPLY:
        accumulated *= factor->evaluate();
        break;
    case TT_DIVIDE:
        accumulated /= factor->evaluate();
        break;
    case TT_MODULO:
        accumulated %= factor->evaluate();
        break;
    default:
        throw spanning(DerivationTreeException("Unexpected operator " + op.toString()), &op);
    }
    return accumulated;
}
