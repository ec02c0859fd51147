// The compiled forms of state statements, loop bodies and loops that a translation keeps
// for the loops of its source: what the compiler makes of their kept symbols and what a
// loop pass runs.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "translator/translator_internal.h"

namespace translator {

enum class Op : uint8_t {
    Number,      // push value
    Name,        // push the table's value at slot, if name is still there
    Negate,      // top = -top
    Min,         // the smaller of the top two values replaces them
    Max,         // the larger of the top two values replaces them
    Fold,        // fold the top `count` values with the operators ops[first + 1 ..]
    Coordinate,  // pop a coordinate of dimension `count` into the state being built
    Source,      // the state built is the source
    Target,      // the state built is the target
    Rate,        // pop the rate
    Valuation,   // pop the valuation
};

struct Instruction {
    Op op;
    bool additive = false;  // Fold: the level of the chain
    bool regroup = false;   // Fold: the chain may change with its grouping
    int32_t count = 0;      // Fold: operands; Coordinate: dimension; Name: slot
    int32_t first = 0;      // Fold: where its operators start in Program::ops
    double number = 0;
    char name[ID_LEN + 1] = {};
};

// The values a program keeps at once, at most; a statement that needs more is read.
constexpr int kStack = 64;

// The names of the constant table where something was compiled, in their order: how
// many, and a hash of them. A compiled body trusts its programs to find their names
// where they have them only when every part of it was compiled for the names it runs
// with (reading that recovers from an error may meet a statement inside another loop
// than the one it was compiled in).
struct Layout {
    size_t count = 0;
    uint64_t key = 0xCBF29CE484222325ull;

    void add(const ITEM& item)
    {
        uint64_t words[2];
        static_assert(sizeof words == sizeof item.name, "a name is two words");
        std::memcpy(words, item.name, sizeof words);
        for (const uint64_t word : words) {
            key = (key ^ word) * 0x9E3779B97F4A7C15ull;
            key ^= key >> 29;
        }
        ++count;
    }
    bool operator==(const Layout& o) const { return count == o.count && key == o.key; }
    bool operator!=(const Layout& o) const { return !(*this == o); }
};

// The layout of a constant table as it is.
Layout layout_of(const std::vector<ITEM>& table);

// A value that is a name or a number, or a name and a number added or subtracted: what
// most coordinates and rates of loop statements are, worked out without the stack.
struct Operand {
    double number = 0;
    char name[ID_LEN + 1] = {};
    int32_t slot = -1;  // the name's slot; -1: the value is `number` alone
    int op = sym_nul;   // sym_plus or sym_minus between the name and the number
    bool nameFirst = true;
    // As a coordinate: of the target or of the source, the size of its dimension and the
    // step of its index.
    bool target = false;
    int32_t size = 0;
    int64_t stride = 0;
};

// A statement whose every coordinate, rate and valuation is an Operand, in that form.
struct Direct {
    bool usable = false;
    // What the coordinates that are numbers add to the two indexes.
    int64_t sourceBase = 0, targetBase = 0;
    Operand value;  // the rate or the valuation

    // The other coordinates by the slot of their name, in increasing order (the target's
    // with `target` set), and for each slot that occurs what the coordinates up to it add
    // to the two indexes, as of the last time they were worked out: a statement inside
    // nested loops works out again only the coordinates of the loops that moved since.
    struct Level {
        int32_t slot;
        uint32_t end;        // the coordinates of this slot end here in `bySlot`
        uint64_t stamp = 0;  // ITEM::stamp of the slot then (0: never)
        int64_t source = 0, target = 0;
    };
    std::vector<Operand> bySlot;
    mutable std::vector<Level> levels;
};

struct Program {
    Layout layout;  // of the table the names were found in
    std::vector<Instruction> code;
    std::vector<int> ops;
    Direct direct;
    bool arrow = false;
    // The kept symbols of the last name and the last number, which reading would leave
    // in the scanner (-1: none), and of the closing ";".
    int32_t lastWord = -1;
    int32_t lastNumber = -1;
    int32_t semicolon = -1;
};

// The names that loops inside the body being compiled add to the constant table, in the
// order they add them: a statement of an inner loop finds its variables there, at the
// slots they take when the body runs.
struct Scope {
    explicit Scope(const Translation& tr) : tr(tr) { }

    const Translation& tr;
    std::vector<ITEM> names;

