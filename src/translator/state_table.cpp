// The state table of the translation record: the slot of each state that occurs, found
// by hashing its index.
#include <new>

#include "translator/record.h"

namespace translator {

int32_t StateTable::slot(int32_t index)
{
    if (identity)
        return index;
    // The table stays at most half full, so every probe meets an empty entry: once 512 states are
    // held in 1024 entries, the next call grows it to 2048.
    if (2 * (states.size() + 1) > entries.size() && !grow())
        return -1;
    const std::size_t mask = entries.size() - 1;
    std::size_t i = home(index);
    // Linear probing; the mask wraps the step because the size is a power of two, and slot -1
    // marks an empty entry.
    for (; entries[i].slot >= 0; i = (i + 1) & mask)
        if (entries[i].index == index)
            return entries[i].slot;
    // The state is stored before its entry is written, so a failed push leaves the table as it
    // was.
    try {
        states.push_back(index);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    entries[i] = Entry{index, int32_t(states.size() - 1)};
    return entries[i].slot;
}

bool StateTable::grow()
{
    // Twice the entries, at least 1024; every taken entry moves to its new home.
    const int newShift = entries.empty() ? 22 : shift - 1;
    if (newShift < 1)
        return false;
    std::vector<Entry> bigger;
    try {
        // Shift 22 gives 1 << 10 = 1024 entries; each later call lowers shift by one and doubles
        // the size.
        bigger.assign(std::size_t(1) << (32 - newShift), Entry{0, -1});
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The shift changes before the rehash loop calls home.
    shift = newShift;
    const std::size_t mask = bigger.size() - 1;
    for (const Entry& e : entries) {
        if (e.slot < 0)
            continue;
        std::size_t i = home(e.index);
        while (bigger[i].slot >= 0)
            i = (i + 1) & mask;
        bigger[i] = e;
    }
    entries.swap(bigger);
    return true;
}

void StateTable::indexDirectly()
{
    std::vector<Entry>().swap(entries);
    std::vector<int32_t>().swap(states);
    identity = true;
}

std::size_t StateTable::bytes() const
{
    return entries.capacity() * sizeof(Entry) + states.capacity() * sizeof(int32_t);
}

void StateTable::clear()
{
    std::vector<Entry>().swap(entries);
    box = 0;
    identity = false;
    stayHashed = false;
    std::vector<int32_t>().swap(states);
    // With entries empty, the next grow starts again from 1024 entries, whatever shift holds.
    shift = 32;
}

}  // namespace translator
