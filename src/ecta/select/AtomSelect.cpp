// AtomSelect: counter stepping, row production, grouping, ordering and limit.
#include "ecta/select/AtomSelect.h"

#include <algorithm>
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
    GroupingSlots table(&functionTypes, kExpectedGroups);
    if (!counters.empty()) {
        resetForCounters();
        firstReset = 1;
        // The iteration number identifies each row's group when there is no group clause;
        // while it has not wrapped, every such identifier is new to the table.
        std::uint64_t iteration = 0;
        while (!isEndOfLooping()) {
            control.pollCancel();
            // A later counter whose start is past its stop (j := i+1 to 2 with i = 2) has no
            // value: the combinations through it are empty, and the counter before it turns.
            if (const std::size_t empty = emptyCounter()) {
                turnFrom(empty - 1);
                continue;
            }
            if (!condition || condition->evaluate().getBool()) {
                if (groupExpression) {
                    const Variant id = groupExpression->evaluate();
                    table.addRow(evaluateRow(), id);
                } else {
                    const Variant id(static_cast<int>(static_cast<std::uint32_t>(iteration)));
                    if (iteration <= UINT32_MAX)
                        table.addNewGroup(evaluateRow(), id);
                    else
                        table.addRow(evaluateRow(), id);
                }
                watch.rowAdded(columns.size());
            }
            incrementCounters();
            ++iteration;
        }
    } else if (!condition || condition->evaluate().getBool()) {
        table.addRow(evaluateRow(), Variant(0));
    }
    table.getRows(*result);
    if (!orderElements.empty())
        order(*result);
    if (limit)
        applyLimit(*result);
    return result.release();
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
