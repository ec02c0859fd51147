// Filling the translation record: the edge pool, the slot of each state met with its list
// of transitions and its valuation, and the translation's transitions and valuations.
#include <algorithm>
#include <chrono>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "translator/record.h"
#include "translator/translator_internal.h"

namespace translator {

int32_t EdgePool::append(int32_t source, int32_t target, double rate)
{
    if (used >= INT32_MAX)
        return -1;
    if ((used & (CHUNK - 1)) == 0 && (used >> CHUNK_BITS) == (long long)chunks.size()) {
        EDGE* chunk = new (std::nothrow) EDGE[CHUNK];
        if (!chunk)
            return -1;
        try {
            chunks.emplace_back(chunk);
        } catch (const std::bad_alloc&) {
            delete[] chunk;
            return -1;
        }
    }
    int32_t i = int32_t(used++);
    EDGE& e = at(i);
    e.rate = rate;
    e.target = target;
    e.source = source;
    return i;
}

void EdgePool::clear()
{
    chunks.clear();
    used = 0;
}

bool EdgePool::allocate(long long count)
{
    std::vector<std::unique_ptr<EDGE[]>> room;
    try {
        room.reserve(size_t((count + CHUNK - 1) >> CHUNK_BITS));
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Uninitialised: the pages are the system's until written.
    for (long long first = 0; first < count; first += CHUNK) {
        EDGE* chunk = new (std::nothrow) EDGE[CHUNK];
        if (!chunk)
            return false;
        room.emplace_back(chunk);
    }
    chunks.swap(room);
    used = count;
    return true;
}

namespace {

// Makes each state's slot its index: the record's arrays get an entry for every
// combination of the box, and the edges so far are renumbered. False when the arrays do
// not fit (the record is unchanged then).
bool index_directly(MGD* mgd)
{
    const StateTable& table = mgd->table;
    std::vector<EDGELIST> lists;
    std::vector<int32_t> vals;
    try {
        lists.assign(size_t(mgd->states), EDGELIST{0});
        vals.assign(size_t(mgd->states), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const int32_t made = std::min(table.size(), int32_t(mgd->lists.size()));
    for (int32_t slot = 0; slot < made; ++slot) {
        lists[size_t(table.state(slot))] = mgd->lists[size_t(slot)];
        vals[size_t(table.state(slot))] = mgd->vals[size_t(slot)];
    }
    const long long edges = mgd->edges.size();
    for (long long first = 0; first < edges; first += EdgePool::CHUNK) {
        EDGE* chunk = &mgd->edges.at(int32_t(first));
        const long long count = std::min<long long>(EdgePool::CHUNK, edges - first);
        for (long long k = 0; k < count; ++k) {
            chunk[k].source = table.state(chunk[k].source);
            chunk[k].target = table.state(chunk[k].target);
        }
    }
    mgd->lists.swap(lists);
    mgd->vals.swap(vals);
    mgd->table.indexDirectly();
    return true;
}

}  // namespace

int32_t state_slot(MGD* mgd, int32_t index)
{
    StateTable& table = mgd->table;
    if (table.byIndex())
        return index;
    if (table.wantsIndex()) {
        if (index_directly(mgd))
            return index;
        table.keepHashing();
    }
    const int32_t slot = table.slot(index);
    if (slot < 0 || size_t(slot) < mgd->lists.size())
        return slot;
    try {
        mgd->lists.push_back(EDGELIST{0});
        mgd->vals.push_back(0);
    } catch (const std::bad_alloc&) {
        // The slot is made; its entries come with the next state met, or never.
        mgd->lists.resize(size_t(slot));
        return -1;
    }
    return slot;
}

// The translation's side: memory running out stops it, and long enumerations report
// (a line at most every second, only with a reporter).
void Translation::report_edges(const MGD* mgd)
{
    auto now = std::chrono::steady_clock::now();
    if (now - scan.lastReport < std::chrono::seconds(1))
        return;
    scan.lastReport = now;
    scan.run->report("Translating: " + std::to_string(mgd->edges.size()) + " transitions enumerated");
}

bool Translation::add_edge(MGD* mgd, int32_t source, int32_t target, double rate)
{
    // Appended, not linked to the state's earlier edges: a link would wait on a cache
    // miss for most edges, as the loops of a model seldom enumerate a state's edges one
    // after the other.
    int32_t from = state_slot(mgd, source);
    const int32_t to = from < 0 ? -1 : state_slot(mgd, target);
    // The target's slot may have turned every slot into its state's index.
    if (mgd->table.byIndex())
        from = source;
    const int32_t e = to < 0 ? -1 : mgd->edges.append(from, to, rate);
    if (e < 0) {
        stop_translation(TR_OUT_OF_MEMORY);
        return false;
    }
    ++mgd->lists[size_t(from)].count;
    if (e != 0 && (e & 0xFFFFF) == 0 && scan.run && scan.run->reporting())
        report_edges(mgd);
    return true;
}

bool Translation::set_valuation(MGD* mgd, int32_t state, int32_t valuation)
{
    const int32_t slot = state_slot(mgd, state);
    if (slot < 0) {
        stop_translation(TR_OUT_OF_MEMORY);
        return false;
    }
    mgd->vals[size_t(slot)] = valuation;
    return true;
}

}  // namespace translator
