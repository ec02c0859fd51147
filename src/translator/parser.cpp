// The model language parser. It evaluates while it parses: the header sizes the state
// space, #define fills the constant table, loops run by re-reading their body, and
// every state statement records a transition or a valuation in the record.
#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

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

inline void next(MGD* mgd)
{
    getsym(mgd);
}
inline int sym()
{
    return g_scan.sym;
}

// Progress of long enumerations: a line at most every second, only with a reporter.
void report_edges(const MGD* mgd)
{
    auto now = std::chrono::steady_clock::now();
    if (now - g_scan.lastReport < std::chrono::seconds(1))
        return;
    g_scan.lastReport = now;
    g_scan.run->report("Translating: " + std::to_string(mgd->edges.size()) + " transitions enumerated");
}

}  // namespace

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

bool add_edge(MGD* mgd, int32_t source, int32_t target, double rate)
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
    if (e != 0 && (e & 0xFFFFF) == 0 && g_scan.run && g_scan.run->reporting())
        report_edges(mgd);
    return true;
}

bool set_valuation(MGD* mgd, int32_t state, int32_t valuation)
{
    const int32_t slot = state_slot(mgd, state);
    if (slot < 0) {
        stop_translation(TR_OUT_OF_MEMORY);
        return false;
    }
    mgd->vals[size_t(slot)] = valuation;
    return true;
}

namespace {

// Skips a loop body that makes no pass: symbols up to the "}" that matches the one
// just read (braces nest). Nothing in it is reported; a body that the end of input
// cuts off is code 13.
void skip_body(MGD* mgd)
{
    bool wasQuiet = g_scan.quiet;
    g_scan.quiet = true;
    int depth = 1;
    while (true) {
        next(mgd);
        if (sym() == sym_eof)
            break;
        if (sym() == sym_lbrace)
            ++depth;
        else if (sym() == sym_rbrace && --depth == 0)
            break;
    }
    g_scan.quiet = wasQuiet;
    if (sym() == sym_eof)
        t_error(SE_EXPECTED_RBRACE, mgd);
}

}  // namespace

namespace {

// Skips, without reporting anything, what follows a "(" that would nest too deep: symbols
// up to the ")" that matches it (parentheses nest) or the end of input.
void skip_parenthesised(MGD* mgd)
{
    const bool wasQuiet = g_scan.quiet;
    g_scan.quiet = true;
    long long open = 1;
    while (open > 0) {
        next(mgd);
        if (sym() == sym_eof)
            break;
        if (sym() == sym_lparen)
            ++open;
        else if (sym() == sym_rparen)
            --open;
    }
    g_scan.quiet = wasQuiet;
    if (sym() == sym_rparen)
        next(mgd);
}

// The operands of a chain and the operator before each (none before the first), with
// where each starts in the source. A chain is folded from the right, as the grammar
// groups it, once it has been read: operands wait in a small buffer and a long chain
// moves on to the heap, so that its length never deepens the recursion.
class Chain {
public:
    // An operand's value, the operator before it and the offsets where that operator and
    // the operand start.
    void push(double value, int op, size_t opStart, size_t start)
    {
        const Link link{value, op, opStart, start};
        if (count < kInline) {
            inlined[count++] = link;
            return;
        }
        try {
            if (spilled.empty())
                spilled.assign(inlined, inlined + kInline);
            spilled.push_back(link);
            ++count;
        } catch (const std::bad_alloc&) {
            stop_translation(TR_OUT_OF_MEMORY);
        }
    }
    size_t size() const { return count; }
    double value(size_t i) const { return link(i).value; }
    int op(size_t i) const { return link(i).op; }
    size_t opStart(size_t i) const { return link(i).opStart; }
    size_t start(size_t i) const { return link(i).start; }

private:
    struct Link {
        double value;
        int op;
        size_t opStart;
        size_t start;
    };
    const Link& link(size_t i) const { return count > kInline ? spilled[i] : inlined[i]; }

    static constexpr size_t kInline = 8;
    Link inlined[kInline];
    size_t count = 0;
    std::vector<Link> spilled;
};

// What a zero divisor gives: code 15 and the left value; without a record (the other
// grouping, which is only compared) no report and no number.
double zero_divisor(double left, MGD* mgd)
{
    if (!mgd)
        return NAN;
    t_error(SE_DIVISION_BY_ZERO, mgd);
    return left;
}

}  // namespace

