// Compiling the statements of loop bodies from their kept symbols: a state statement into
// a small stack program (and, where its every value is a name or a number, a direct form
// that needs no stack), a body into the list of its statements, a loop into its header
// and body. What cannot be compiled is read by the parser.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "translator/compiled_statement.h"

namespace translator {

Layout layout_of(const std::vector<ITEM>& table)
{
    Layout layout;
    for (const ITEM& item : table)
        layout.add(item);
    return layout;
}

namespace {

// Reads a statement's kept symbols into a program; false for anything it does not cover.
class Compiler {
public:
    Compiler(Translation& tr, int32_t first, Program& program, const Scope* scope = nullptr)
        : tr(tr), at(first), program(program), scope(scope)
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
    int sym() const { return tr.kept(at).sym; }

    // Moves to the next kept symbol; false when it was not kept.
    bool advance()
    {
        const ScannedSymbol& s = tr.kept(at);
        if (s.word)
            program.lastWord = at;
        if (s.number)
            program.lastNumber = at;
        at = tr.kept_after(at);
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
        const ScannedSymbol& s = tr.kept(at);
        Instruction in;
        switch (s.sym) {
        case sym_number:
            in.op = Op::Number;
            in.number = s.num;
            break;
        case sym_ident:
            if (is_min_or_max(s.id) && tr.kept_after(at) >= 0 && tr.kept(tr.kept_after(at)).sym == sym_lparen)
                return call(negate);
            in.op = Op::Name;
            std::memcpy(in.name, s.id, sizeof in.name);
            in.count = scope ? scope->slot(in.name) : tr.slot_of(in.name);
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
        const Op op = tr.kept(at).id[1] == 'i' ? Op::Min : Op::Max;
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

    Translation& tr;
    int32_t at;
    Program& program;
    const Scope* scope;
    int depth = 0;  // values on the stack
    int parens = 0;
};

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

}  // namespace

// Compiles the statement whose "[" is kept symbol `first`, finding names in the table and
// then in `scope`; null (and never again) when it cannot be compiled.
// The program of the statement whose "[" is kept symbol `first`, finding names in the
// table and then in `scope`, kept apart from the statement's own (ScannedSymbol::program);
// null when it cannot be compiled.
const Program* CompiledStatements::compile_statement_for(int32_t first, const MGD* mgd, const Scope* scope)
{
    try {
        Program program;
        Compiler compiler(tr, first, program, scope);
        if (!compiler.statement(mgd->ndims))
            return nullptr;
        program.direct = direct_form(program, mgd);
        program.layout = scope ? scope->layout() : layout_of(tr.table);
        programs.push_back(std::move(program));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return &programs.back();
}

// compile_statement_for, made the statement's own program; null (and never again) when
// it cannot be compiled.
const Program* CompiledStatements::compile_statement(int32_t first, const MGD* mgd, const Scope* scope)
{
    tr.kept(first).program = kCannotCompile;
    const Program* program = compile_statement_for(first, mgd, scope);
    if (program)
        tr.kept(first).program = static_cast<int32_t>(programs.size() - 1);
    return program;
}

// The program of the statement whose "[" is kept symbol `first`, compiled the second
// time the statement is met (the first reading keeps its symbols).
const Program* CompiledStatements::program_of(int32_t first, const MGD* mgd)
{
    int32_t& state = tr.kept(first).program;
    if (state >= 0)
        return &programs[state];
    if (state == kNotMet || state == kCannotCompile) {
        if (state == kNotMet)
            state = kMetOnce;
        return nullptr;
    }
    return compile_statement(first, mgd, nullptr);
}

// Notes the kept symbol i as the last name or number met, when it is one.
void CompiledStatements::note_symbol(int32_t i, int32_t& lastWord, int32_t& lastNumber)
{
    const ScannedSymbol& s = tr.kept(i);
    if (s.word)
        lastWord = i;
    if (s.number)
        lastNumber = i;
}

// The kept symbol after i that has the code `sym`, before any "{" or "}" when `flat`, with
// the names and numbers on the way noted; -1 when there is none kept.
int32_t CompiledStatements::find_symbol(int32_t i, int sym, bool flat, int32_t& lastWord, int32_t& lastNumber)
{
    for (; i >= 0; i = tr.kept_after(i)) {
        note_symbol(i, lastWord, lastNumber);
        const int s = tr.kept(i).sym;
        if (s == sym)
            return i;
        if (flat && (s == sym_lbrace || s == sym_rbrace))
            return -1;
    }
    return -1;
}

// The "}" that matches the "{" at kept symbol `brace`, as a body that makes no pass is
// skipped; -1 when it is not kept.
int32_t CompiledStatements::matching_brace(int32_t brace, int32_t& lastWord, int32_t& lastNumber)
{
    int depth = 0;
    for (int32_t i = brace; i >= 0; i = tr.kept_after(i)) {
        note_symbol(i, lastWord, lastNumber);
        if (tr.kept(i).sym == sym_lbrace)
            ++depth;
        else if (tr.kept(i).sym == sym_rbrace && --depth == 0)
            return i;
    }
    return -1;
}

// The loop whose "for" is kept symbol `first`, compiled the first time it is asked for
// (its symbols are kept by then); null when its symbols are not all kept.
const Loop* CompiledStatements::loop_at(int32_t first, const MGD* mgd, Scope& scope)
{
    const int32_t state = tr.kept(first).program;
    if (state >= 0) {
        // Compiled where the table held other names: a copy of its own for here.
        const Loop* loop = &loops[size_t(state)];
        return loop->layout == scope.layout() ? loop : compile_loop(first, mgd, scope);
    }
    if (state == kCannotCompile)
        return nullptr;
    tr.kept(first).program = kCannotCompile;
    const Loop* loop = compile_loop(first, mgd, scope);
    if (loop)
        tr.kept(first).program = static_cast<int32_t>(loops.size() - 1);
    return loop;
}

// Compiles the loop whose "for" is kept symbol `first` (kept apart from the symbol's
// own); null when its symbols are not all kept.
const Loop* CompiledStatements::compile_loop(int32_t first, const MGD* mgd, Scope& scope)
{
    Loop loop;
    loop.layout = scope.layout();
    // for-statement -> "for" "(" ident ";" expression ";" expression ")" "{" body "}"
    int32_t at = first;
    auto take = [&](int sym) {
        if (at < 0 || tr.kept(at).sym != sym)
            return false;
        note_symbol(at, loop.lastWord, loop.lastNumber);
        at = tr.kept_after(at);
        return at >= 0;
    };
    // The header's names and numbers up to the symbol the compiler came to.
    auto bound = [&](Operand& operand, const Program*& kept_program, int end) {
        Program program;
        Compiler compiler(tr, at, program, &scope);
        if (!compiler.bound(end))
            return false;
        program.direct = direct_form(program, mgd);
        if (program.direct.usable) {
            operand = program.direct.value;
        } else {
            programs.push_back(std::move(program));
            kept_program = &programs.back();
        }
        for (; at != compiler.position(); at = tr.kept_after(at))
            note_symbol(at, loop.lastWord, loop.lastNumber);
        return take(end);
    };
    bool header = take(sym_for) && take(sym_lparen) && at >= 0 && tr.kept(at).sym == sym_ident;
    if (header) {
        std::memcpy(loop.name, tr.kept(at).id, sizeof loop.name);
        header = take(sym_ident) && take(sym_semicolon) && bound(loop.from, loop.fromProgram, sym_semicolon) &&
                 bound(loop.to, loop.toProgram, sym_rparen) && at >= 0 && tr.kept(at).sym == sym_lbrace;
    }
    if (header) {
        loop.compiled = true;
        loop.numbers = !loop.fromProgram && !loop.toProgram && loop.from.slot < 0 && loop.to.slot < 0 &&
                       to_int32(loop.from.number, &loop.first) && to_int32(loop.to.number, &loop.last);
        loop.brace = at;
        note_symbol(at, loop.lastWord, loop.lastNumber);
        const int32_t firstInBody = tr.kept_after(at);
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
        loops.push_back(std::move(loop));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return &loops.back();
}

// Compiles the statements from kept symbol `at` to the "}" that ends them; false when a
// symbol is not kept or something else than a state statement or a loop starts there.
bool CompiledStatements::compile_body(int32_t at, const MGD* mgd, Scope& scope, Body& body)
{
    while (at >= 0 && tr.kept(at).sym != sym_rbrace) {
        Item item;
        if (tr.kept(at).sym == sym_lbracket) {
            const int32_t state = tr.kept(at).program;
            if (state >= 0)
                item.program = programs[size_t(state)].layout == scope.layout()
                                   ? &programs[size_t(state)]
                                   : compile_statement_for(at, mgd, &scope);
            else if (state != kCannotCompile)
                item.program = compile_statement(at, mgd, &scope);
            // A statement that is read should end at its ";".
            item.last = find_symbol(at, sym_semicolon, true, item.lastWord, item.lastNumber);
        } else if (tr.kept(at).sym == sym_for) {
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
        item.next = tr.kept_after(item.last);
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
const Body* CompiledStatements::compile_body_for(int32_t first, const MGD* mgd, Scope& scope)
{
    try {
        Body body;
        if (!compile_body(first, mgd, scope, body))
            return nullptr;
        body.layout = scope.layout();
        bodies.push_back(std::move(body));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return &bodies.back();
}

const Body* CompiledStatements::body_at(int32_t first, const MGD* mgd, Scope& scope, bool metBefore)
{
    const int32_t state = tr.kept(first).body;
    if (state >= 0) {
        // Compiled where the table held other names: inside a body, a copy of its own.
        const Body* body = &bodies[size_t(state)];
        if (!metBefore || body->layout == scope.layout())
            return body;
        return compile_body_for(first, mgd, scope);
    }
    if (state == kCannotCompile)
        return nullptr;
    if (state == kNotMet && !metBefore) {
        tr.kept(first).body = kMetOnce;
        return nullptr;
    }
    tr.kept(first).body = kCannotCompile;
    const Body* body = compile_body_for(first, mgd, scope);
    if (body)
        tr.kept(first).body = static_cast<int32_t>(bodies.size() - 1);
    return body;
}

void CompiledStatements::forget()
{
    std::deque<Program>().swap(programs);
    std::deque<Body>().swap(bodies);
    std::deque<Loop>().swap(loops);
}

}  // namespace translator
