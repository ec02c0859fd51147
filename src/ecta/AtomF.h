// AtomF: the base of factor nodes (literals, identifiers, parenthesised expressions,
// function calls, and the select engine's own factors).
#ifndef CHAINWELL_ECTA_ATOMF_H
#define CHAINWELL_ECTA_ATOMF_H

#include "ecta/AtomEBase.h"

class AtomF : public AtomEBase {
public:
    ~AtomF() override = default;
};

#endif