// left op right for the multiplicative operators.
double multiply(double left, int op, double right, MGD* mgd)
{
    if (zero_divisor_for(op, right))
        return zero_divisor(left, mgd);
    switch (op) {
    case sym_times:
        return left * right;
    case sym_slash:
        return left / right;
    case sym_percent: {
        const int32_t r = saturate_int32(right);
        if (r == -1)
            return 0;
        return double(saturate_int32(left) % r);
    }
    default:  // div
        return double(saturate_int32(left / right));
    }
}

// ---- chains whose grouping matters ----
//
// The language groups operators of one level from the right, arithmetic elsewhere from
// the left. A chain is noted when some operator of it is "-", "/", "%" or "div" and has
// another operator of its level after it, or is "*" with "%" or "div" after it (the
// other pairs regroup freely: a+(b-c) is (a+b)-c, a*(b/c) is (a*b)/c), and when, with the
// values at hand, the two groupings differ by more than rounding.

bool regrouping_may_change(const int* ops, size_t n)
{
    for (size_t i = 1; i + 1 < n; ++i) {
        const int op = ops[i];
        const int after = ops[i + 1];
        if (op == sym_minus || op == sym_slash || op == sym_percent || op == sym_div)
            return true;
        if (op == sym_times && (after == sym_percent || after == sym_div))
            return true;
    }
    return false;
}

double left_grouped(const double* values, const int* ops, size_t n, bool additive)
{
    double left = values[0];
    for (size_t i = 1; i < n; ++i)
        left = additive ? add_or_subtract(left, ops[i], values[i]) : multiply(left, ops[i], values[i], nullptr);
    return left;
}

bool same_value(double a, double b, double scale)
{
    if (a == b || (std::isnan(a) && std::isnan(b)))
        return true;
    if (!std::isfinite(a) || !std::isfinite(b))
        return false;
    return std::fabs(a - b) <= 1e-12 * std::max({std::fabs(a), std::fabs(b), scale});
}

