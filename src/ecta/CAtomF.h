// CAtomF: the base of the comparison factors of the condition grammar (a comparison of
// two expressions, or one expression passed through).
#ifndef CHAINWELL_ECTA_CATOMF_H
#define CHAINWELL_ECTA_CATOMF_H

#include "ecta/AtomEBase.h"

class CAtomF : public AtomEBase {
public:
    Variant evaluate() override = 0;
    ~CAtomF() override = default;
};

#endif
