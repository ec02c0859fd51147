// AtomFSubExpression: a parenthesised expression used as a factor.
#include "ecta/expression/AtomFSubExpression.h"

#include "ecta/values/Exceptions.h"

AtomFSubExpression::AtomFSubExpression(AtomEBase* expression) : expression(expression)
{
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
    return expression->evaluate();
}
