// AtomT: a factor followed by an optional multiplicative chain.
#include "ecta/expression/AtomT.h"

AtomT::AtomT(AtomF* factor, AtomT2* rest) : factor(factor), rest(rest)
{
}

AtomT::~AtomT()
{
    delete factor;
    delete rest;
}

Variant AtomT::evaluate()
{
    Variant value = factor->evaluate();
    if (rest != nullptr) {
        value = rest->evaluate(value);
    }
    return value;
}