    // The layout of the table with these names after it.
    Layout layout() const
    {
        Layout layout = layout_of(tr.table);
        for (const ITEM& item : names)
            layout.add(item);
        return layout;
    }

    int32_t slot(const char* name) const
    {
        const int32_t inTable = tr.slot_of(name);
        if (inTable >= 0)
            return inTable;
        for (size_t k = 0; k < names.size(); ++k)
            if (std::memcmp(names[k].name, name, sizeof names[k].name) == 0)
                return static_cast<int32_t>(tr.table.size() + k);
        return -1;
    }
};

struct Loop;

// One statement of a body, a state statement or a loop, by its kept symbols.
struct Item {
    const Program* program = nullptr;  // a state statement's program; null: it is read
    const Loop* loop = nullptr;        // a loop; null for a state statement
    int32_t last = -1;                 // its last symbol (";" or "}")
    int32_t next = -1;                 // the symbol after it
    // Its last name and last number (-1: none), which reading it leaves in the scanner.
    int32_t lastWord = -1;
    int32_t lastNumber = -1;
};

// The statements of a loop body up to its "}".
struct Body {
    std::vector<Item> items;
    Layout layout;       // of the constant table where the body starts, as the compiler found it
    bool loops = false;  // some of the statements are loops
    int32_t close = -1;  // the "}"
    int32_t lastWord = -1;
    int32_t lastNumber = -1;
};

// A loop: "for" "(" name ";" from ";" to ")" "{" body "}". Without a header program
// (`compiled` false) the parser reads the whole loop; `close` is then the "}" that
// matches its "{", where reading it should end.
struct Loop {
    Layout layout;  // of the constant table where the loop starts, as the compiler found it
    bool compiled = false;
    char name[ID_LEN + 1] = {};
    // Whether the name is in the constant table the compiler found (then the loop is
    // always read; only a run that trusts the table to be that one may rely on it).
    bool duplicate = false;
    // The bounds: an operand, or a program when they are more than that; and when both
    // are numbers that make bounds, those.
    Operand from, to;
    const Program* fromProgram = nullptr;
    const Program* toProgram = nullptr;
    bool numbers = false;
    int32_t first = 0, last = 0;
    int32_t brace = -1;          // the "{"
    const Body* body = nullptr;  // null: the body is read on every pass
    int32_t close = -1;          // the "}"
    int32_t lastWord = -1;
    int32_t lastNumber = -1;
};

// The compiled statements, bodies and loops of the source being translated, by the kept
// symbol that starts each (ScannedSymbol::program of a statement's "[" or a loop's "for",
// ScannedSymbol::body of a body's first symbol): part of the scanner's state of one
// translation, forgotten with its source. Deques: a run holds on to programs, bodies and
// loops while the parser, called for a statement it gives back, may compile others.
class CompiledStatements {
public:
    explicit CompiledStatements(Translation& tr) : tr(tr) { }

    // The program of the statement whose "[" is kept symbol `first`, compiled the second
    // time the statement is met (the first reading keeps its symbols).
    const Program* program_of(int32_t first, const MGD* mgd);
    // The compiled body that starts at kept symbol `first`: compiled the second time it is
    // met, or at once for a body met before (inside a body being compiled); null when it
    // cannot be.
    const Body* body_at(int32_t first, const MGD* mgd, Scope& scope, bool metBefore);
    // Whether the constant table holds the names the body was compiled with, in their order.
    bool same_names(const Body& body) const { return layout_of(tr.table) == body.layout; }
    void forget();

private:
    const Program* compile_statement_for(int32_t first, const MGD* mgd, const Scope* scope);
    const Program* compile_statement(int32_t first, const MGD* mgd, const Scope* scope);
    void note_symbol(int32_t i, int32_t& lastWord, int32_t& lastNumber);
    int32_t find_symbol(int32_t i, int sym, bool flat, int32_t& lastWord, int32_t& lastNumber);
    int32_t matching_brace(int32_t brace, int32_t& lastWord, int32_t& lastNumber);
    const Loop* loop_at(int32_t first, const MGD* mgd, Scope& scope);
    const Loop* compile_loop(int32_t first, const MGD* mgd, Scope& scope);
    bool compile_body(int32_t at, const MGD* mgd, Scope& scope, Body& body);
    const Body* compile_body_for(int32_t first, const MGD* mgd, Scope& scope);

    Translation& tr;
    std::deque<Program> programs;
    std::deque<Body> bodies;
    std::deque<Loop> loops;
};

}  // namespace translator
