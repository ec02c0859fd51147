// AtomF: the base of factor nodes (literals, identifiers, parenthesised expressions,
// function calls, and the select engine's own factors).
#pragma once

#include "ecta/expression/AtomEBase.h"

class AtomF : public AtomEBase {
public:
    ~AtomF() override = default;
};
