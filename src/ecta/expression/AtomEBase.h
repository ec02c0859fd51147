// AtomEBase: the base of every expression-tree node of the query language. Whoever holds
// a root owns the whole tree and deletes it through this class.
#pragma once

#include <string>

#include "ecta/expression/AbsentFacts.h"
#include "ecta/values/Variant.h"

class AtomEBase {
public:
    AtomEBase() = default;
    AtomEBase(const AtomEBase&) = delete;
    AtomEBase& operator=(const AtomEBase&) = delete;

    virtual Variant evaluate() = 0;
    // What the node yields at the combinations of a select's counters that name states
    // absent from its model's chain; by default nothing is claimed.
    virtual AbsentFacts atAbsentStates(AbsentContext&) { return AbsentFacts::unknown(); }
    // The name when the node is nothing but one identifier; empty otherwise.
    virtual std::string bareIdentifier() const { return std::string(); }
    virtual ~AtomEBase() = default;
};
