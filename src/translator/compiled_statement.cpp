// State statements and loop bodies inside loops, run from their compiled form, so that a
// loop pass evaluates a statement without reading it again.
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
#include <vector>

#include "translator/compiled_statement.h"

namespace translator {

namespace {

// What a program computes: a statement's source and target or valuation, and its rate;
// an expression's value.
struct Result {
    int32_t source = 0, target = 0, valuation = 0;
    double rate = 0;
    double value = 0;
};

// Runs the program's code; false, with nothing changed, when reading must decide.
bool execute(const Program& p, const MGD* mgd, const std::vector<ITEM>& names, Result& r)
{
    double stack[kStack];
    int top = 0;
    long long index = 0, stride = 1;
    int32_t& source = r.source;
    int32_t& target = r.target;
    int32_t& valuation = r.valuation;
    double& rate = r.rate;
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
                    right = multiply(values[i - 1], ops[i], right);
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
bool run(Translation& tr, const Program& p, MGD* mgd)
{
    Result r;
    const std::vector<ITEM>& names = tr.table;
    if (!(p.direct.usable ? execute_direct(p.direct, p.arrow, names, r) : execute(p, mgd, names, r)))
        return false;
    if (p.arrow)
        tr.add_edge(mgd, r.source, r.target, r.rate);
    else
        tr.set_valuation(mgd, r.source, r.valuation);
    return true;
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
    BodyRun(Translation& tr, MGD* mgd, bool trusted)
        : tr(tr), mgd(mgd), scan(tr.scan), names(tr.table), trusted(trusted)
    {
    }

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
            if (!ran && tr.kept_symbol() != item.next)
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
            std::memcpy(scan.id, tr.kept(lastWord).id, sizeof scan.id);
        if (lastNumber >= 0)
            scan.num = tr.kept(lastNumber).num;
        const ScannedSymbol& s = tr.kept(last);
        scan.symEnd = s.symEnd;
        tr.restore(s.after);
        tr.getsym(mgd);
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
        return tr.cancel_check();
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
            if (!tr.add_edge(mgd, edges[k].source, edges[k].target, edges[k].rate))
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
            tr.state_decl(mgd);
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
            tr.set_valuation(mgd, r.source, r.valuation);
        }
        passed(item.last, item.lastWord, item.lastNumber);
        return true;
    }

    bool evaluate(const Program& p, Result& r) const
    {
        if (!p.direct.usable)
            return execute(p, mgd, names, r);
        return trusted ? execute_by_slot(p.direct, p.arrow, names, r) : execute_direct(p.direct, p.arrow, names, r);
    }

    bool read_loop()
    {
        catch_up();
        tr.for_decl(mgd);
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
            tr.getsym(mgd);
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
        tr.body(mgd);
        if (scan.sym != sym_rbrace)
            tr.t_error(SE_EXPECTED_RBRACE, mgd);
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
        if (!execute(*p, mgd, names, r))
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

    Translation& tr;
    MGD* mgd;
    Scanner& scan;             // tr.scan
    std::vector<ITEM>& names;  // the constant table
    const bool trusted;
    Transition edges[kBatch];  // transitions computed and not recorded yet
    size_t waiting = 0;
    int32_t last = -1;
    int32_t lastWord = -1;
    int32_t lastNumber = -1;
};

}  // namespace

bool Translation::run_compiled_statement(MGD* mgd)
{
    const int32_t first = kept_symbol();
    if ((scan.run && !scan.run->limits.compiledStatements) || first < 0 || !replaying() || mgd->ndims <= 0)
        return false;
    const Program* program = compiled->program_of(first, mgd);
    if (!program || !run(*this, *program, mgd))
        return false;
    // Where reading would leave the scanner: the last name and number in place, then
    // the symbol after the ";".
    if (program->lastWord >= 0)
        std::memcpy(scan.id, kept(program->lastWord).id, sizeof scan.id);
    if (program->lastNumber >= 0)
        scan.num = kept(program->lastNumber).num;
    const ScannedSymbol& semicolon = kept(program->semicolon);
    scan.symEnd = semicolon.symEnd;
    restore(semicolon.after);
    getsym(mgd);
    return true;
}

void Translation::run_compiled_body(MGD* mgd)
{
    // A body of state statements alone gains nothing on the parser, which runs each of
    // them from its program; it runs here only as part of the bodies around it.
    const ScannedSymbol* symbol = scan.kept;
    if (!symbol || symbol->plainBody || symbol->body == kCannotCompile)
        return;
    const int32_t first = kept_symbol();
    if ((scan.run && !scan.run->limits.compiledStatements) || !replaying() || mgd->ndims <= 0)
        return;
    Scope scope(*this);
    const Body* body = compiled->body_at(first, mgd, scope, false);
    if (!body)
        return;
    if (!body->loops) {
        kept(first).plainBody = true;
        return;
    }
    BodyRun run(*this, mgd, compiled->same_names(*body));
    if (run.body(*body) == BodyRun::End::Close)
        run.catch_up();
}

void Translation::forget_compiled_statements()
{
    compiled->forget();
}

}  // namespace translator
