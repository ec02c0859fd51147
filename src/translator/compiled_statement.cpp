// State statements inside loops, compiled from their kept symbols into a small stack
// program, so that a loop pass evaluates a statement without reading it again.
//
// A statement is compiled the second time it is met, once every one of its symbols was
// kept by the scanner, and only when it is well formed: a statement with a syntax error,
// an unknown name, more coordinates than dimensions or parentheses nested deeper than the
// program's stack stays with the parser. Running the program changes nothing until the
// statement is known to pass: whenever reading it would raise an error (a coordinate out
// of range, a zero divisor, a rate or value out of range) or might note a grouping
// warning, or a name is no longer where the table had it, the program gives the
// statement back to the parser, which reads it from the start and reports what it
// finds. So every file, error, position and message is the same as reading gives; only
// the statements that read without a word of comment run here.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <deque>
#include <new>
#include <vector>

#include "translator/translator_internal.h"

namespace translator {

namespace {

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

// The layout of the constant table as it is.
Layout table_layout()
{
    Layout layout;
    for (const ITEM& item : table)
        layout.add(item);
    return layout;
}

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

// The compiled statements of the source being translated, by the kept symbol that starts
// each: part of the scanner's state of one translation (forgotten with its source), kept
// per thread as the scanner is. A deque: a run holds on to programs while the parser,
// called for a statement it gives back, may compile others.
thread_local std::deque<Program> g_programs;

// The names that loops inside the body being compiled add to the constant table, in the
// order they add them: a statement of an inner loop finds its variables there, at the
// slots they take when the body runs.
struct Scope {
    std::vector<ITEM> names;

    // The layout of the table with these names after it.
    Layout layout() const
    {
        Layout layout = table_layout();
        for (const ITEM& item : names)
            layout.add(item);
        return layout;
    }

    int32_t slot(const char* name) const
    {
        const int32_t inTable = slot_of(name);
        if (inTable >= 0)
            return inTable;
        for (size_t k = 0; k < names.size(); ++k)
            if (std::memcmp(names[k].name, name, sizeof names[k].name) == 0)
                return static_cast<int32_t>(table.size() + k);
        return -1;
    }
};

// Reads a statement's kept symbols into a program; false for anything it does not cover.
class Compiler {
public:
    Compiler(int32_t first, Program& program, const Scope* scope = nullptr) : at(first), program(program), scope(scope)
    {
    }

    // An expression that ends at the symbol `end` (not taken); false otherwise.
    bool bound(int end) { return expression() && sym() == end; }
    // The kept symbol the compiler has come to.
    int32_t position() const { return at; }

    bool statement(int dims)
    {
        if (!state(dims))
            return false;
        emit(Op::Source);
        if (sym() == sym_arrow) {
            program.arrow = true;
            if (!advance() || !expression())
                return false;
            emit(Op::Rate);
            --depth;
            if (!state(dims))
                return false;
            emit(Op::Target);
        } else if (sym() == sym_eql) {
            if (!advance() || !expression())
                return false;
            emit(Op::Valuation);
            --depth;
        } else {
            return false;
        }
        if (sym() != sym_semicolon)
            return false;
        program.semicolon = at;
        return true;
    }

private:
    int sym() const { return kept(at).sym; }

    // Moves to the next kept symbol; false when it was not kept.
    bool advance()
    {
        const ScannedSymbol& s = kept(at);
        if (s.word)
            program.lastWord = at;
        if (s.number)
            program.lastNumber = at;
        at = kept_after(at);
        return at >= 0;
    }

    void emit(Op op, int32_t count = 0)
    {
        Instruction in;
        in.op = op;
        in.count = count;
        program.code.push_back(in);
    }

    bool state(int dims)
    {
        if (sym() != sym_lbracket)
            return false;
        int k = 0;
        do {
            if (!advance() || !expression() || k == dims)
                return false;
            emit(Op::Coordinate, k++);
            --depth;
        } while (sym() == sym_comma);
        return sym() == sym_rbracket && advance();
    }

    bool expression() { return chain(true); }

    // An operand chain of one level, folded from the right as the parser folds it.
    bool chain(bool additive)
    {
        std::vector<int> ops{sym_nul};
        if (!(additive ? chain(false) : term()))
            return false;
        while (additive ? (sym() == sym_plus || sym() == sym_minus) : multiplicative(sym())) {
            ops.push_back(sym());
            if (!advance() || !(additive ? chain(false) : term()))
                return false;
        }
        const int32_t count = static_cast<int32_t>(ops.size());
        if (count == 1)
            return true;
        Instruction in;
        in.op = Op::Fold;
        in.additive = additive;
        in.count = count;
        in.first = static_cast<int32_t>(program.ops.size());
        in.regroup = count >= 3 && regrouping_may_change(ops.data(), ops.size());
        program.ops.insert(program.ops.end(), ops.begin(), ops.end());
        program.code.push_back(in);
        depth -= count - 1;
        return true;
    }

