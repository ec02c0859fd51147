// GroupingSlots: the grouping table of one select evaluation. Every row arrives with an
// integer group identifier and is folded into its group by one accumulator per column.
// Groups come out in the order of a fixed bucket table (bucket = identifier as unsigned
// modulo the bucket count; within a bucket, first appearance first). Finding a row's group
// goes through a hash index kept beside the buckets, so each row costs expected constant
// time however long a bucket grows.
#pragma once

#include <list>
#include <unordered_map>
#include <vector>

#include "ecta/select/ColumnGroupFunction.h"
#include "ecta/select/GroupFunctionType.h"
#include "ecta/values/Variant.h"

class GroupingSlots {
public:
    // One group: its identifier and one accumulator per column, in column order (owned).
    struct Pair {
        Pair(Variant id) : id(id) { }
        ~Pair();
        Pair(const Pair&) = delete;
        Pair& operator=(const Pair&) = delete;
        Variant id;
        std::vector<ColumnGroupFunction*> functions;
    };

    // types (one per column) is lent and must outlive the table. The bucket count is
    // trunc(expected / 0.6666666666666666), at least 1: 100 expected groups give 150.
    GroupingSlots(const std::vector<GroupFunctionType>* types, int expected);
    virtual ~GroupingSlots();
    GroupingSlots(const GroupingSlots&) = delete;
    GroupingSlots& operator=(const GroupingSlots&) = delete;

    // Folds row into the group of id. Throws GroupingSlotsException "Group ID type
    // mismatch" when id is not an int, "Unknown group function" for a kind outside 0..6.
    void addRow(const std::vector<Variant>& row, Variant id);
    // Same as addRow for an id the caller knows to be new to the table (a select without
    // a group clause numbers its rows); skips the search for an existing group.
    void addNewGroup(const std::vector<Variant>& row, Variant id);

    // A new accumulator of the given kind started with first. Throws
    // GroupingSlotsException "Unknown group function" for a kind outside 0..6.
    static ColumnGroupFunction* functionForType(GroupFunctionType type, Variant first);

    // Appends one row per group, in bucket order, and empties the table.
    void getRows(std::list<std::vector<Variant>>& rows);

    int getBucketCount() const { return static_cast<int>(slots.size()); }

private:
    Pair* createGroup(const std::vector<Variant>& row, Variant id, std::size_t bucket);
    std::size_t bucketOf(int id) const;
    void clear();

    std::vector<std::vector<Pair*>> slots;
    const std::vector<GroupFunctionType>* types;
    std::unordered_map<int, Pair*> groups;  // identifier -> its group, for the lookup
};
