// One translation of a model source into its record, the row numbering and edge
// grouping that the writers follow, and the reading and replacing of #define constants.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "files/paths.h"
#include "run/Run.h"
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

int translate(const std::string& source, MGD* mgd, Run& run, bool doubleNumbers)
{
    init();
    g_scan.run = &run;
    g_scan.doubleNumbers = doubleNumbers;
    mgd->states = 0;
    mgd->nerrors = 0;
    mgd->dims = nullptr;
    // Loops re-read their body from the source in memory.
    set_source(source.data(), source.size());
    getsym(mgd);
    int result = module(mgd);
    if (result == 0) {
        deklaration(mgd);
        result = block(mgd);
    }
    set_source(nullptr, 0);
    g_scan.run = nullptr;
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
    std::vector<int32_t>().swap(mgd->bySource);
    mgd->states = 0;
}

std::size_t record_bytes(const MGD* mgd)
{
    return mgd->table.bytes() + mgd->lists.capacity() * sizeof(EDGELIST) + mgd->vals.capacity() * sizeof(int32_t) +
           mgd->order.capacity() * sizeof(int32_t) + size_t(mgd->edges.size()) * sizeof(EDGE) +
           mgd->bySource.capacity() * sizeof(int32_t);
}

namespace {

// The pool index of every edge grouped by source state (a counting sort: stable, so each
// state's edges keep their declaration order). Throws std::bad_alloc.
void group_by_source(const MGD* mgd, std::vector<int32_t>& bySource)
{
    const int64_t edges = mgd->edges.size();
    bySource.resize(static_cast<size_t>(edges));
    std::vector<int32_t> next(mgd->lists.size());
    int32_t position = 0;
    for (int32_t k = 0; k < mgd->slots(); ++k) {
        const int32_t slot = mgd->slotAt(k);
        next[size_t(slot)] = position;
        position += mgd->lists[size_t(slot)].count;
    }
    for (int64_t first = 0; first < edges; first += EdgePool::CHUNK) {
        const EDGE* chunk = &mgd->edges.at(static_cast<int32_t>(first));
        const int64_t count = std::min<int64_t>(EdgePool::CHUNK, edges - first);
        for (int64_t k = 0; k < count; ++k)
            bySource[next[chunk[k].source]++] = static_cast<int32_t>(first + k);
    }
}

}  // namespace

int index_edges(MGD* mgd, Run& run)
{
    try {
        group_by_source(mgd, mgd->bySource);
    } catch (const std::bad_alloc&) {
        std::vector<int32_t>().swap(mgd->bySource);
        run.error(error_text(TR_OUT_OF_MEMORY, ""));
        return TR_OUT_OF_MEMORY;
    }
    return TR_OK;
}

EdgeRows::EdgeRows(const MGD* mgd) : mgd(mgd), index(&mgd->bySource)
{
    if (static_cast<int64_t>(index->size()) != mgd->edges.size()) {
        group_by_source(mgd, ownIndex);
        index = &ownIndex;
    }
}

void EdgeRows::gather(int32_t from)
{
    for (; scanned < from; ++scanned)
        position += mgd->lists[size_t(mgd->slotAt(scanned))].count;
    base = from;
    const int32_t count = std::min(kBatch, mgd->slots() - from);
    offset[0] = 0;
    for (int32_t k = 0; k < count; ++k)
        offset[k + 1] = offset[k] + mgd->lists[size_t(mgd->slotAt(from + k))].count;
    buffer.resize(static_cast<size_t>(offset[count]));
    const int32_t* edge = index->data() + position;
    for (int64_t j = 0; j < offset[count]; ++j)
        buffer[j] = mgd->edges.at(edge[j]);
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
    init();
    g_scan.run = &run;
    g_scan.quiet = true;
    set_source(source.data(), source.size());
    getsym(&mgd);
    module(&mgd);
    if (!stopped())
        deklaration(&mgd);
    set_source(nullptr, 0);
    std::vector<DefineSite> found;
    found.swap(mgd.defines);
    g_scan.run = nullptr;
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
