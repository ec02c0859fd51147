// AtomFSubExpression: a parenthesised expression used as a factor.
#include "ecta/expression/AtomFSubExpression.h"

#include "ecta/values/Exceptions.h"

AtomFSubExpression::AtomFSubExpression(AtomEBase* expression) : expression(expression)
{
    // The destructor does not run after this throw, so the caller still owns expression.
    if (expression == nullptr) {
        throw DerivationTreeException("Subexpression must be not null");
    }
}

AtomFSubExpression::~AtomFSubExpression()
{
    delete expression;
}

Variant AtomFSubExpression::evaluate()
{
    // Parentheses are transparent: evaluation, facts and the bare name all pass through, so "(x)"
    // is the bare identifier x.
    return expression->evaluate();
}

AbsentFacts AtomFSubExpression::atAbsentStates(AbsentContext& context)
{
    return expression->atAbsentStates(context);
}

std::string AtomFSubExpression::bareIdentifier() const
{
    return expression->bareIdentifier();
}