    bool term()
    {
        bool negate = false;
        while (sym() == sym_plus || sym() == sym_minus) {
            negate = negate != (sym() == sym_minus);
            if (!advance())
                return false;
        }
        const ScannedSymbol& s = kept(at);
        Instruction in;
        switch (s.sym) {
        case sym_number:
            in.op = Op::Number;
            in.number = s.num;
            break;
        case sym_ident:
            if (is_min_or_max(s.id) && kept_after(at) >= 0 && kept(kept_after(at)).sym == sym_lparen)
                return call(negate);
            in.op = Op::Name;
            std::memcpy(in.name, s.id, sizeof in.name);
            in.count = scope ? scope->slot(in.name) : slot_of(in.name);
            if (in.count < 0)
                return false;
            break;
        case sym_lparen:
            if (++parens > kStack || !advance() || !expression() || sym() != sym_rparen || !advance())
                return false;
            --parens;
            if (negate)
                emit(Op::Negate);
            return true;
        default:
            return false;
        }
        if (++depth > kStack)
            return false;
        program.code.push_back(in);
        if (!advance())
            return false;
        if (negate)
            emit(Op::Negate);
        return true;
    }

    // min(a, b) or max(a, b), from the name on.
    bool call(bool negate)
    {
        const Op op = kept(at).id[1] == 'i' ? Op::Min : Op::Max;
        if (++parens > kStack || !advance() || !advance() || !expression() || sym() != sym_comma || !advance() ||
            !expression() || sym() != sym_rparen || !advance())
            return false;
        --parens;
        emit(op);
        --depth;
        if (negate)
            emit(Op::Negate);
        return true;
    }