namespace {

enum class Level { Additive, Multiplicative };

bool is_space(unsigned char c)
{
    // As the scanner sees it: control characters, blank and bytes from 0x80 separate
    // symbols.
    return c <= 0x20 || c >= 0x80;
}

// The length of the comment that starts at offset i of the text, up to `to`; 0 when
// none starts there.
size_t comment_at(size_t i, size_t to)
{
    const char* text = g_scan.text;
    if (i + 1 >= to || text[i] != '/' || (text[i + 1] != '/' && text[i + 1] != '*'))
        return 0;
    size_t end = i + 2;
    if (text[i + 1] == '/') {
        while (end < to && text[end] != '\n')
            ++end;
        return end - i;
    }
    while (end + 1 < to && !(text[end] == '*' && text[end + 1] == '/'))
        ++end;
    return std::min(end + 2, to) - i;
}

// The source text [from, to) with each run of white space and comments made one blank.
std::string source_text(size_t from, size_t to)
{
    to = std::min(to, g_scan.size);
    std::string text;
    for (size_t i = from; i < to; ++i) {
        const unsigned char c = (unsigned char)g_scan.text[i];
        const size_t comment = comment_at(i, to);
        if (comment == 0 && !is_space(c)) {
            text += char(c);
            continue;
        }
        if (text.empty() || text.back() != ' ')
            text += ' ';
        if (comment > 0)
            i += comment - 1;
    }
    return text;
}

// source_text without the blank that a comment before `to` leaves at its end.
std::string operand_text(size_t from, size_t to)
{
    std::string text = source_text(from, to);
    if (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// The end of operand i: where the next operator, or the symbol after the chain (which
// starts at `end`), begins, less the white space before it.
size_t operand_end(const Chain& chain, size_t i, size_t end)
{
    size_t to = std::min(i + 1 < chain.size() ? chain.opStart(i + 1) : end, g_scan.size);
    while (to > chain.start(i) && is_space((unsigned char)g_scan.text[to - 1]))
        --to;
    return to;
}

GroupingWarning describe(const Chain& chain, size_t end)
{
    const size_t n = chain.size();
    std::vector<std::string> operands, operators;
    for (size_t i = 0; i < n; ++i) {
        const size_t stop = operand_end(chain, i, end);
        operands.push_back(operand_text(chain.start(i), stop));
        if (i + 1 < n)
            operators.push_back(source_text(stop, chain.start(i + 1)));
    }
    GroupingWarning w;
    w.written = operand_text(chain.start(0), operand_end(chain, n - 1, end));
    // a-(b-(c-d)) and ((a-b)-c)-d, built from left to right so that a long chain costs
    // no more than its length.
    for (size_t i = 0; i + 1 < n; ++i) {
        w.readAs += operands[i] + operators[i];
        if (i + 2 < n)
            w.readAs += '(';
    }
    w.readAs += operands[n - 1];
    w.readAs.append(n - 2, ')');
    w.leftGrouped.assign(n - 2, '(');
    w.leftGrouped += operands[0];
    for (size_t i = 1; i < n; ++i) {
        w.leftGrouped += operators[i - 1] + operands[i];
        if (i + 1 < n)
            w.leftGrouped += ')';
    }
    return w;
}

// Notes the chain (read up to the symbol that starts at `end`, its value `value` as the
// language groups it) when its grouping matters.
// Kept out of line: the parser's hot path reads chains of one or two operands.
[[gnu::cold, gnu::noinline]] void check_grouping(const Chain& chain, Level level, size_t end, double value, int32_t row,
                                                 int32_t col, MGD* mgd)
{
    const size_t n = chain.size();
    if (n < 3 || g_scan.quiet || stopped())
        return;
    // The operators and values side by side; on the stack for chains of the usual length.
    constexpr size_t kShort = 8;
    int shortOps[kShort];
    double shortValues[kShort];
    std::vector<int> longOps;
    std::vector<double> longValues;
    int* ops = shortOps;
    double* values = shortValues;
    if (n > kShort) {
        try {
            longOps.resize(n);
            longValues.resize(n);
        } catch (const std::bad_alloc&) {
            return;  // left unchecked, as a warning that does not fit is left out
        }
        ops = longOps.data();
        values = longValues.data();
    }
    double scale = 0;
    for (size_t i = 0; i < n; ++i) {
        ops[i] = chain.op(i);
        values[i] = chain.value(i);
        scale = std::max(scale, std::fabs(values[i]));
    }
    if (!regrouping_may_change(ops, n) ||
        same_value(value, left_grouped(values, ops, n, level == Level::Additive), scale))
        return;
    const uint64_t key = uint64_t(chain.start(0)) * 2 + (level == Level::Additive ? 0 : 1);
    if (mgd->warnedAt.count(key) || mgd->warnings.size() >= MAX_WARNINGS)
        return;
    try {
        GroupingWarning w = describe(chain, end);
        w.row = row;
        w.col = col;
        mgd->warnings.push_back(std::move(w));
        mgd->warnedAt.insert(key);
    } catch (const std::bad_alloc&) {
        // A warning that does not fit is left out; the translation goes on.
    }
}

}  // namespace

namespace {

// min(a, b) and max(a, b), entered with the name current and "(" next. A missing ","
// is code 20 (a second argument is read if one follows; without it the function gives
// its one argument); a missing ")" is code 8 and the symbol in its place is consumed,
// as after a parenthesised expression.
double min_max_call(MGD* mgd)
{
    const bool isMin = g_scan.id[1] == 'i';
    if (g_scan.parens >= MAX_NESTING) {
        next(mgd);
        t_error(SE_TOO_DEEP, mgd);
        skip_parenthesised(mgd);
        return 0;
    }
    ++g_scan.parens;
    next(mgd);
    next(mgd);
    const double a = expression(mgd);
    double b = a;
    if (sym() == sym_comma) {
        next(mgd);
        b = expression(mgd);
    } else {
        t_error(SE_UNEXPECTED_SYMBOL, mgd);
        if (sym() != sym_rparen)
            b = expression(mgd);
    }
    --g_scan.parens;
    if (sym() != sym_rparen)
        t_error(SE_EXPECTED_RPAREN, mgd);
    next(mgd);
    return min_or_max(isMin, a, b);
}

}  // namespace

double term(MGD* mgd)
{
    // term -> "+" term | "-" term | number | ident | "(" expression ")"
    // The signs are counted, not recursed into: negation is exact, so an even number of
    // "-" gives the value itself.
    bool negate = false;
    while (sym() == sym_plus || sym() == sym_minus) {
        if (sym() == sym_minus)
            negate = !negate;
        next(mgd);
    }
    double v = 0;
    switch (sym()) {
    case sym_number:
        v = g_scan.num;
        next(mgd);
        break;
    case sym_ident:
        if (is_min_or_max(g_scan.id) && lparen_follows()) {
            v = min_max_call(mgd);
            break;
        }
        if (value_of_id(&v) != 0) {
            t_error(SE_UNKNOWN_IDENT, mgd);
            v = 0;
        }
        next(mgd);
        break;
    case sym_lparen:
        if (g_scan.parens >= MAX_NESTING) {
            t_error(SE_TOO_DEEP, mgd);
            skip_parenthesised(mgd);
            v = 0;
            break;
        }
        ++g_scan.parens;
        next(mgd);
        v = expression(mgd);
        --g_scan.parens;
        if (sym() != sym_rparen)
            t_error(SE_EXPECTED_RPAREN, mgd);
        next(mgd);
        break;
    default:
        t_error(SE_UNEXPECTED_SYMBOL, mgd);
        v = 0;
        break;
    }
    return negate ? -v : v;
}

double factor(MGD* mgd)
{
    // factor -> term [ ("*" | "/" | "%" | "div") factor ], grouped from the right:
    // 8/4/2 is 8/(4/2)
    const int32_t row = g_scan.symRow, col = g_scan.symCol;
    const size_t start = g_scan.symStart;
    Chain chain;
    chain.push(term(mgd), sym_nul, start, start);
    while (multiplicative(sym())) {
        const int op = sym();
        const size_t opStart = g_scan.symStart;
        next(mgd);
        const size_t operandStart = g_scan.symStart;
        chain.push(term(mgd), op, opStart, operandStart);
    }
    size_t i = chain.size() - 1;
    double right = chain.value(i);
    for (; i > 0; --i)
        right = multiply(chain.value(i - 1), chain.op(i), right, mgd);
    if (chain.size() >= 3)
        check_grouping(chain, Level::Multiplicative, g_scan.symStart, right, row, col, mgd);
    return right;
}

double expression(MGD* mgd)
{
    // expression -> factor [ ("+" | "-") expression ], grouped from the right:
    // 10-4-3 is 10-(4-3)
    const int32_t row = g_scan.symRow, col = g_scan.symCol;
    const size_t start = g_scan.symStart;
    Chain chain;
    chain.push(factor(mgd), sym_nul, start, start);
    while (sym() == sym_plus || sym() == sym_minus) {
        const int op = sym();
        const size_t opStart = g_scan.symStart;
        next(mgd);
        const size_t operandStart = g_scan.symStart;
        chain.push(factor(mgd), op, opStart, operandStart);
    }
    size_t i = chain.size() - 1;
    double right = chain.value(i);
    for (; i > 0; --i)
        right = add_or_subtract(chain.value(i - 1), chain.op(i), right);
    if (chain.size() >= 3)
        check_grouping(chain, Level::Additive, g_scan.symStart, right, row, col, mgd);
    return right;
}

int getdim(MGD* mgd)
{
    // dimension-list -> "[" expression { "," expression } "]"
    if (sym() != sym_lbracket)
        t_error(SE_EXPECTED_LBRACKET, mgd);
    int32_t sizes[MAX_DIMS];
    int n = 0;
    do {
        next(mgd);
        double v = expression(mgd);
        int32_t size;
        if (!to_int32(v, &size) || size <= 0) {
            t_error(SE_OUT_OF_RANGE, mgd);
            return g_scan.status;
        }
        if (n == MAX_DIMS) {
            t_error(SE_TOO_MANY_DIMS, mgd);
            return g_scan.status;
        }
        sizes[n++] = size;
    } while (sym() == sym_comma);
    if (sym() != sym_rbracket)
        t_error(SE_EXPECTED_RBRACKET, mgd);

    mgd->dims = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * n));
    if (!mgd->dims) {
        error(TR_OUT_OF_MEMORY, "");
        return TR_OUT_OF_MEMORY;
    }
    mgd->ndims = n;
    long long product = 1;
    for (int k = 0; k < n; ++k) {
        mgd->dims[k] = sizes[k];
        product *= sizes[k];
        if (product > state_limit()) {
            t_error(SE_TOO_MANY_STATES, mgd);
            product = state_limit() + 1;  // stays above the limit without overflowing
        }
    }
    mgd->states = g_scan.status == 0 ? int32_t(product) : 0;
    next(mgd);
    return g_scan.status;
}

