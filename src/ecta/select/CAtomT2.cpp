// CAtomT2: short-circuit "and" link.
#include "ecta/select/CAtomT2.h"

#include "ecta/expression/Exceptions.h"

CAtomT2::CAtomT2(Token op, CAtomF* factor, CAtomT2* next) : op(std::move(op)), factor(factor), next(next)
{
}

CAtomT2::~CAtomT2()
{
    delete factor;
    delete next;
}

// Folds left to right: factor is evaluated only when acc is true, as && does; the boolean result
// becomes next's acc, and the last link's is the result.
Variant CAtomT2::evaluate(Variant acc)
{
    if (op.getType() != TT_AND)
        throw ECTADerivationTreeException("Unexpected operator " + op.toString());
    const bool result = acc.getBool() && factor->evaluate().getBool();
    Variant value(result);
    return next ? next->evaluate(value) : value;
}
