// CAtomT: a term of the condition grammar: a comparison factor and an optional "and" chain.
#pragma once

#include "ecta/expression/CAtomF.h"
#include "ecta/expression/CAtomT2.h"

class CAtomT {
public:
    // Takes ownership of factor and rest (rest may be null).
    CAtomT(CAtomF* factor, CAtomT2* rest);
    virtual ~CAtomT();
    CAtomT(const CAtomT&) = delete;
    CAtomT& operator=(const CAtomT&) = delete;

    // The factor's value, unchanged without a chain.
    Variant evaluate();

private:
    CAtomF* factor;
    CAtomT2* rest;
};