namespace {

// define -> "#define" ident expression, entered with "#define" current.
void define_constant(MGD* mgd)
{
    next(mgd);
    if (sym() != sym_ident) {
        t_error(SE_EXPECTED_IDENT, mgd);
        return;
    }
    ITEM item{};
    std::memcpy(item.name, g_scan.id, sizeof item.name);
    next(mgd);
    const size_t begin = g_scan.symStart;
    item.value = expression(mgd);
    // An expression that took no symbol has an empty span where it should start.
    mgd->defines.push_back(DefineSite{item.name, item.value, begin, g_scan.prevEnd > begin ? g_scan.prevEnd : begin});
    if (add(item) != 0)
        t_error(SE_DUPLICATE_IDENT, mgd);
}

}  // namespace

int module(MGD* mgd)
{
    // model -> { define } "module" ident dimension-list ";" declarations block
    // The defines before the header may size its dimensions; an error in them ends the
    // translation after the header, as one in the header does.
    g_scan.lastReport = std::chrono::steady_clock::now();
    while (sym() == sym_define) {
        define_constant(mgd);
        test(start_header_sym, mgd);
    }
    if (sym() == sym_module)
        next(mgd);
    else
        t_error(SE_EXPECTED_MODULE, mgd);
    if (sym() != sym_ident)
        t_error(SE_EXPECTED_IDENT, mgd);
    std::memcpy(mgd->name, g_scan.id, sizeof mgd->name);
    next(mgd);
    if (getdim(mgd) != 0)
        return g_scan.status;
    if (sym() == sym_semicolon)
        next(mgd);
    else
        t_error(SE_EXPECTED_SEMICOLON, mgd);

    // The states get their slots as the statements meet them: nothing is sized by the box.
    mgd->table.setBox(mgd->states);
    return g_scan.status;
}

