// AtomFUnaryFunction: the one-argument functions of the query language.
#include "ecta/expression/AtomFUnaryFunction.h"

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
