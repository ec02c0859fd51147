// AtomFNot: logical negation of one factor.
#include "ecta/expression/AtomFNot.h"

#include "ecta/values/Exceptions.h"

AtomFNot::AtomFNot(AtomF* factor) : factor(factor)
{
    if (!factor)
        throw ECTADerivationTreeException("Invalid NULL parameter for AtomFNot");
}

AtomFNot::~AtomFNot()
{
    delete factor;
}

Variant AtomFNot::evaluate()
{
    return Variant(!factor->evaluate().getBool());
}
