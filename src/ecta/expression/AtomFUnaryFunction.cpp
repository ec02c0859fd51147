// AtomFUnaryFunction: the one-argument functions of the query language.
#include "ecta/expression/AtomFUnaryFunction.h"

#include <cmath>

#include "ecta/values/Exceptions.h"

AtomFUnaryFunction::AtomFUnaryFunction(Token token, AtomEBase* argument) : token(std::move(token)), argument(argument)
{
    if (argument == nullptr) {
        throw DerivationTreeException("Argument must be not null");
    }
}

AtomFUnaryFunction::~AtomFUnaryFunction()
{
    delete argument;
}

Variant AtomFUnaryFunction::evaluate()
{
    // The argument is always evaluated first, so an unknown name still runs it before throwing.
    Variant value = argument->evaluate();
    const std::string name = token.getValue();
    if (name == "sin")
        return value.sin();
    if (name == "cos")
        return value.cos();
    if (name == "exp")
        return value.exp();
    if (name == "log")
        return value.log();
    if (name == "log10")
        return value.log10();
    if (name == "abs")
        return value.abs();
    if (name == "int")
        return Variant(value.getInt());
    if (name == "float")
        return Variant(value.getDouble());
    throw DerivationTreeException("Unknown unary function");
}

AbsentFacts AtomFUnaryFunction::atAbsentStates(AbsentContext& context)
{
    const AbsentFacts operand = argument->atAbsentStates(context);
    // A constant argument makes the call constant, so it is evaluated once.
    if (!operand.varies)
        return AbsentFacts::constant([this] { return evaluate(); });
    AbsentFacts facts;
    facts.subselect = operand.subselect;
    // An unsafe operand makes the call unsafe; only the subselect flag carries over.
    if (!operand.safe)
        return facts;
    const std::string name = token.getValue();
    // Both stay within 1; sin(0) is 0, so zero carries, but cos(0) is 1.
    if (name == "sin" || name == "cos") {
        facts.safe = true;
        facts.bound = 1;
        facts.zero = name == "sin" && operand.zero;
    } else if (name == "abs" || name == "float" || (name == "int" && operand.bound < 2147483647.0)) {
        facts.safe = true;
        facts.bound = operand.bound;
        facts.zero = operand.zero;
    } else if (name == "exp" && operand.bound < 690) {
        facts.safe = true;
        facts.bound = std::exp(operand.bound);
    }
    // log and log10 of 0 are infinite.
    return facts;
}