int deklaration(MGD* mgd)
{
    // declarations -> { "#define" ident expression }
    test(start_dekl_sym, mgd);
    while (sym() == sym_define) {
        define_constant(mgd);
        test(start_dekl_sym, mgd);
    }
    return g_scan.status;
}

namespace {

// Statements up to the end of input, or also up to "}" inside a loop body.
int statements(MGD* mgd, bool inBody)
{
    while (sym() != sym_eof && !(inBody && sym() == sym_rbrace)) {
        if (cancel_check())
            break;
        test(start_block_sym, mgd);
        if (sym() == sym_for)
            for_decl(mgd);
        else if (sym() == sym_lbracket)
            state_decl(mgd);
    }
    return g_scan.status;
}

}  // namespace

int block(MGD* mgd)
{
    // block -> { for-statement | state-statement } up to the end of input
    return statements(mgd, false);
}

int body(MGD* mgd)
{
    // body -> { for-statement | state-statement } up to "}" or the end of input
    return statements(mgd, true);
}

int for_decl(MGD* mgd)
{
    // for-statement -> "for" "(" ident ";" expression ";" expression ")" "{" body "}"
    // A loop nested too deep is reported at its "for" and makes no pass.
    const bool tooDeep = g_scan.loops >= MAX_NESTING;
    if (tooDeep)
        t_error(SE_TOO_DEEP, mgd);
    next(mgd);
    if (sym() == sym_lparen)
        next(mgd);
    else
        t_error(SE_EXPECTED_LPAREN, mgd);
    ITEM var{};
    if (sym() == sym_ident) {
        std::memcpy(var.name, g_scan.id, sizeof var.name);
        next(mgd);
    } else {
        t_error(SE_EXPECTED_IDENT, mgd);
        std::memcpy(var.name, g_scan.id, sizeof var.name);
    }
    bool bounds = true;
    if (sym() == sym_semicolon)
        next(mgd);
    else
        t_error(SE_EXPECTED_SEMICOLON, mgd);
    int32_t from = 0, to = 0;
    if (!to_int32(expression(mgd), &from)) {
        t_error(SE_OUT_OF_RANGE, mgd);
        bounds = false;
    }
    if (sym() == sym_semicolon)
        next(mgd);
    else
        t_error(SE_EXPECTED_SEMICOLON, mgd);
    if (!to_int32(expression(mgd), &to)) {
        t_error(SE_OUT_OF_RANGE, mgd);
        bounds = false;
    }
    if (sym() == sym_rparen)
        next(mgd);
    else
        t_error(SE_EXPECTED_RPAREN, mgd);
    if (sym() != sym_lbrace)
        t_error(SE_EXPECTED_LBRACE, mgd);

    const ScanMark start = mark();
    var.value = from;
    bool added = add(var) == 0;
    if (!added)
        t_error(SE_DUPLICATE_IDENT, mgd);
    // The variable's entry; inner loops add and remove entries only after it.
    const size_t slot = table.size() - 1;

    // A loop whose variable could not be made, or whose bounds are unusable, runs no
    // pass, like a loop whose upper bound is below its lower one.
    long long passes = (added && bounds && !tooDeep) ? (long long)to - from + 1 : 0;
    if (passes <= 0) {
        skip_body(mgd);
    } else {
        ++g_scan.loops;
        for (long long p = 0; p < passes && !cancel_check(); ++p) {
            restore(start);
            next(mgd);
            set_value(slot, double(from + p));
            run_compiled_body(mgd);
            body(mgd);
            if (sym() != sym_rbrace)
                t_error(SE_EXPECTED_RBRACE, mgd);
        }
        --g_scan.loops;
    }
    if (added)
        remove_last();
    next(mgd);
    return g_scan.status;
}