    int32_t at;
    Program& program;
    const Scope* scope;
    int depth = 0;  // values on the stack
    int parens = 0;
};

// What a program computes: a statement's source and target or valuation, and its rate;
// an expression's value.
struct Result {
    int32_t source = 0, target = 0, valuation = 0;
    double rate = 0;
    double value = 0;
};

// Runs the program's code; false, with nothing changed, when reading must decide.
bool execute(const Program& p, const MGD* mgd, Result& r)
{
    double stack[kStack];
    int top = 0;
    long long index = 0, stride = 1;
    int32_t& source = r.source;
    int32_t& target = r.target;
    int32_t& valuation = r.valuation;
    double& rate = r.rate;
    // The table once: each use of a thread_local with a constructor calls its wrapper.
    const std::vector<ITEM>& names = table;
    for (const Instruction& in : p.code) {
        switch (in.op) {
        case Op::Number:
            stack[top++] = in.number;
            break;
        case Op::Name:
            if (static_cast<size_t>(in.count) >= names.size() ||
                std::memcmp(names[in.count].name, in.name, sizeof in.name) != 0)
                return false;
            stack[top++] = names[in.count].value;
            break;
        case Op::Negate:
            stack[top - 1] = -stack[top - 1];
            break;
        case Op::Min:
        case Op::Max:
            --top;
            stack[top - 1] = min_or_max(in.op == Op::Min, stack[top - 1], stack[top]);
            break;
        case Op::Fold: {
            const int* ops = p.ops.data() + in.first;
            const double* values = stack + top - in.count;
            double right = values[in.count - 1];
            for (int i = in.count - 1; i > 0; --i) {
                if (in.additive) {
                    right = add_or_subtract(values[i - 1], ops[i], right);
                } else {
                    if (zero_divisor_for(ops[i], right))
                        return false;
                    right = multiply(values[i - 1], ops[i], right, nullptr);
                }
            }
            if (in.regroup) {
                double scale = 0;
                for (int i = 0; i < in.count; ++i)
                    scale = std::fmax(scale, std::fabs(values[i]));
                if (!same_value(right, left_grouped(values, ops, in.count, in.additive), scale))
                    return false;
            }
            top -= in.count;
            stack[top++] = right;
            break;
        }
        case Op::Coordinate: {
            int32_t c;
            if (!to_int32(stack[--top], &c) || c < 0 || c >= mgd->dims[in.count])
                return false;
            index += c * stride;
            stride *= mgd->dims[in.count];
            break;
        }
        case Op::Source:
            source = int32_t(index);
            index = 0;
            stride = 1;
            break;
        case Op::Target:
            target = int32_t(index);
            break;
        case Op::Rate:
            rate = stack[--top];
            if (!(rate >= 0 && rate <= double(FLT_MAX)))
                return false;
            if (rate == 0)
                rate = 0;  // no negative zero in the files
            break;
        case Op::Valuation:
            if (!to_int32(stack[--top], &valuation))
                return false;
            break;
        }
    }
    if (top > 0)
        r.value = stack[top - 1];
    return true;
}

// The direct form of a statement's code, when it has one (Direct::usable).
Direct direct_form(const Program& p, const MGD* mgd)
{
    Direct d;
    std::vector<Operand> stack;
    std::vector<Operand> source, target;
    std::vector<Operand>* state = &source;
    int64_t* base = &d.sourceBase;
    for (const Instruction& in : p.code) {
        Operand o;
        switch (in.op) {
        case Op::Number:
            o.number = in.number;
            stack.push_back(o);
            break;
        case Op::Name:
            o.slot = in.count;
            std::memcpy(o.name, in.name, sizeof o.name);
            stack.push_back(o);
            break;
        case Op::Negate:
            if (stack.back().slot >= 0)
                return Direct();
            stack.back().number = -stack.back().number;
            break;
        case Op::Fold: {
            // name + number, number - name, ...: two operands, one of them a name alone.
            const Operand right = stack.back();
            stack.pop_back();
            Operand& left = stack.back();
            if (!in.additive || in.count != 2 || (left.slot >= 0) == (right.slot >= 0) || left.op != sym_nul ||
                right.op != sym_nul)
                return Direct();
            const int op = p.ops[size_t(in.first) + 1];
            if (left.slot >= 0) {
                left.op = op;
                left.number = right.number;
            } else {
                const double number = left.number;
                left = right;
                left.op = op;
                left.nameFirst = false;
                left.number = number;
            }
            break;
        }
        case Op::Coordinate: {
            o = stack.back();
            stack.pop_back();
            o.size = mgd->dims[in.count];
            o.stride = 1;
            for (int32_t k = 0; k < in.count; ++k)
                o.stride *= mgd->dims[k];
            if (o.slot >= 0)
                state->push_back(o);
            else if (o.number > -1.0 && o.number < double(o.size))
                *base += int64_t(int32_t(o.number)) * o.stride;
            else
                return Direct();  // a number out of range: the statement is read every time
            break;
        }
        case Op::Source:
            state = &target;
            base = &d.targetBase;
            break;
        case Op::Target:
            break;
        case Op::Rate:
        case Op::Valuation:
            d.value = stack.back();
            stack.pop_back();
            break;
        default:
            return Direct();
        }
    }
    // An expression leaves its value.
    if (stack.size() == 1)
        d.value = stack.back();
    else if (!stack.empty())
        return Direct();
    d.bySlot = source;
    for (Operand o : target) {
        o.target = true;
        d.bySlot.push_back(o);
    }
    std::stable_sort(d.bySlot.begin(), d.bySlot.end(),
                     [](const Operand& a, const Operand& b) { return a.slot < b.slot; });
    for (size_t k = 0; k < d.bySlot.size(); ++k) {
        if (k + 1 < d.bySlot.size() && d.bySlot[k + 1].slot == d.bySlot[k].slot)
            continue;
        Direct::Level level;
        level.slot = d.bySlot[k].slot;
        level.end = static_cast<uint32_t>(k + 1);
        d.levels.push_back(level);
    }
    d.usable = true;
    return d;
}

// The operand's value from the constant table; false when its name is not where it was.
// Trusted: the table is known to hold every name where the program has it.
template <bool kTrusted>
inline bool operand_value(const Operand& o, const std::vector<ITEM>& names, double* out)
{
    if (o.slot < 0) {
        *out = o.number;
        return true;
    }
    if (!kTrusted && (static_cast<size_t>(o.slot) >= names.size() ||
                      std::memcmp(names[size_t(o.slot)].name, o.name, sizeof o.name) != 0))
        return false;
    const double v = names[size_t(o.slot)].value;
    if (o.op == sym_nul)
        *out = v;
    else
        *out = o.nameFirst ? add_or_subtract(v, o.op, o.number) : add_or_subtract(o.number, o.op, v);
    return true;
}

// The value of a coordinate; false when it is out of its range or not a number (as
// Op::Coordinate).
template <bool kTrusted>
inline bool coordinate(const Operand& o, const std::vector<ITEM>& names, int32_t* c)
{
    double v;
    // Truncated toward zero, the coordinate is in [0, size) exactly when v is in (-1, size).
    if (!operand_value<kTrusted>(o, names, &v) || !(v > -1.0 && v < double(o.size)))
        return false;
    *c = int32_t(v);
    return true;
}

// The rate or valuation of a statement into r; false when reading must decide.
template <bool kTrusted>
inline bool rate_or_valuation(const Direct& d, bool arrow, const std::vector<ITEM>& names, Result& r)
{
    double value;
    if (!operand_value<kTrusted>(d.value, names, &value))
        return false;
    if (!arrow)
        return to_int32(value, &r.valuation);
    if (!(value >= 0 && value <= double(FLT_MAX)))
        return false;
    r.rate = value == 0 ? 0 : value;  // no negative zero in the files
    return true;
}

// execute() for a statement of the direct form, the name of each coordinate checked.
bool execute_direct(const Direct& d, bool arrow, const std::vector<ITEM>& names, Result& r)
{
    if (!rate_or_valuation<false>(d, arrow, names, r))
        return false;
    int64_t sums[2] = {d.sourceBase, d.targetBase};
    for (const Operand& o : d.bySlot) {
        int32_t c;
        if (!coordinate<false>(o, names, &c))
            return false;
        sums[o.target] += int64_t(c) * o.stride;
    }
    r.source = int32_t(sums[0]);
    r.target = int32_t(sums[1]);
    return true;
}

// execute_direct<true> by the slots of the coordinates' names, working out only those of
// the slots whose entries changed since the statement last ran (ITEM::stamp).
bool execute_by_slot(const Direct& d, bool arrow, const std::vector<ITEM>& names, Result& r)
{
    if (!rate_or_valuation<true>(d, arrow, names, r))
        return false;
    std::vector<Direct::Level>& levels = d.levels;
    // The entries before an unchanged one are unchanged too.
    size_t g = levels.size();
    while (g > 0 && levels[g - 1].stamp != names[size_t(levels[g - 1].slot)].stamp)
        --g;
    int64_t sums[2] = {g > 0 ? levels[g - 1].source : d.sourceBase, g > 0 ? levels[g - 1].target : d.targetBase};
    for (size_t k = g > 0 ? levels[g - 1].end : 0; g < levels.size(); ++g) {
        for (; k < levels[g].end; ++k) {
            const Operand& o = d.bySlot[k];
            int32_t c;
            if (!coordinate<true>(o, names, &c))
                return false;
            sums[o.target] += int64_t(c) * o.stride;
        }
        levels[g].stamp = names[size_t(levels[g].slot)].stamp;
        levels[g].source = sums[0];
        levels[g].target = sums[1];
    }
    r.source = int32_t(sums[0]);
    r.target = int32_t(sums[1]);
    return true;
}

// Runs a statement's program; false, with nothing recorded, when reading must decide.
// `names` is the constant table.
bool run(const Program& p, MGD* mgd, const std::vector<ITEM>& names)
{
    Result r;
    if (!(p.direct.usable ? execute_direct(p.direct, p.arrow, names, r) : execute(p, mgd, r)))
        return false;
    if (p.arrow)
        add_edge(mgd, r.source, r.target, r.rate);
    else
        set_valuation(mgd, r.source, r.valuation);
    return true;
}

// Compiles the statement whose "[" is kept symbol `first`, finding names in the table and
// then in `scope`; null (and never again) when it cannot be compiled.
// The program of the statement whose "[" is kept symbol `first`, finding names in the
// table and then in `scope`, kept apart from the statement's own (ScannedSymbol::program);
// null when it cannot be compiled.
const Program* compile_statement_for(int32_t first, const MGD* mgd, const Scope* scope)
{
    try {
        Program program;
        Compiler compiler(first, program, scope);
        if (!compiler.statement(mgd->ndims))
            return nullptr;
        program.direct = direct_form(program, mgd);
        program.layout = scope ? scope->layout() : table_layout();
        g_programs.push_back(std::move(program));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return &g_programs.back();
}

// compile_statement_for, made the statement's own program; null (and never again) when
// it cannot be compiled.
const Program* compile_statement(int32_t first, const MGD* mgd, const Scope* scope)
{
    kept(first).program = kCannotCompile;
    const Program* program = compile_statement_for(first, mgd, scope);
    if (program)
        kept(first).program = static_cast<int32_t>(g_programs.size() - 1);
    return program;
}

// The program of the statement whose "[" is kept symbol `first`, compiled the second
// time the statement is met (the first reading keeps its symbols).
const Program* program_of(int32_t first, const MGD* mgd)
{
    int32_t& state = kept(first).program;
    if (state >= 0)
        return &g_programs[state];
    if (state == kNotMet || state == kCannotCompile) {
        if (state == kNotMet)
            state = kMetOnce;
        return nullptr;
    }
    return compile_statement(first, mgd, nullptr);
}

// ---- compiled loop bodies ----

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

// The compiled bodies and loops, by kept symbol (ScannedSymbol::body of a body's first
// symbol, ScannedSymbol::program of a loop's "for"), forgotten with the source as the
// programs are. Deques: a running body holds on to its items while the parser, reading
// one of them, may compile others.
thread_local std::deque<Body> g_bodies;
thread_local std::deque<Loop> g_loops;

// Notes the kept symbol i as the last name or number met, when it is one.
void note_symbol(int32_t i, int32_t& lastWord, int32_t& lastNumber)
{
    const ScannedSymbol& s = kept(i);
    if (s.word)
        lastWord = i;
    if (s.number)
        lastNumber = i;
}

// The kept symbol after i that has the code `sym`, before any "{" or "}" when `flat`, with
// the names and numbers on the way noted; -1 when there is none kept.
int32_t find_symbol(int32_t i, int sym, bool flat, int32_t& lastWord, int32_t& lastNumber)
{
    for (; i >= 0; i = kept_after(i)) {
        note_symbol(i, lastWord, lastNumber);
        const int s = kept(i).sym;
        if (s == sym)
            return i;
        if (flat && (s == sym_lbrace || s == sym_rbrace))
            return -1;
    }
    return -1;
}

// The "}" that matches the "{" at kept symbol `brace`, as a body that makes no pass is
// skipped; -1 when it is not kept.
int32_t matching_brace(int32_t brace, int32_t& lastWord, int32_t& lastNumber)
{
    int depth = 0;
    for (int32_t i = brace; i >= 0; i = kept_after(i)) {
        note_symbol(i, lastWord, lastNumber);
        if (kept(i).sym == sym_lbrace)
            ++depth;
        else if (kept(i).sym == sym_rbrace && --depth == 0)
            return i;
    }
    return -1;
}

const Body* body_at(int32_t first, const MGD* mgd, Scope& scope, bool metBefore);

// Whether the constant table holds the names the body was compiled with, in their order.
bool same_names(const Body& body)
{
    return table_layout() == body.layout;
}

// The loop whose "for" is kept symbol `first`, compiled the first time it is asked for
// (its symbols are kept by then); null when its symbols are not all kept.
const Loop* compile_loop(int32_t first, const MGD* mgd, Scope& scope);

const Loop* loop_at(int32_t first, const MGD* mgd, Scope& scope)
{
    const int32_t state = kept(first).program;
    if (state >= 0) {
        // Compiled where the table held other names: a copy of its own for here.
        const Loop* loop = &g_loops[size_t(state)];
        return loop->layout == scope.layout() ? loop : compile_loop(first, mgd, scope);
    }
    if (state == kCannotCompile)
        return nullptr;
    kept(first).program = kCannotCompile;
    const Loop* loop = compile_loop(first, mgd, scope);
    if (loop)
        kept(first).program = static_cast<int32_t>(g_loops.size() - 1);
    return loop;
}

// Compiles the loop whose "for" is kept symbol `first` (kept apart from the symbol's
// own); null when its symbols are not all kept.
const Loop* compile_loop(int32_t first, const MGD* mgd, Scope& scope)
{
    Loop loop;
    loop.layout = scope.layout();
    // for-statement -> "for" "(" ident ";" expression ";" expression ")" "{" body "}"
    int32_t at = first;
    auto take = [&](int sym) {
        if (at < 0 || kept(at).sym != sym)
            return false;
        note_symbol(at, loop.lastWord, loop.lastNumber);
        at = kept_after(at);
        return at >= 0;
    };
    // The header's names and numbers up to the symbol the compiler came to.
    auto bound = [&](Operand& operand, const Program*& kept_program, int end) {
        Program program;
        Compiler compiler(at, program, &scope);
        if (!compiler.bound(end))
            return false;
        program.direct = direct_form(program, mgd);
        if (program.direct.usable) {
            operand = program.direct.value;
        } else {
            g_programs.push_back(std::move(program));
            kept_program = &g_programs.back();
        }
        for (; at != compiler.position(); at = kept_after(at))
            note_symbol(at, loop.lastWord, loop.lastNumber);
        return take(end);
    };
    bool header = take(sym_for) && take(sym_lparen) && at >= 0 && kept(at).sym == sym_ident;
    if (header) {
        std::memcpy(loop.name, kept(at).id, sizeof loop.name);
        header = take(sym_ident) && take(sym_semicolon) && bound(loop.from, loop.fromProgram, sym_semicolon) &&
                 bound(loop.to, loop.toProgram, sym_rparen) && at >= 0 && kept(at).sym == sym_lbrace;
    }
    if (header) {
        loop.compiled = true;
        loop.numbers = !loop.fromProgram && !loop.toProgram && loop.from.slot < 0 && loop.to.slot < 0 &&
                       to_int32(loop.from.number, &loop.first) && to_int32(loop.to.number, &loop.last);
        loop.brace = at;
        note_symbol(at, loop.lastWord, loop.lastNumber);
        const int32_t firstInBody = kept_after(at);
        if (firstInBody < 0)
            return nullptr;
        loop.duplicate = scope.slot(loop.name) >= 0;
        ITEM variable{};
        std::memcpy(variable.name, loop.name, sizeof variable.name);
        scope.names.push_back(variable);
        loop.body = body_at(firstInBody, mgd, scope, true);
        scope.names.pop_back();
        if (loop.body) {
            loop.close = loop.body->close;
            if (loop.body->lastWord >= 0)
                loop.lastWord = loop.body->lastWord;
            if (loop.body->lastNumber >= 0)
                loop.lastNumber = loop.body->lastNumber;
        } else {
            loop.close = matching_brace(loop.brace, loop.lastWord, loop.lastNumber);
        }
    } else {
        // Read on every pass of the loops around it; it should end at the "}" of its "{".
        const Layout layout = loop.layout;
        loop = Loop();
        loop.layout = layout;
        const int32_t brace = find_symbol(first, sym_lbrace, false, loop.lastWord, loop.lastNumber);
        loop.close = brace < 0 ? -1 : matching_brace(brace, loop.lastWord, loop.lastNumber);
    }
    if (loop.close < 0)
        return nullptr;
    try {
        g_loops.push_back(std::move(loop));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return &g_loops.back();
}

// Compiles the statements from kept symbol `at` to the "}" that ends them; false when a
// symbol is not kept or something else than a state statement or a loop starts there.
bool compile_body(int32_t at, const MGD* mgd, Scope& scope, Body& body)
{
    while (at >= 0 && kept(at).sym != sym_rbrace) {
        Item item;
        if (kept(at).sym == sym_lbracket) {
            const int32_t state = kept(at).program;
            if (state >= 0)
                item.program = g_programs[size_t(state)].layout == scope.layout()
                                   ? &g_programs[size_t(state)]
                                   : compile_statement_for(at, mgd, &scope);
            else if (state != kCannotCompile)
                item.program = compile_statement(at, mgd, &scope);
            // A statement that is read should end at its ";".
            item.last = find_symbol(at, sym_semicolon, true, item.lastWord, item.lastNumber);
        } else if (kept(at).sym == sym_for) {
            item.loop = loop_at(at, mgd, scope);
            if (!item.loop)
                return false;
            body.loops = true;
            item.last = item.loop->close;
            item.lastWord = item.loop->lastWord;
            item.lastNumber = item.loop->lastNumber;
        } else {
            return false;
        }
        if (item.last < 0)
            return false;
        item.next = kept_after(item.last);
        if (item.lastWord >= 0)
            body.lastWord = item.lastWord;
        if (item.lastNumber >= 0)
            body.lastNumber = item.lastNumber;
        body.items.push_back(item);
        at = item.next;
    }
    body.close = at;
    return at >= 0;
}

// The compiled body that starts at kept symbol `first`: compiled the second time it is
// met, or at once for a body met before (inside a body being compiled); null when it
// cannot be.
// The body that starts at kept symbol `first`, compiled for the table and scope (kept
// apart from the symbol's own); null when it cannot be compiled.
const Body* compile_body_for(int32_t first, const MGD* mgd, Scope& scope)
{
    try {
        Body body;
        if (!compile_body(first, mgd, scope, body))
            return nullptr;
        body.layout = scope.layout();
        g_bodies.push_back(std::move(body));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return &g_bodies.back();
}

const Body* body_at(int32_t first, const MGD* mgd, Scope& scope, bool metBefore)
{
    const int32_t state = kept(first).body;
    if (state >= 0) {
        // Compiled where the table held other names: inside a body, a copy of its own.
        const Body* body = &g_bodies[size_t(state)];
        if (!metBefore || body->layout == scope.layout())
            return body;
        return compile_body_for(first, mgd, scope);
    }
    if (state == kCannotCompile)
        return nullptr;
    if (state == kNotMet && !metBefore) {
        kept(first).body = kMetOnce;
        return nullptr;
    }
    kept(first).body = kCannotCompile;
    const Body* body = compile_body_for(first, mgd, scope);
    if (body)
        kept(first).body = static_cast<int32_t>(g_bodies.size() - 1);
    return body;
}

// Runs compiled bodies. The scanner is left behind while they run: `last` is the kept
// symbol read last, and `lastWord` and `lastNumber` the name and number that reading
// would have left in it; catch_up() puts the scanner where reading would be, before the
// parser reads anything. -1 in `last`: the scanner is where it should be.
class BodyRun {
public:
    // Trusted: the constant table holds the names the body was compiled with (same_names),
    // so that its programs find every name where they have it (the table changes as the
    // body's loops add and remove their variables, just as it did for the compiler).
    BodyRun(MGD* mgd, bool trusted) : mgd(mgd), scan(g_scan), names(table), trusted(trusted) { }

    enum class End {
        Close,    // at the body's "}"
        Handed,   // the parser is to read on from where the scanner is
        Stopped,  // the translation stopped
    };

    End body(const Body& b)
    {
        for (const Item& item : b.items) {
            // As statements() does before each statement.
            if (poll())
                return stop();
            const bool ran = item.loop ? loop(*item.loop) : statement(item);
            if (stopped(scan))
                return stop();
            if (!ran && kept_symbol() != item.next)
                return End::Handed;
        }
        return End::Close;
    }

    // Puts the scanner where reading would be: after symbol `last`, and the record as
    // reading would have left it.
    void catch_up()
    {
        flush();
        if (stopped(scan))
            last = lastWord = lastNumber = -1;
        if (last < 0)
            return;
        if (lastWord >= 0)
            std::memcpy(scan.id, kept(lastWord).id, sizeof scan.id);
        if (lastNumber >= 0)
            scan.num = kept(lastNumber).num;
        const ScannedSymbol& s = kept(last);
        scan.symEnd = s.symEnd;
        restore(s.after);
        getsym(mgd);
        last = lastWord = lastNumber = -1;
    }

private:
    // cancel_check(), with the transitions that wait recorded first when it is about to
    // stop the translation for its steps (as reading would have recorded them).
    bool poll()
    {
        const Run* run = scan.run;
        if (run && run->limits.steps == 0)
            flush();
        return cancel_check(scan);
    }

    End stop()
    {
        flush();
        last = lastWord = lastNumber = -1;
        return End::Stopped;
    }

    // Records the transitions that wait, in their order; the rest are dropped when memory
    // runs out (the translation stops there, as it would have).
    void flush()
    {
        for (size_t k = 0; k < waiting; ++k) {
            prefetch_state(mgd, edges[k].source);
            prefetch_state(mgd, edges[k].target);
        }
        for (size_t k = 0; k < waiting; ++k)
            if (!add_edge(mgd, edges[k].source, edges[k].target, edges[k].rate))
                break;
        waiting = 0;
    }

    void passed(int32_t symbol, int32_t word, int32_t number)
    {
        last = symbol;
        if (word >= 0)
            lastWord = word;
        if (number >= 0)
            lastNumber = number;
    }

    // True when the statement ran from its program; false when the parser read it.
    bool statement(const Item& item)
    {
        Result r;
        if (!item.program || !evaluate(*item.program, r)) {
            catch_up();
            state_decl(mgd);
            return false;
        }
        if (item.program->arrow) {
            // Transitions are recorded in batches: looking up the slots of many states one
            // after the other lets their memory be fetched side by side.
            if (waiting == kBatch) {
                flush();
                if (stopped(scan))
                    return true;
            }
            edges[waiting++] = Transition{r.source, r.target, r.rate};
        } else {
            flush();
            if (stopped(scan))
                return true;
            set_valuation(mgd, r.source, r.valuation);
        }
        passed(item.last, item.lastWord, item.lastNumber);
        return true;
    }

    bool evaluate(const Program& p, Result& r) const
    {
        if (!p.direct.usable)
            return execute(p, mgd, r);
        return trusted ? execute_by_slot(p.direct, p.arrow, names, r) : execute_direct(p.direct, p.arrow, names, r);
    }

    bool read_loop()
    {
        catch_up();
        for_decl(mgd);
        return false;
    }

    // for_decl without reading: true when the loop ran so, false when the scanner was
    // given to the parser for it (or for its last pass).
    bool loop(const Loop& l)
    {
        int32_t first = l.first, end = l.last;
        if (!l.compiled || scan.loops >= MAX_NESTING || (!l.numbers && !bounds(l, &first, &end)) ||
            (trusted ? l.duplicate : defined(l.name)))
            return read_loop();
        names.emplace_back();
        ITEM& variable = names.back();
        std::memcpy(variable.name, l.name, sizeof variable.name);
        variable.value = first;
        variable.stamp = ++scan.stamps;
        const size_t slot = names.size() - 1;
        const long long passes = (long long)end - first + 1;
        if (passes <= 0) {
            // Skipped as skip_body skips it: its symbols are read, nothing else happens.
            names.pop_back();
            passed(l.close, l.lastWord, l.lastNumber);
            return true;
        }
        ++scan.loops;
        for (long long p = 0; p < passes && !poll(); ++p) {
            last = l.brace;
            names[slot].value = double(first + p);
            names[slot].stamp = ++scan.stamps;
            pass(l);
        }
        --scan.loops;
        names.pop_back();
        if (stopped(scan) || last < 0) {
            // The parser has the scanner: on from the "}", as for_decl goes on.
            last = lastWord = lastNumber = -1;
            getsym(mgd);
            return false;
        }
        // Its last pass ran without reading: its last name and number are those of its text.
        passed(l.close, l.lastWord, l.lastNumber);
        return true;
    }

    void pass(const Loop& l)
    {
        if (l.body) {
            const End end = body(*l.body);
            if (end == End::Close) {
                last = l.body->close;
                return;
            }
            if (end == End::Stopped)
                return;
        } else {
            catch_up();
        }
        translator::body(mgd);
        if (scan.sym != sym_rbrace)
            t_error(SE_EXPECTED_RBRACE, mgd);
    }

    // The loop's bounds; false when reading must decide.
    bool bounds(const Loop& l, int32_t* first, int32_t* end) const
    {
        double from, to;
        return value(l.from, l.fromProgram, &from) && value(l.to, l.toProgram, &to) && to_int32(from, first) &&
               to_int32(to, end);
    }

    // An expression's value; false when reading must decide.
    bool value(const Operand& o, const Program* p, double* out) const
    {
        if (!p)
            return trusted ? operand_value<true>(o, names, out) : operand_value<false>(o, names, out);
        Result r;
        if (!execute(*p, mgd, r))
            return false;
        *out = r.value;
        return true;
    }

    // Whether the constant table holds the name (as add() finds it).
    bool defined(const char* name) const
    {
        for (const ITEM& item : names)
            if (std::memcmp(item.name, name, sizeof item.name) == 0)
                return true;
        return false;
    }

    struct Transition {
        int32_t source, target;
        double rate;
    };
    static constexpr size_t kBatch = 64;

    MGD* mgd;
    Scanner& scan;             // g_scan
    std::vector<ITEM>& names;  // the constant table
    const bool trusted;
    Transition edges[kBatch];  // transitions computed and not recorded yet
    size_t waiting = 0;
    int32_t last = -1;
    int32_t lastWord = -1;
    int32_t lastNumber = -1;
};

}  // namespace

bool run_compiled_statement(MGD* mgd)
{
    const int32_t first = kept_symbol();
    if ((g_scan.run && !g_scan.run->limits.compiledStatements) || first < 0 || !replaying() || mgd->ndims <= 0)
        return false;
    const Program* program = program_of(first, mgd);
    if (!program || !run(*program, mgd, table))
        return false;
    // Where reading would leave the scanner: the last name and number in place, then
    // the symbol after the ";".
    if (program->lastWord >= 0)
        std::memcpy(g_scan.id, kept(program->lastWord).id, sizeof g_scan.id);
    if (program->lastNumber >= 0)
        g_scan.num = kept(program->lastNumber).num;
    const ScannedSymbol& semicolon = kept(program->semicolon);
    g_scan.symEnd = semicolon.symEnd;
    restore(semicolon.after);
    getsym(mgd);
    return true;
}

void run_compiled_body(MGD* mgd)
{
    // A body of state statements alone gains nothing on the parser, which runs each of
    // them from its program; it runs here only as part of the bodies around it.
    const ScannedSymbol* symbol = g_scan.kept;
    if (!symbol || symbol->plainBody || symbol->body == kCannotCompile)
        return;
    const int32_t first = kept_symbol();
    if ((g_scan.run && !g_scan.run->limits.compiledStatements) || !replaying() || mgd->ndims <= 0)
        return;
    Scope scope;
    const Body* body = body_at(first, mgd, scope, false);
    if (!body)
        return;
    if (!body->loops) {
        kept(first).plainBody = true;
        return;
    }
    BodyRun run(mgd, same_names(*body));
    if (run.body(*body) == BodyRun::End::Close)
        run.catch_up();
}

void forget_compiled_statements()
{
    std::deque<Program>().swap(g_programs);
    std::deque<Body>().swap(g_bodies);
    std::deque<Loop>().swap(g_loops);
}

}  // namespace translator
