// CAtomF: the base of the comparison factors of the condition grammar (a comparison of
// two expressions, or one expression passed through).
#pragma once

#include "ecta/expression/AtomEBase.h"

class CAtomF : public AtomEBase {
public:
    Variant evaluate() override = 0;
    ~CAtomF() override = default;
};