int getstate(MGD* mgd, int32_t* index)
{
    // state -> "[" expression { "," expression } "]"
    if (sym() != sym_lbracket) {
        t_error(SE_EXPECTED_LBRACKET, mgd);
        return 1;
    }
    long long idx = 0;
    long long stride = 1;
    int k = 0;
    int result = 0;
    do {
        next(mgd);
        double v = expression(mgd);
        ++k;
        if (k > mgd->ndims) {
            // More coordinates than dimensions: reported once, the rest is read.
            if (k == mgd->ndims + 1)
                t_error(SE_TOO_MANY_DIMS, mgd);
            result = 1;
            continue;
        }
        int32_t c;
        if (!to_int32(v, &c) || c < 0 || c >= mgd->dims[k - 1]) {
            t_error(SE_OUT_OF_RANGE, mgd);
            return 1;
        }
        idx += c * stride;
        stride *= mgd->dims[k - 1];
    } while (sym() == sym_comma);
    if (sym() == sym_rbracket) {
        next(mgd);
    } else {
        t_error(SE_EXPECTED_RBRACKET, mgd);
        result = 1;
    }
    *index = int32_t(idx);
    return result;
}

int state_decl(MGD* mgd)
{
    // state-statement -> state ( "->" expression state | "=" expression ) ";"
    if (run_compiled_statement(mgd))
        return g_scan.status;
    const long long raisedBefore = g_scan.raised;
    int32_t source = 0, target = 0, valuation = 0;
    double rate = 0;
    getstate(mgd, &source);
    int kind = sym();
    if (kind == sym_arrow) {
        next(mgd);
        rate = expression(mgd);
        // The mtx file's rates read back as 32-bit floats: a rate must be finite there too
        // (also when the chain keeps doubles: the file keeps its format).
        if (!(rate >= 0 && rate <= double(FLT_MAX)))
            t_error(SE_OUT_OF_RANGE, mgd);
        if (rate == 0)
            rate = 0;  // no negative zero in the files
        getstate(mgd, &target);
    } else if (kind == sym_eql) {
        next(mgd);
        if (!to_int32(expression(mgd), &valuation))
            t_error(SE_OUT_OF_RANGE, mgd);
    } else {
        t_error(SE_EXPECTED_ARROW_OR_EQL, mgd);
    }
    if (sym() == sym_semicolon)
        next(mgd);
    else
        t_error(SE_EXPECTED_SEMICOLON, mgd);

    if (g_scan.raised != raisedBefore || stopped())
        return g_scan.status;
    if (kind == sym_arrow)
        add_edge(mgd, source, target, rate);
    else if (kind == sym_eql)
        set_valuation(mgd, source, valuation);
    return g_scan.status;
}

}  // namespace translator
