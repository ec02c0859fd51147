// AtomSelect: counter stepping, row production, grouping, ordering and limit.
#include "ecta/select/AtomSelect.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numeric>

#include "ecta/select/GroupingSlots.h"
#include "ecta/select/RowOrdering.h"
#include "ecta/values/Exceptions.h"
#include "ecta/values/StringUtils.h"

namespace {

constexpr int kExpectedGroups = 100;

}  // namespace

AtomSelect::AtomSelect(std::vector<AtomEBase*> columns, std::vector<std::string> names,
                       std::vector<GroupFunctionType> functionTypes, std::vector<ForCounter*> counters,
                       AtomEBase* condition, AtomEBase* groupExpression, std::vector<OrderElement*> orderElements,
                       AtomEBase* limit, QueryControl& control)
    : AtomSelect(std::move(columns), std::move(names), std::move(functionTypes), std::move(counters), condition,
                 groupExpression, std::move(orderElements), limit, &control, nullptr)
{
}

AtomSelect::AtomSelect(std::vector<AtomEBase*> columns, std::vector<std::string> names,
                       std::vector<GroupFunctionType> functionTypes, std::vector<ForCounter*> counters,
                       AtomEBase* condition, AtomEBase* groupExpression, std::vector<OrderElement*> orderElements,
                       AtomEBase* limit)
    : AtomSelect(std::move(columns), std::move(names), std::move(functionTypes), std::move(counters), condition,
                 groupExpression, std::move(orderElements), limit, nullptr, std::make_unique<QueryControl>())
{
}

AtomSelect::AtomSelect(std::vector<AtomEBase*> columns, std::vector<std::string> names,
                       std::vector<GroupFunctionType> functionTypes, std::vector<ForCounter*> counters,
                       AtomEBase* condition, AtomEBase* groupExpression, std::vector<OrderElement*> orderElements,
                       AtomEBase* limit, QueryControl* lent, std::unique_ptr<QueryControl> own)
    : columns(std::move(columns)),
      counters(std::move(counters)),
      condition(condition),
      names(std::move(names)),
      functionTypes(std::move(functionTypes)),
      groupExpression(groupExpression),
      orderElements(std::move(orderElements)),
      limit(limit),
      ownControl(std::move(own)),
      control(lent ? *lent : *ownControl)
{
}

AtomSelect::~AtomSelect()
{
    for (AtomEBase* column : columns)
        delete column;
    for (ForCounter* counter : counters)
        delete counter;
    delete condition;
    delete groupExpression;
    for (OrderElement* element : orderElements)
        delete element;
    delete limit;
}

ResultRows* AtomSelect::evaluate()
{
    auto result = std::make_unique<ResultRows>();
    QueryControl::RowWatch watch(control);
    if (counters.empty() || !control.chainWalk() || !walkChain(*result, watch)) {
        GroupingSlots table(&functionTypes, kExpectedGroups);
        if (!counters.empty())
            walkCombinations(table, watch);
        else if (!condition || condition->evaluate().getBool())
            table.addRow(evaluateRow(), Variant(0));
        table.getRows(*result);
    }
    if (!orderElements.empty())
        order(*result);
    if (limit)
        applyLimit(*result);
    return result.release();
}

void AtomSelect::walkCombinations(GroupingSlots& table, QueryControl::RowWatch& watch)
{
    resetForCounters();
    firstReset = 1;
    // The iteration number identifies each row's group when there is no group clause.
    std::uint64_t iteration = 0;
    while (!isEndOfLooping()) {
        control.pollCancel();
        // A later counter whose start is past its stop (j := i+1 to 2 with i = 2) has no
        // value: the combinations through it are empty, and the counter before it turns.
        if (const std::size_t empty = emptyCounter()) {
            turnFrom(empty - 1);
            continue;
        }
        addCombination(table, iteration, watch);
        incrementCounters();
        ++iteration;
    }
}

void AtomSelect::addCombination(GroupingSlots& table, std::uint64_t iteration, QueryControl::RowWatch& watch)
{
    if (condition && !condition->evaluate().getBool())
        return;
    if (groupExpression) {
        const Variant id = groupExpression->evaluate();
        table.addRow(evaluateRow(), id);
    } else {
        // While the iteration number has not wrapped, every such identifier is new to
        // the table.
        const Variant id(static_cast<int>(static_cast<std::uint32_t>(iteration)));
        if (iteration <= UINT32_MAX)
            table.addNewGroup(evaluateRow(), id);
        else
            table.addRow(evaluateRow(), id);
    }
    watch.rowAdded(columns.size());
}

bool AtomSelect::walkChain(ResultRows& rows, QueryControl::RowWatch& watch)
{
    bool oneGroup = false;
    const std::unique_ptr<ChainWalk> walk = planChainWalk(oneGroup);
    if (!walk)
        return false;
    const std::vector<ChainWalk::Visit> visits = walk->chainVisits();
    GroupingSlots table(&functionTypes, kExpectedGroups);
    resetForCounters();
    for (const ChainWalk::Visit& visit : visits) {
        control.pollCancel();
        control.takeStep();
        for (std::size_t m = 0; m < counters.size(); ++m)
            counters[m]->assign(walk->valueAt(visit.iteration, m));
        visiting = visit.position;
        addCombination(table, visit.iteration, watch);
    }
    visiting = -1;
    // Where the odometer leaves them: each one past its stop.
    for (std::size_t m = 0; m < counters.size(); ++m)
        counters[m]->assign(walk->stop(m) + 1);
    table.getRows(rows);
    if (!oneGroup)
        return true;
    // The absent combinations would have made the one group (when no chain state did), or
    // may have turned a sum of zeros of negative sign into a positive zero.
    bool certain = rows.size() == 1;
    for (std::size_t c = 0; certain && c < columns.size(); ++c) {
        const Variant& sum = rows.front()[c];
        certain = functionTypes[c] != GFT_SUM || sum.getType() != VT_DOUBLE || sum.getDouble() != 0 ||
                  !std::signbit(sum.getDouble());
    }
    if (!certain)
        rows.clear();
    return certain;
}

