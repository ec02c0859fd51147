// AtomFNot: logical negation of one factor.
#include "ecta/expression/AtomFNot.h"

#include "ecta/values/Exceptions.h"

AtomFNot::AtomFNot(AtomF* factor) : factor(factor)
{
    // A throw here leaves factor undeleted, since the destructor never runs.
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

AbsentFacts AtomFNot::atAbsentStates(AbsentContext& context)
{
    const AbsentFacts operand = factor->atAbsentStates(context);
    // A constant operand makes the negation constant too, so the whole node is evaluated once.
    if (!operand.varies)
        return AbsentFacts::constant([this] { return evaluate(); });
    AbsentFacts facts;
    facts.subselect = operand.subselect;
    // Not keeps the operand's safety, and its result is at most 1; zero is never claimed, because
    // "not 0" is true.
    facts.safe = operand.safe;
    facts.bound = facts.safe ? 1 : 0;
    return facts;
}
