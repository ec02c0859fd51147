// One translation of a model source into its record, the row numbering and edge
// grouping that the writers follow, and the reading and replacing of #define constants.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "files/paths.h"
#include "run/Run.h"
#include "translator/compiled_statement.h"
#include "translator/translator.h"
#include "translator/translator_internal.h"

namespace translator {

int read_source(const char* path, std::string& source, Run& run)
{
    FILE* f = std::fopen(path, "r");
    if (!f) {
        run.error(error_text(TR_CANNOT_OPEN, path));
        return TR_CANNOT_OPEN;
    }
    // A read failure counts as the end of input.
    char chunk[1 << 16];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        source.append(chunk, n);
    if (std::fclose(f) != 0) {
        run.error(error_text(TR_CANNOT_CLOSE, path));
        return TR_CANNOT_CLOSE;
    }
    return TR_OK;
}

Translation::Translation(Run* run, bool doubleNumbers) : compiled(std::make_unique<CompiledStatements>(*this))
{
    scan.run = run;
    scan.doubleNumbers = doubleNumbers;
}

Translation::~Translation() = default;

int translate(const std::string& source, MGD* mgd, Run& run, bool doubleNumbers)
{
    mgd->states = 0;
    mgd->nerrors = 0;
    mgd->dims = nullptr;
    int result;
    {
        Translation translation(&run, doubleNumbers);
        // Loops re-read their body from the source in memory.
        translation.set_source(source.data(), source.size());
        translation.getsym(mgd);
        result = translation.module(mgd);
        if (result == 0) {
            translation.deklaration(mgd);
            result = translation.block(mgd);
        }
    }
    if (result == TR_OK && !order_states(mgd)) {
        run.error(error_text(TR_OUT_OF_MEMORY, ""));
        result = TR_OUT_OF_MEMORY;
    }
    return result;
}

bool order_states(MGD* mgd)
{
    // Slots that are state indexes are in order already.
    if (mgd->table.byIndex()) {
        std::vector<int32_t>().swap(mgd->order);
        return true;
    }
    // Sorted as keys of state and slot together, which compare without looking anything up.
    const int32_t n = mgd->table.size();
    std::vector<uint64_t> keys;
    try {
        keys.resize(size_t(n));
        mgd->order.resize(size_t(n));
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int32_t slot = 0; slot < n; ++slot)
        keys[size_t(slot)] = uint64_t(uint32_t(mgd->table.state(slot))) << 32 | uint32_t(slot);
    if (!std::is_sorted(keys.begin(), keys.end()))
        std::sort(keys.begin(), keys.end());
    for (int32_t k = 0; k < n; ++k)
        mgd->order[size_t(k)] = int32_t(uint32_t(keys[size_t(k)]));
    return true;
}

void free_mgd(MGD* mgd)
{
    std::free(mgd->dims);
    mgd->dims = nullptr;
    mgd->table.clear();
    std::vector<EDGELIST>().swap(mgd->lists);
    std::vector<int32_t>().swap(mgd->vals);
    std::vector<int32_t>().swap(mgd->order);
    mgd->edges.clear();
    mgd->grouped = false;
    mgd->states = 0;
}

std::size_t record_bytes(const MGD* mgd)
{
    return mgd->table.bytes() + mgd->lists.capacity() * sizeof(EDGELIST) + mgd->vals.capacity() * sizeof(int32_t) +
           mgd->order.capacity() * sizeof(int32_t) + size_t(mgd->edges.size()) * sizeof(EDGE);
}

namespace {

// The edges of a bucket of states in the grouping, on average about: the second pass over
// a bucket stays in the processor's cache.
constexpr int64_t kBucketEdges = int64_t(1) << 14;
// At most this many buckets (each a stream of writes of the first pass), and at most
// 2^kMaxBucketBits states in a bucket (the second pass keeps a counter for each).
constexpr int64_t kMaxBuckets = int64_t(1) << 12;
constexpr int kMaxBucketBits = 20;
// A bucket's edges are copied aside for the second pass up to this many.
constexpr int64_t kScratchEdges = 4 * kBucketEdges;

// Groups the edges by source state in state order, each state's in declaration order (a
// stable sort by the source's place in state order), in two passes, so that the writers
// read the pool from the first edge to the last. The first pass moves every edge into a
// new pool, into the part that the edges of its bucket of states (2^shift states
// consecutive in state order) fill, in the order met; each chunk of the old pool is freed
// once read, so that the two pools together take about one pool's memory. The second
// sorts each bucket's part by state: copied aside and each edge put back at its place,
// or, for a part too long to copy (a state with a great many edges among others), each
// edge moved to its place a cycle of places at a time. False when memory runs out (the
// record unchanged).
bool group_edges(MGD* mgd)
{
    const int64_t n = mgd->slots();
    const int64_t edges = mgd->edges.size();
    const bool byIndex = mgd->table.byIndex();
    int shift = 0;
    while (shift < kMaxBucketBits && (int64_t(1) << shift) * edges < kBucketEdges * n)
        ++shift;
    while (((n - 1) >> shift) + 1 > kMaxBuckets)
        ++shift;
    const int64_t buckets = n > 0 ? ((n - 1) >> shift) + 1 : 0;
    // Where each bucket's edges start (the end after the last), how many of its states
    // have edges, and the place of each slot in state order when slots are no state
    // indexes.
    std::vector<int64_t> start, next;
    std::vector<int32_t> busy, rank, local, place;
    std::vector<EDGE> scratch;
    EdgePool moved;
    try {
        start.assign(size_t(buckets + 1), 0);
        busy.assign(size_t(buckets), 0);
        if (!byIndex)
            rank.resize(size_t(n));
        for (int64_t k = 0; k < n; ++k) {
            const int32_t slot = mgd->slotAt(int32_t(k));
            if (!byIndex)
                rank[size_t(slot)] = int32_t(k);
            if (const int32_t count = mgd->lists[size_t(slot)].count; count > 0) {
                start[size_t((k >> shift) + 1)] += count;
                ++busy[size_t(k >> shift)];
            }
        }
        int64_t longest = 0;
        for (int64_t b = 0; b < buckets; ++b) {
            if (busy[size_t(b)] > 1)
                longest = std::max(longest, start[size_t(b + 1)]);
            start[size_t(b + 1)] += start[size_t(b)];
        }
        next = start;
        local.resize(size_t(std::min(n, int64_t(1) << shift)));
        scratch.resize(size_t(std::min(longest, kScratchEdges)));
        if (longest > kScratchEdges)
            place.resize(size_t(longest));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!moved.allocate(edges))
        return false;
    auto key = [&](const EDGE& e) { return byIndex ? e.source : rank[size_t(e.source)]; };

    for (int64_t first = 0; first < edges; first += EdgePool::CHUNK) {
        const EDGE* chunk = &mgd->edges.at(int32_t(first));
        const int64_t count = std::min<int64_t>(EdgePool::CHUNK, edges - first);
        for (int64_t k = 0; k < count; ++k)
            moved.at(int32_t(next[size_t(key(chunk[k]) >> shift)]++)) = chunk[k];
        mgd->edges.release(first);
    }
    mgd->edges.swap(moved);
    moved.clear();

    EdgePool& pool = mgd->edges;
    for (int64_t b = 0; b < buckets; ++b) {
        if (busy[size_t(b)] < 2)
            continue;
        const int64_t base = b << shift;
        const int64_t states = std::min(n - base, int64_t(1) << shift);
        int32_t offset = 0;
        for (int64_t k = 0; k < states; ++k) {
            local[size_t(k)] = offset;
            offset += mgd->lists[size_t(mgd->slotAt(int32_t(base + k)))].count;
        }
        const int32_t first = int32_t(start[size_t(b)]);
        if (offset <= kScratchEdges) {
            for (int32_t i = 0; i < offset; ++i)
                scratch[size_t(i)] = pool.at(first + i);
            for (int32_t i = 0; i < offset; ++i)
                pool.at(first + local[size_t(key(scratch[size_t(i)]) - base)]++) = scratch[size_t(i)];
            continue;
        }
        for (int32_t i = 0; i < offset; ++i)
            place[size_t(i)] = local[size_t(key(pool.at(first + i)) - base)]++;
        // Each edge to its place, a cycle of places at a time.
        for (int32_t i = 0; i < offset; ++i)
            while (place[size_t(i)] != i) {
                const int32_t j = place[size_t(i)];
                std::swap(pool.at(first + i), pool.at(first + j));
                std::swap(place[size_t(i)], place[size_t(j)]);
            }
    }
    return true;
}

}  // namespace

int index_edges(MGD* mgd, Run& run)
{
    if (!mgd->grouped && !group_edges(mgd)) {
        run.error(error_text(TR_OUT_OF_MEMORY, ""));
        return TR_OUT_OF_MEMORY;
    }
    mgd->grouped = true;
    return TR_OK;
}

const EDGE* EdgeRows::across(int32_t count)
{
    buffer.resize(size_t(count));
    for (int32_t e = 0; e < count; ++e)
        buffer[size_t(e)] = mgd->edges.at(int32_t(position + e));
    return buffer.data();
}

int number_rows(const MGD* mgd, std::vector<int32_t>& rows, int32_t& count, Run& run, bool absorbingRows)
{
    std::vector<bool> entered;
    try {
        rows.assign(mgd->lists.size(), 0);
        if (absorbingRows)
            entered.resize(rows.size());
    } catch (const std::bad_alloc&) {
        run.error(error_text(TR_OUT_OF_MEMORY, ""));
        return TR_OUT_OF_MEMORY;
    }
    int32_t counter = 0;
    for (int32_t k = 0; k < mgd->slots(); ++k)
        if (const int32_t slot = mgd->slotAt(k); mgd->lists[size_t(slot)].count > 0)
            rows[size_t(slot)] = ++counter;
    if (absorbingRows) {
        for (long long e = 0; e < mgd->edges.size(); ++e)
            entered[size_t(mgd->edges.at(int32_t(e)).target)] = true;
        for (int32_t k = 0; k < mgd->slots(); ++k)
            if (const int32_t slot = mgd->slotAt(k); rows[size_t(slot)] == 0 && entered[size_t(slot)])
                rows[size_t(slot)] = ++counter;
    }
    count = counter;
    return TR_OK;
}

}  // namespace translator