// A select walks the chain instead of every combination when all of this holds:
// - its counters have different names, and each one's start and stop are ints that no
//   counter, model state or subselect enters, with start <= stop;
// - some p[...] or val[...] reads the state that the combination names in the model of
//   the from clause (its indexes are the counters, one per dimension, each counter's range
//   within its dimension; every such read in the select uses the counters in one order);
// - no subselect appears in its condition, group expression or columns;
// - and either the condition is false at every combination that names an absent state
//   (so those combinations give no row and nothing else is evaluated there),
// - or the condition (if any) evaluates without an exception there, the group expression
//   is the same at every combination, and every column is either a sum of a term that is
//   0 there (with everything it evaluates finite) or a plain column that is the same at
//   every combination: the absent combinations then add zeros to the one group. When the
//   walk then finds no row, or a sum that is a zero of negative sign, the select is
//   evaluated over every combination after all.
// The chain must also have fewer states than there are combinations.
std::unique_ptr<ChainWalk> AtomSelect::planChainWalk(bool& oneGroup)
{
    std::vector<std::string> names;
    for (ForCounter* counter : counters) {
        if (std::find(names.begin(), names.end(), counter->getName()) != names.end())
            return nullptr;
        names.push_back(counter->getName());
    }
    auto walk = std::make_unique<ChainWalk>(std::move(names), &visiting);
    for (std::size_t m = 0; m < counters.size(); ++m) {
        const AbsentFacts start = counters[m]->startExpression().atAbsentStates(*walk);
        const AbsentFacts stop = counters[m]->stopExpression().atAbsentStates(*walk);
        if (!start.known() || !stop.known() || start.value.getType() != VT_INT || stop.value.getType() != VT_INT ||
            start.value.getInt() > stop.value.getInt())
            return nullptr;
        walk->setRange(m, start.value.getInt(), stop.value.getInt());
    }
    const AbsentFacts where = condition ? condition->atAbsentStates(*walk) : constantFacts(Variant(1));
    const AbsentFacts group = groupExpression ? groupExpression->atAbsentStates(*walk) : AbsentFacts::unknown();
    bool subselect = where.subselect || group.subselect;
    bool addsZeros = where.safe && groupExpression && !group.varies;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const AbsentFacts column = columns[c]->atAbsentStates(*walk);
        subselect = subselect || column.subselect;
        addsZeros = addsZeros && ((functionTypes[c] == GFT_SUM && column.zero) ||
                                  (functionTypes[c] == GFT_NONE && !column.varies));
    }
    if (subselect || !walk->model() || !(where.zero || addsZeros))
        return nullptr;
    if (static_cast<std::uint64_t>(walk->model()->getCount()) >= walk->combinations())
        return nullptr;
    oneGroup = !where.zero;
    return walk;
}

std::vector<Variant> AtomSelect::evaluateRow()
{
    std::vector<Variant> row;
    row.reserve(columns.size());
    for (AtomEBase* column : columns)
        row.push_back(column->evaluate());
    return row;
}

void AtomSelect::resetForCounters()
{
    for (ForCounter* counter : counters)
        counter->reset();
}

void AtomSelect::incrementCounters()
{
    turnFrom(counters.size() - 1);
}

void AtomSelect::turnFrom(std::size_t k)
{
    for (++k; k-- > 0;) {
        control.takeStep();
        counters[k]->increment();
        if (!counters[k]->isOverflowed()) {
            for (std::size_t later = k + 1; later < counters.size(); ++later)
                counters[later]->reset();
            firstReset = k + 1;
            return;
        }
        if (k == 0)
            return;
    }
}

std::size_t AtomSelect::emptyCounter()
{
    for (std::size_t k = std::max<std::size_t>(firstReset, 1); k < counters.size(); ++k)
        if (counters[k]->isOverflowed())
            return k;
    return 0;
}

bool AtomSelect::isEndOfLooping()
{
    return counters.front()->isOverflowed();
}

void AtomSelect::order(ResultRows& rows)
{
    std::vector<std::vector<Variant>> sorted;
    sorted.reserve(rows.size());
    for (std::vector<Variant>& row : rows)
        sorted.push_back(std::move(row));
    // Resolving the keys fails for an unknown column even when there are no rows.
    RowOrdering ordering(&sorted, names, orderElements);
    std::vector<int> positions(sorted.size());
    std::iota(positions.begin(), positions.end(), 0);
    std::sort(positions.begin(), positions.end(), ordering);
    rows.clear();
    for (int position : positions)
        rows.push_back(std::move(sorted[static_cast<std::size_t>(position)]));
}

void AtomSelect::applyLimit(ResultRows& rows)
{
    const int wanted = limit->evaluate().getInt();
    if (wanted <= 0) {
        rows.clear();
        return;
    }
    const auto count = static_cast<std::size_t>(wanted);
    if (rows.size() > count) {
        rows.resize(count);
        return;
    }
    if (rows.size() < count && wanted > kMaxPaddedRows)
        throw ECTADerivationTreeException("Limit " + StringUtils::intToStr(wanted) +
                                          " would pad the result to more than " +
                                          StringUtils::intToStr(kMaxPaddedRows) + " rows");
    rows.resize(count);
}
