// AtomSelect: the root of a parsed select statement and the producer of a query result.
// It steps its loop counters like an odometer (the last turns fastest), filters each
// combination with the where condition, folds the rows into the grouping table, then
// orders the groups and applies the limit. Every pass of the loop polls the query's
// cancel flag and takes its steps from the query's step limit, and the rows gathered are
// watched against the available memory, all through the query's QueryControl.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "ecta/expression/AtomEBase.h"
#include "ecta/select/ChainWalk.h"
#include "ecta/select/ForCounter.h"
#include "ecta/select/GroupFunctionType.h"
#include "ecta/select/OrderElement.h"
#include "ecta/select/QueryControl.h"
#include "ecta/values/ResultRows.h"
#include "ecta/values/Variant.h"

class GroupingSlots;

class AtomSelect {
public:
    // The largest result a limit may pad to with empty rows; a limit asking for more
    // padding fails with ECTADerivationTreeException.
    static constexpr int kMaxPaddedRows = 1000000;

    // Takes ownership of every node; condition, groupExpression and limit may be null.
    // columns, names and functionTypes have the same length. The control is lent and
    // must outlive the select; the selects of one query, nested ones too, share one.
    AtomSelect(std::vector<AtomEBase*> columns, std::vector<std::string> names,
               std::vector<GroupFunctionType> functionTypes, std::vector<ForCounter*> counters, AtomEBase* condition,
               AtomEBase* groupExpression, std::vector<OrderElement*> orderElements, AtomEBase* limit,
               QueryControl& control);
    // The same under a control of its own: no cancel flag, no redirect, no step limit, a
    // row watch of its own.
    AtomSelect(std::vector<AtomEBase*> columns, std::vector<std::string> names,
               std::vector<GroupFunctionType> functionTypes, std::vector<ForCounter*> counters, AtomEBase* condition,
               AtomEBase* groupExpression, std::vector<OrderElement*> orderElements, AtomEBase* limit);
    virtual ~AtomSelect();
    AtomSelect(const AtomSelect&) = delete;
    AtomSelect& operator=(const AtomSelect&) = delete;

    // A new list of rows owned by the caller. Every failure is an exception and
    // discards the rows gathered so far.
    ResultRows* evaluate();
    std::vector<std::string> getColumnNames() const { return names; }

    std::vector<Variant> evaluateRow();
    void resetForCounters();
    // The odometer step: increments the last counter; one that overflows resets and the
    // one before it turns. Only the first counter's overflow ends the loop. Every
    // increment is a step of the control's step limit.
    void incrementCounters();
    bool isEndOfLooping();

private:
    // The two above: under the control lent, or else under `own`.
    AtomSelect(std::vector<AtomEBase*> columns, std::vector<std::string> names,
               std::vector<GroupFunctionType> functionTypes, std::vector<ForCounter*> counters, AtomEBase* condition,
               AtomEBase* groupExpression, std::vector<OrderElement*> orderElements, AtomEBase* limit,
               QueryControl* lent, std::unique_ptr<QueryControl> own);
    // The odometer step from counter k on (incrementCounters starts at the last one).
    void turnFrom(std::size_t k);
    // The first counter after the first, from firstReset on, that starts past its stop
    // once reset (so the combination has no rows); 0 when there is none.
    std::size_t emptyCounter();
    // One combination of the counters' values: the condition, then the group and the
    // row, added to the table under the group's value or the iteration number.
    void addCombination(GroupingSlots& table, std::uint64_t iteration, QueryControl::RowWatch& watch);
    // Every combination of the counters' values, in the odometer's order.
    void walkCombinations(GroupingSlots& table, QueryControl::RowWatch& watch);
    // The grouped rows from the combinations that name states of the model's chain
    // alone, when the select qualifies and the walk's result is the one every
    // combination would give; false (rows untouched) otherwise.
    bool walkChain(ResultRows& rows, QueryControl::RowWatch& watch);
    // The walk of a select that qualifies (see the .cpp), or null. `oneGroup` tells
    // whether the result rests on the absent states adding nothing to one group.
    std::unique_ptr<ChainWalk> planChainWalk(bool& oneGroup);
    void order(ResultRows& rows);
    void applyLimit(ResultRows& rows);

    std::vector<AtomEBase*> columns;
    std::vector<ForCounter*> counters;
    AtomEBase* condition;
    std::vector<std::string> names;
    std::vector<GroupFunctionType> functionTypes;
    AtomEBase* groupExpression;
    std::vector<OrderElement*> orderElements;
    AtomEBase* limit;
    // The first counter that the last reset or odometer step reset (1 when none did but
    // the first; counters.size() when none did at all).
    std::size_t firstReset = 1;
    // The position in the model of the state a chain walk visits, -1 outside a visit; the
    // reads the walk accepted follow it.
    int visiting = -1;
    std::unique_ptr<QueryControl> ownControl;  // the control of a select made without one
    QueryControl& control;
};
