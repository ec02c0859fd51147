// AtomFSubSelect: a nested select's first value.
#include "ecta/select/AtomFSubSelect.h"

#include <memory>

#include "ecta/select/AtomSelect.h"
#include "ecta/values/Exceptions.h"

AtomFSubSelect::AtomFSubSelect(AtomSelect* select) : select(select)
{
    if (!select)
        throw ECTADerivationTreeException("Unexpected NULL subselect.");
}

AtomFSubSelect::~AtomFSubSelect()
{
    delete select;
}

Variant AtomFSubSelect::evaluate()
{
    // The unique_ptr owns the returned list, so it is freed on each throw below and after the copy
    // is returned.
    std::unique_ptr<std::list<std::vector<Variant>>> rows(select->evaluate());
    if (rows->empty())
        throw ECTADerivationTreeException("Expected 1 or more rows, found 0");
    if (rows->front().empty())
        throw ECTADerivationTreeException("Expected 1 or more columns in row, found 0");
    return rows->front().front();
}

AbsentFacts AtomFSubSelect::atAbsentStates(AbsentContext&)
{
    AbsentFacts facts;
    // Only the subselect flag is set. planChainWalk refuses a chain walk when it sees this flag,
    // since the nested result is evaluated afresh each time.
    facts.subselect = true;
    return facts;
}
