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
// per thread as the scanner is.
thread_local std::vector<Program> g_programs;

// Reads a statement's kept symbols into a program; false for anything it does not cover.
class Compiler {
public:
    Compiler(int32_t first, Program& program) : at(first), program(program) { }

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
            in.count = slot_of(in.name);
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
    int depth = 0;  // values on the stack
    int parens = 0;
};

// Runs the program; false, with nothing recorded, when reading must decide.
bool run(const Program& p, MGD* mgd)
{
    double stack[kStack];
    int top = 0;
    long long index = 0, stride = 1;
    int32_t source = 0, target = 0, valuation = 0;
    double rate = 0;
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
    if (p.arrow)
        add_edge(mgd, source, target, rate);
    else
        set_valuation(mgd, source, valuation);
    return true;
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
    state = kCannotCompile;
    try {
        Program program;
        Compiler compiler(first, program);
        if (!compiler.statement(mgd->ndims))
            return nullptr;
        g_programs.push_back(std::move(program));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    kept(first).program = static_cast<int32_t>(g_programs.size() - 1);
    return &g_programs.back();
}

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

void forget_compiled_statements()
{
    std::vector<Program>().swap(g_programs);
}

}  // namespace translator
