// GroupingSlots: bucketed groups with an identifier index, and the accumulator factory.
#include "ecta/select/GroupingSlots.h"

#include <cstdint>
#include <memory>

#include "ecta/select/GroupFunctionAvg.h"
#include "ecta/select/GroupFunctionCount.h"
#include "ecta/select/GroupFunctionMax.h"
#include "ecta/select/GroupFunctionMin.h"
#include "ecta/select/GroupFunctionMul.h"
#include "ecta/select/GroupFunctionNone.h"
#include "ecta/select/GroupFunctionSum.h"
#include "ecta/values/Exceptions.h"

GroupingSlots::Pair::~Pair()
{
    // A group owns its accumulators.
    for (ColumnGroupFunction* function : functions)
        delete function;
}

GroupingSlots::GroupingSlots(const std::vector<GroupFunctionType>* types, int expected) : types(types)
{
    // Zero or negative expected gives a single bucket, so bucketOf never takes a modulo by zero.
    int buckets = expected > 0 ? static_cast<int>(expected / 0.6666666666666666) : 0;
    slots.resize(static_cast<std::size_t>(buckets > 0 ? buckets : 1));
}

GroupingSlots::~GroupingSlots()
{
    clear();
}

void GroupingSlots::addRow(const std::vector<Variant>& row, Variant id)
{
    if (id.getType() != VT_INT)
        throw GroupingSlotsException("Group ID type mismatch");
    auto found = groups.find(id.getInt());
    // The first row of an identifier starts its accumulators and enters the index; later rows fold
    // into the group found there.
    if (found == groups.end()) {
        Pair* group = createGroup(row, id, bucketOf(id.getInt()));
        groups.emplace(id.getInt(), group);
        return;
    }
    std::vector<ColumnGroupFunction*>& functions = found->second->functions;
    // Only the columns that both the row and the group's first row have are folded; extra values
    // are ignored.
    for (std::size_t column = 0; column < functions.size() && column < row.size(); ++column)
        functions[column]->addValue(row[column]);
}

void GroupingSlots::addNewGroup(const std::vector<Variant>& row, Variant id)
{
    if (id.getType() != VT_INT)
        throw GroupingSlotsException("Group ID type mismatch");
    // The group is not entered in the groups index, so a later addRow with this id does not find
    // it and starts another group.
    createGroup(row, id, bucketOf(id.getInt()));
}

GroupingSlots::Pair* GroupingSlots::createGroup(const std::vector<Variant>& row, Variant id, std::size_t bucket)
{
    // Held in a unique_ptr until the bucket takes it: if functionForType or push_back throws, the
    // group and the accumulators made so far are deleted.
    auto group = std::make_unique<Pair>(id);
    group->functions.reserve(row.size());
    for (std::size_t column = 0; column < row.size(); ++column) {
        // Columns beyond the list of kinds are plain columns, where the last value wins.
        const GroupFunctionType type = column < types->size() ? (*types)[column] : GFT_NONE;
        group->functions.push_back(functionForType(type, row[column]));
    }
    slots[bucket].push_back(group.get());
    return group.release();
}

ColumnGroupFunction* GroupingSlots::functionForType(GroupFunctionType type, Variant first)
{
    switch (type) {
    case GFT_NONE:
        return new GroupFunctionNone(first);
    case GFT_SUM:
        return new GroupFunctionSum(first);
    case GFT_MUL:
        return new GroupFunctionMul(first);
    case GFT_MAX:
        return new GroupFunctionMax(first);
    case GFT_MIN:
        return new GroupFunctionMin(first);
    case GFT_AVG:
        return new GroupFunctionAvg(first);
    case GFT_COUNT:
        return new GroupFunctionCount(first);
    }
    // Reached only by a value outside the enumerators, since every case returns.
    throw GroupingSlotsException("Unknown group function");
}

void GroupingSlots::getRows(std::list<std::vector<Variant>>& rows)
{
    // The index is emptied first because the groups it points to are deleted below.
    groups.clear();
    for (std::vector<Pair*>& bucket : slots) {
        for (Pair*& group : bucket) {
            std::vector<Variant> row;
            row.reserve(group->functions.size());
            for (ColumnGroupFunction* function : group->functions)
                row.push_back(function->getResult());
            rows.push_back(std::move(row));
            delete group;
            group = nullptr;
        }
        bucket.clear();
        bucket.shrink_to_fit();
    }
}

std::size_t GroupingSlots::bucketOf(int id) const
{
    // The id is taken as unsigned so that negative ids land in a bucket: -1 with 150 buckets gives
    // 4294967295 % 150 = 45.
    return static_cast<std::size_t>(static_cast<std::uint32_t>(id) % static_cast<std::uint32_t>(slots.size()));
}

void GroupingSlots::clear()
{
    // Deletes the groups that getRows has not taken; after getRows every bucket is already empty.
    for (std::vector<Pair*>& bucket : slots) {
        for (Pair* group : bucket)
            delete group;
        bucket.clear();
    }
    groups.clear();
}
