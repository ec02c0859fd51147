// The translation record of one model: what a translation finds (dimensions, every
// state's transitions and valuation, the syntax errors and grouping warnings) and the
// translator's result codes. The translator fills it; the writers of the generated files
// and the hand-over of the chain to the solver read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "files/state_file.h"
#include "run/Diagnostics.h"
#include "translator/translator.h"

class Run;

namespace translator {

// Result codes of a translation; error_messages holds their texts in this order.
enum TranslatorCode : int {
    TR_OK = 0,
    TR_SYNTAX = 1,
    TR_CANNOT_OPEN = 2,
    TR_CANNOT_CLOSE = 3,
    TR_OUT_OF_MEMORY = 4,
    TR_CODE_COUNT
};
// Not a translator code: the caller's cancel flag stopped the translation.
constexpr int TR_CANCELLED = -1;
// Not a translator code: a value given for a #define names no #define of the model, or is
// not a number; nothing was translated or written.
constexpr int TR_BAD_DEFINE = -2;

// Identifiers keep this many characters; longer ones are cut.
constexpr int ID_LEN = 15;
// Dimension lists and state references may have at most this many entries.
constexpr int MAX_DIMS = 19;
constexpr long long MAX_STATES = 2000000000LL;
// Syntax errors recorded (with position) in MGD; later ones only store a text.
constexpr int MAX_ERRORS = 10;
// Grouping warnings recorded in MGD; later ones are dropped.
constexpr size_t MAX_WARNINGS = 100;
// Parentheses may nest this deep, and so may loops; deeper is SE_TOO_DEEP. Chains of
// operands have no limit: they are read without recursion.
constexpr int MAX_NESTING = 1000;

// A transition. Edges live in the record's pool in the order the model declares them
// until index_edges groups them by source state. Source and target are slots of the
// record's state table, not state indexes.
struct EDGE {
    double rate;
    int32_t target;  // slot
    int32_t source;  // slot
};

// The transitions out of one state: how many there are.
struct EDGELIST {
    int32_t count;
};

// The states that a translation meets (as the source or target of a transition, or given
// a valuation), each with a slot of its own, numbered from 0 in the order first met: a
// hash of state indexes, so that the record grows with the states that occur and not
// with the box of all coordinate combinations. Once the states met fill a quarter of the
// box, a slot for every combination takes no more memory than the hash: the record then
// gives up the hash and each state's slot is its index (see index_directly).
class StateTable {
public:
    // The number of combinations of the box; until it is set, the table only hashes.
    void setBox(int32_t combinations) { box = combinations; }
    // Whether each state's slot is its index.
    bool byIndex() const { return identity; }
    // Whether the states met, one more included, would fill a quarter of the box: slots by
    // index would take no more memory than the hash.
    bool wantsIndex() const { return !identity && !stayHashed && box > 0 && 4 * (states.size() + 1) > size_t(box); }
    // The slot of state `index`, made when the state has none; -1 when memory runs out
    // (the table is unchanged then).
    int32_t slot(int32_t index);
    // The number of slots: the states met, or every combination once slots are indexes.
    int32_t size() const { return identity ? box : int32_t(states.size()); }
    // The state index of a slot.
    int32_t state(int32_t slot) const { return identity ? slot : states[size_t(slot)]; }
    // Asks the processor for the memory that looking up `index` in the hash will read.
    void prefetch(int32_t index) const
    {
        if (!identity && !entries.empty())
            __builtin_prefetch(&entries[home(index)]);
    }
    // From now on each state's slot is its index (the record has moved its arrays).
    void indexDirectly();
    // Keeps hashing: the arrays for slots by index did not fit in memory.
    void keepHashing() { stayHashed = true; }
    std::size_t bytes() const;
    void clear();

private:
    // Open addressing with linear probing: each entry is a state index and its slot,
    // the slot -1 while the entry is free; never more than half the entries are taken.
    struct Entry {
        int32_t index;
        int32_t slot;
    };
    std::size_t home(int32_t index) const { return std::size_t((uint32_t(index) * 0x9E3779B1u) >> shift); }
    bool grow();

