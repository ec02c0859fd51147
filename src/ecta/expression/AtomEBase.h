// AtomEBase: the base of every expression-tree node of the query language. Whoever holds
// a root owns the whole tree and deletes it through this class.
#pragma once

#include "ecta/values/Variant.h"

class AtomEBase {
public:
    AtomEBase() = default;
    AtomEBase(const AtomEBase&) = delete;
    AtomEBase& operator=(const AtomEBase&) = delete;

    virtual Variant evaluate() = 0;
    virtual ~AtomEBase() = default;
};
