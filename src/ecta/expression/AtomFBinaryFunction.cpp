// AtomFBinaryFunction: the two-argument functions of the query language (pow).
#include "ecta/expression/AtomFBinaryFunction.h"

#include "ecta/values/Exceptions.h"

AtomFBinaryFunction::AtomFBinaryFunction(Token token, AtomEBase* argument1, AtomEBase* argument2)
    : token(std::move(token)), argument1(argument1), argument2(argument2)
{
    if (argument1 == nullptr || argument2 == nullptr) {
        throw DerivationTreeException("Arguments must be not null");
    }
}

AtomFBinaryFunction::~AtomFBinaryFunction()
{
    delete argument1;
    delete argument2;
}

Variant AtomFBinaryFunction::evaluate()
{
    Variant base = argument1->evaluate();
    Variant exponent = argument2->evaluate();
    if (token.getValue() == "pow") {
        return base.pow(exponent);
    }
    throw DerivationTreeException("Unknown binary function");
}

AbsentFacts AtomFBinaryFunction::atAbsentStates(AbsentContext& context)
{
    // pow's type depends on its values, and its value may be infinite: only a constant
    // call is known.
    const AbsentFacts base = argument1->atAbsentStates(context);
    const AbsentFacts exponent = argument2->atAbsentStates(context);
    if (!base.varies && !exponent.varies)
        return AbsentFacts::constant([this] { return evaluate(); });
    AbsentFacts facts;
    facts.subselect = base.subselect || exponent.subselect;
    return facts;
}