    std::vector<Entry> entries;
    std::vector<int32_t> states;
    int shift = 32;
    int32_t box = 0;
    bool identity = false;
    bool stayHashed = false;
};

// Growable store of edges in fixed-size chunks: appending never moves earlier edges
// and never copies the whole pool.
class EdgePool {
public:
    // Chunks of 2 MiB: each a mapping of its own that goes back to the system when freed,
    // and small enough that grouping the edges (which frees each chunk of the old pool once
    // read while it fills the new one) holds little more than one pool.
    static constexpr int CHUNK_BITS = 17;
    static constexpr int32_t CHUNK = 1 << CHUNK_BITS;

    // Appends an edge and returns its index, or -1 when memory runs out (or the pool
    // reached 2^31 edges).
    int32_t append(int32_t source, int32_t target, double rate);
    EDGE& at(int32_t i) { return chunks[i >> CHUNK_BITS][i & (CHUNK - 1)]; }
    const EDGE& at(int32_t i) const { return chunks[i >> CHUNK_BITS][i & (CHUNK - 1)]; }
    long long size() const { return used; }
    void clear();
    // Room for `count` edges, their values not yet set, in place of the pool's edges; false
    // (the pool unchanged) when memory runs out.
    bool allocate(long long count);
    // Frees the chunk of the edges from `first` (a multiple of CHUNK) on: they are read no
    // more.
    void release(long long first) { chunks[size_t(first >> CHUNK_BITS)].reset(); }
    void swap(EdgePool& other)
    {
        chunks.swap(other.chunks);
        std::swap(used, other.used);
    }

private:
    std::vector<std::unique_ptr<EDGE[]>> chunks;
    long long used = 0;
};

struct SYNTAX_ERROR {
    int32_t row;
    int32_t col;
    int32_t code;
};

// The translation record of one model. Everything about states is kept by slot of the
// state table; `order` lists the slots in state order once the translation is done (left
// empty when slots are state indexes: slotAt reads it).
struct MGD {
    int32_t states = 0;  // N, 0 until the header was read without error
    int32_t ndims = 0;
    int32_t* dims = nullptr;  // ndims sizes
    StateTable table;
    std::vector<int32_t> vals;    // the valuation of each slot
    std::vector<EDGELIST> lists;  // the transitions of each slot
    std::vector<int32_t> order;   // the slots in increasing order of their states
    // The number of slots in state order (none until the translation has put them in
    // order), and the slot of the k-th state in state order.
    int32_t slots() const { return table.byIndex() ? table.size() : int32_t(order.size()); }
    int32_t slotAt(int32_t k) const { return table.byIndex() ? k : order[size_t(k)]; }
    EdgePool edges;
    char name[ID_LEN + 1] = {};
    SYNTAX_ERROR errors[MAX_ERRORS] = {};
    int32_t nerrors = 0;
    // Chains whose value depends on their grouping (at most MAX_WARNINGS), and where
    // they were noted: a chain in a loop is noted once, not once per pass.
    std::vector<GroupingWarning> warnings;
    std::unordered_set<uint64_t> warnedAt;
    // Whether the pool holds the edges grouped by source state in state order, each
    // state's in declaration order (index_edges).
    bool grouped = false;
    // The #define constants that the declarations named, in order, with the span of each
    // one's expression in the source.
    std::vector<DefineSite> defines;
};

// The memory the record holds for its states and transitions, in bytes: it follows the
// states and transitions that occur, whatever the size of the box.
std::size_t record_bytes(const MGD* mgd);

// The transitions of each state in declaration order, state after state, from a record
// whose edges are grouped (index_edges).
class EdgeRows {
public:
    explicit EdgeRows(const MGD* mgd) : mgd(mgd) { }

    // The edges of the k-th state in state order (the slot mgd->slotAt(k)), valid until
    // the next call; k must not decrease from one call to the next. Throws std::bad_alloc.
    const EDGE* row(int32_t k)
    {
        for (; scanned < k; ++scanned)
            position += mgd->lists[size_t(mgd->slotAt(scanned))].count;
        const int32_t count = mgd->lists[size_t(mgd->slotAt(k))].count;
        if ((position & (EdgePool::CHUNK - 1)) + count <= EdgePool::CHUNK)
            return &mgd->edges.at(int32_t(position));
        return across(count);
    }

private:
    // A row that goes on in the next chunk of the pool, copied.
    const EDGE* across(int32_t count);

