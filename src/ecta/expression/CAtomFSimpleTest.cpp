// CAtomFSimpleTest: one expression used as a condition factor.
#include "ecta/expression/CAtomFSimpleTest.h"

#include "ecta/values/Exceptions.h"

CAtomFSimpleTest::CAtomFSimpleTest(AtomE* expression) : expression(expression)
{
    // A throwing constructor runs no destructor, so nothing is deleted here, and the null pointer
    // needs no freeing anyway.
    if (!expression)
        throw ECTADerivationTreeException("Parameter must be not null");
}

CAtomFSimpleTest::~CAtomFSimpleTest()
{
    // The raw pointer is owned from construction and is freed only here.
    delete expression;
}

Variant CAtomFSimpleTest::evaluate()
{
    return expression->evaluate();
}

AbsentFacts CAtomFSimpleTest::atAbsentStates(AbsentContext& context)
{
    return expression->atAbsentStates(context);
}

std::string CAtomFSimpleTest::bareIdentifier() const
{
    return expression->bareIdentifier();
}