using namespace translator;

void name_without_ext(std::string& dest, const std::string& src)
{
    dest = path_stem(src);
}

std::vector<DefineSite> find_defines(const std::string& source)
{
    // The header is read with a limit of one state: the declarations need no state space,
    // and the limit's error is not reported while quiet.
    MGD mgd;
    Run run;  // a quiet reading reports nothing worth keeping
    run.limits.states = 1;
    {
        Translation reading(&run);
        reading.scan.quiet = true;
        reading.set_source(source.data(), source.size());
        reading.getsym(&mgd);
        reading.module(&mgd);
        if (!reading.stopped())
            reading.deklaration(&mgd);
    }
    std::vector<DefineSite> found;
    found.swap(mgd.defines);
    free_mgd(&mgd);
    return found;
}

bool is_model_number(const std::string& text)
{
    // [sign] (digits ["." digits] | "." digits) [("e" | "E") [sign] digits]
    size_t i = 0;
    const size_t n = text.size();
    auto digits = [&] {
        const size_t from = i;
        while (i < n && text[i] >= '0' && text[i] <= '9')
            ++i;
        return i > from;
    };
    if (i < n && (text[i] == '+' || text[i] == '-'))
        ++i;
    bool mantissa = digits();
    if (i < n && text[i] == '.') {
        ++i;
        mantissa = digits() || mantissa;
    }
    if (!mantissa)
        return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (!digits())
            return false;
    }
    return i == n;
}

