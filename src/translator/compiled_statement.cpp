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

struct Program {
    std::vector<Instruction> code;
    std::vector<int> ops;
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

// Runs a statement's program; false, with nothing recorded, when reading must decide.
bool run(const Program& p, MGD* mgd)
{
    Result r;
    if (!execute(p, mgd, r))
        return false;
    if (p.arrow)
        add_edge(mgd, r.source, r.target, r.rate);
    else
        set_valuation(mgd, r.source, r.valuation);
    return true;
}

// Compiles the statement whose "[" is kept symbol `first`, finding names in the table and
// then in `scope`; null (and never again) when it cannot be compiled.
const Program* compile_statement(int32_t first, const MGD* mgd, const Scope* scope)
{
    kept(first).program = kCannotCompile;
    try {
        Program program;
        Compiler compiler(first, program, scope);
        if (!compiler.statement(mgd->ndims))
            return nullptr;
        g_programs.push_back(std::move(program));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    kept(first).program = static_cast<int32_t>(g_programs.size() - 1);
    return &g_programs.back();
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
    int32_t first = -1;                // its first symbol ("[" or "for")
    int32_t last = -1;                 // its last symbol (";" or "}")
    int32_t next = -1;                 // the symbol after it
    // Its last name and last number (-1: none), which reading it leaves in the scanner.
    int32_t lastWord = -1;
    int32_t lastNumber = -1;
};

// The statements of a loop body up to its "}".
struct Body {
    std::vector<Item> items;
    int32_t close = -1;  // the "}"
    int32_t lastWord = -1;
    int32_t lastNumber = -1;
};

// A loop: "for" "(" name ";" from ";" to ")" "{" body "}". Without a header program
// (`compiled` false) the parser reads the whole loop; `close` is then the "}" that
// matches its "{", where reading it should end.
struct Loop {
    bool compiled = false;
    char name[ID_LEN + 1] = {};
    Program from, to;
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

// The loop whose "for" is kept symbol `first`, compiled the first time it is asked for
// (its symbols are kept by then); null when its symbols are not all kept.
const Loop* loop_at(int32_t first, const MGD* mgd, Scope& scope)
{
    int32_t state = kept(first).program;
    if (state >= 0)
        return &g_loops[state];
    if (state == kCannotCompile)
        return nullptr;
    kept(first).program = kCannotCompile;
    Loop loop;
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
    auto bound = [&](Program& program, int end) {
        Compiler compiler(at, program, &scope);
        if (!compiler.bound(end))
            return false;
        for (; at != compiler.position(); at = kept_after(at))
            note_symbol(at, loop.lastWord, loop.lastNumber);
        return take(end);
    };
    bool header = take(sym_for) && take(sym_lparen) && at >= 0 && kept(at).sym == sym_ident;
    if (header) {
        std::memcpy(loop.name, kept(at).id, sizeof loop.name);
        header = take(sym_ident) && take(sym_semicolon) && bound(loop.from, sym_semicolon) &&
                 bound(loop.to, sym_rparen) && at >= 0 && kept(at).sym == sym_lbrace;
    }
    if (header) {
        loop.compiled = true;
        loop.brace = at;
        note_symbol(at, loop.lastWord, loop.lastNumber);
        const int32_t firstInBody = kept_after(at);
        if (firstInBody < 0)
            return nullptr;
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
        loop = Loop();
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
    kept(first).program = static_cast<int32_t>(g_loops.size() - 1);
    return &g_loops.back();
}

// Compiles the statements from kept symbol `at` to the "}" that ends them; false when a
// symbol is not kept or something else than a state statement or a loop starts there.
bool compile_body(int32_t at, const MGD* mgd, Scope& scope, Body& body)
{
    while (at >= 0 && kept(at).sym != sym_rbrace) {
        Item item;
        item.first = at;
        if (kept(at).sym == sym_lbracket) {
            const int32_t state = kept(at).program;
            item.program = state >= 0                ? &g_programs[state]
                           : state == kCannotCompile ? nullptr
                                                     : compile_statement(at, mgd, &scope);
            // A statement that is read should end at its ";".
            item.last = find_symbol(at, sym_semicolon, true, item.lastWord, item.lastNumber);
        } else if (kept(at).sym == sym_for) {
            item.loop = loop_at(at, mgd, scope);
            if (!item.loop)
                return false;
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
const Body* body_at(int32_t first, const MGD* mgd, Scope& scope, bool metBefore)
{
    const int32_t state = kept(first).body;
    if (state >= 0)
        return &g_bodies[state];
    if (state == kCannotCompile)
        return nullptr;
    if (state == kNotMet && !metBefore) {
        kept(first).body = kMetOnce;
        return nullptr;
    }
    kept(first).body = kCannotCompile;
    try {
        Body body;
        if (!compile_body(first, mgd, scope, body))
            return nullptr;
        g_bodies.push_back(std::move(body));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    kept(first).body = static_cast<int32_t>(g_bodies.size() - 1);
    return &g_bodies.back();
}

// Runs compiled bodies. The scanner is left behind while they run: `last` is the kept
// symbol read last, and `lastWord` and `lastNumber` the name and number that reading
// would have left in it; catch_up() puts the scanner where reading would be, before the
// parser reads anything. -1 in `last`: the scanner is where it should be.
class BodyRun {
public:
    explicit BodyRun(MGD* mgd) : mgd(mgd) { }

    enum class End {
        Close,    // at the body's "}"
        Handed,   // the parser is to read on from where the scanner is
        Stopped,  // the translation stopped
    };

    End body(const Body& b)
    {
        for (const Item& item : b.items) {
            // As statements() does before each statement.
            if (cancel_check())
                return stop();
            const bool ran = item.loop ? loop(*item.loop) : statement(item);
            if (stopped())
                return stop();
            if (!ran && kept_symbol() != item.next)
                return End::Handed;
        }
        return End::Close;
    }

    // Puts the scanner where reading would be: after symbol `last`.
    void catch_up()
    {
        if (last < 0)
            return;
        if (lastWord >= 0)
            std::memcpy(g_scan.id, kept(lastWord).id, sizeof g_scan.id);
        if (lastNumber >= 0)
            g_scan.num = kept(lastNumber).num;
        const ScannedSymbol& s = kept(last);
        g_scan.symEnd = s.symEnd;
        restore(s.after);
        getsym(mgd);
        last = lastWord = lastNumber = -1;
    }

private:
    End stop()
    {
        last = lastWord = lastNumber = -1;
        return End::Stopped;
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
        if (item.program && run(*item.program, mgd)) {
            passed(item.last, item.lastWord, item.lastNumber);
            return true;
        }
        catch_up();
        state_decl(mgd);
        return false;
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
        Result from, to;
        int32_t first = 0, end = 0;
        if (!l.compiled || g_scan.loops >= MAX_NESTING || !execute(l.from, mgd, from) || !execute(l.to, mgd, to) ||
            !to_int32(from.value, &first) || !to_int32(to.value, &end) || slot_of(l.name) >= 0)
            return read_loop();
        ITEM variable;
        std::memcpy(variable.name, l.name, sizeof variable.name);
        variable.value = first;
        table.push_back(variable);
        const size_t slot = table.size() - 1;
        const long long passes = (long long)end - first + 1;
        if (passes <= 0) {
            // Skipped as skip_body skips it: its symbols are read, nothing else happens.
            remove_last();
            passed(l.close, l.lastWord, l.lastNumber);
            return true;
        }
        ++g_scan.loops;
        for (long long p = 0; p < passes && !cancel_check(); ++p) {
            last = l.brace;
            table[slot].value = double(first + p);
            pass(l);
        }
        --g_scan.loops;
        remove_last();
        if (stopped() || last < 0) {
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
        if (g_scan.sym != sym_rbrace)
            t_error(SE_EXPECTED_RBRACE, mgd);
    }

    MGD* mgd;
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
    if (!program || !run(*program, mgd))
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
    const int32_t first = kept_symbol();
    if ((g_scan.run && !g_scan.run->limits.compiledStatements) || first < 0 || !replaying() || mgd->ndims <= 0)
        return;
    Scope scope;
    const Body* body = body_at(first, mgd, scope, false);
    if (!body)
        return;
    BodyRun run(mgd);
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