    const MGD* mgd;
    // The first state not yet passed, and where its edges start in the pool.
    int32_t scanned = 0;
    int64_t position = 0;
    std::vector<EDGE> buffer;
};

// ---- filling the record ----

// The slot of a state (its index) in the record, made with its empty list and valuation 0
// when the state has none; -1 when memory runs out.
int32_t state_slot(MGD* mgd, int32_t index);
// Asks the processor for the memory that a new transition will read for state `index`: a batch
// of transitions prefetched first has its cache misses overlap.
inline void prefetch_state(const MGD* mgd, int32_t index)
{
    if (mgd->table.byIndex())
        __builtin_prefetch(mgd->lists.data() + index, 1);
    else
        mgd->table.prefetch(index);
}

// ---- the stages of a translation, each reporting to the run it is given ----

// Reads the whole model source into `source`; 0, or 2/3 (reported) when it cannot be
// opened or closed.
int read_source(const char* path, std::string& source, Run& run);
// Parses the source (kept alive by the caller) into the record, and puts its slots in
// state order when the translation succeeded; its numbers are read as 32-bit floats, or as
// doubles with `doubleNumbers`.
int translate(const std::string& source, MGD* mgd, Run& run, bool doubleNumbers = false);
void free_mgd(MGD* mgd);
// Lists the record's slots in state order (MGD::order); false when memory runs out.
bool order_states(MGD* mgd);
// The row number of every slot (from 1 in state order; 0 for a state without
// transitions) and the number of rows. With `absorbingRows`, every absorbing state (no
// transitions of its own, but some leading to it) gets a row too, after all the others,
// again in state order.
int number_rows(const MGD* mgd, std::vector<int32_t>& rows, int32_t& count, Run& run, bool absorbingRows = false);
// Groups the pool's edges by source state, which the mtx writer needs; 0, or
// TR_OUT_OF_MEMORY (reported, the record unchanged).
int index_edges(MGD* mgd, Run& run);

// Hears each state's transitions as the mtx writer writes them, so that whoever needs
// the chain gets it from the same walk over the edges.
class EdgeSink {
public:
    virtual ~EdgeSink() = default;
    // The transitions of the state in slot `slot` (count > 0), in declaration order (their
    // targets are slots too); states come in ascending order. Must not throw.
    virtual void row(int32_t slot, const EDGE* edges, int32_t count) = 0;
};

// Writers of the generated files; 0, a translator code, or TR_CANCELLED (the half-written
// file removed). A file written completely is added to the run's figures. gen_mtx reads
// a record whose edges are grouped (index_edges); it writes the row of a state without
// transitions of its own (an absorbing state numbered by number_rows) after the others,
// as one transition to itself at rate 0: the reader takes no group of 0 transitions, and
// a transition to the row itself leaves the chain unchanged; the sink receives it as a
// row of no transitions.
int gen_map(const MGD* mgd, const int32_t* rows, const char* path, Run& run);
int gen_mtx(const MGD* mgd, const int32_t* rows, int32_t rowCount, const char* path, Run& run,
            EdgeSink* sink = nullptr);
int gen_val(const MGD* mgd, const char* path, Run& run);
// What the map and val files hold: the states with a value other than 0, in state order.
StateValues map_values(const MGD* mgd, const int32_t* rows);
StateValues val_values(const MGD* mgd);
// Writes a map or val file ("map", "val") of a record that may be gone by now; as gen_map.
int gen_state_file(const std::string& name, const std::vector<int32_t>& dims, const StateValues& values, int32_t states,
                   const char* what, const char* path, Run& run);
// The same from a line for every state (a record whose slots are state indexes has them
// as its arrays: the valuations, the rows).
int gen_state_lines(const std::string& name, const std::vector<int32_t>& dims, const std::vector<int32_t>& lines,
                    const char* what, const char* path, Run& run);
// The err file: the numbered listing of `source` and the recorded errors. A null
// source (it could not be read) leaves the err file empty and reports the source path.
int gen_err(const MGD* mgd, const char* errPath, const char* srcPath, const std::string* source, Run& run);

// The text of a translator failure: its code's message, then the path in quotes when
// one is given, and a line end.
std::string error_text(int code, const char* path);

}  // namespace translator