bool apply_defines(std::string& source, const DefineValues& values, std::string& problem)
{
    const std::vector<DefineSite> sites = find_defines(source);
    // The spans to replace, from the last to the first, so that offsets stay valid.
    std::vector<std::pair<const DefineSite*, const std::string*>> edits;
    for (const auto& value : values) {
        if (!is_model_number(value.second)) {
            problem = "Not a number for " + value.first + ": \"" + value.second + "\"";
            return false;
        }
        // Names are compared as the model language reads them: the first 15 characters.
        const std::string name = value.first.substr(0, ID_LEN);
        auto site = std::find_if(sites.begin(), sites.end(), [&](const DefineSite& s) { return s.name == name; });
        if (site == sites.end()) {
            problem = "No #define " + value.first + " in the model";
            return false;
        }
        // A name given twice takes its last value.
        auto same = std::find_if(edits.begin(), edits.end(), [&](const auto& e) { return e.first == &*site; });
        if (same != edits.end())
            same->second = &value.second;
        else
            edits.emplace_back(&*site, &value.second);
    }
    std::sort(edits.begin(), edits.end(), [](const auto& a, const auto& b) { return a.first->begin > b.first->begin; });
    for (const auto& edit : edits)
        source.replace(edit.first->begin, edit.first->end - edit.first->begin, *edit.second);
    return true;
}
