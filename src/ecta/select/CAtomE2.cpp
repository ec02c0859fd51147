// CAtomE2: short-circuit "or" link.
#include "ecta/select/CAtomE2.h"

#include "ecta/expression/Exceptions.h"

CAtomE2::CAtomE2(Token op, CAtomT* term, CAtomE2* next) : op(std::move(op)), term(term), next(next)
{
}

CAtomE2::~CAtomE2()
{
    delete term;
    delete next;
}

// Folds left to right: acc is the value so far, and term is evaluated only when acc is false, as
// || does; the boolean becomes next's acc.
Variant CAtomE2::evaluate(Variant acc)
{
    if (op.getType() != TT_OR)
        throw ECTADerivationTreeException("Unexpected operator " + op.toString());
    const bool result = acc.getBool() || term->evaluate().getBool();
    Variant value(result);
    return next ? next->evaluate(value) : value;
}
