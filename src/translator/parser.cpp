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

#include "translator/expression_chain.h"
#include "translator/translator_internal.h"

namespace translator {

// Skips a loop body that makes no pass: symbols up to the "}" that matches the one
// just read (braces nest). Nothing in it is reported; a body that the end of input
// cuts off is code 13.
void Translation::skip_body(MGD* mgd)
{
    bool wasQuiet = scan.quiet;
    scan.quiet = true;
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
    scan.quiet = wasQuiet;
    if (sym() == sym_eof)
        t_error(SE_EXPECTED_RBRACE, mgd);
}

// Skips, without reporting anything, what follows a "(" that would nest too deep: symbols
// up to the ")" that matches it (parentheses nest) or the end of input.
void Translation::skip_parenthesised(MGD* mgd)
{
    const bool wasQuiet = scan.quiet;
    scan.quiet = true;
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
    scan.quiet = wasQuiet;
    if (sym() == sym_rparen)
        next(mgd);
}

// min(a, b) and max(a, b), entered with the name current and "(" next. A missing ","
// is code 20 (a second argument is read if one follows; without it the function gives
// its one argument); a missing ")" is code 8 and the symbol in its place is consumed,
// as after a parenthesised expression.
double Translation::min_max_call(MGD* mgd)
{
    const bool isMin = scan.id[1] == 'i';
    if (scan.parens >= MAX_NESTING) {
        next(mgd);
        t_error(SE_TOO_DEEP, mgd);
        skip_parenthesised(mgd);
        return 0;
    }
    ++scan.parens;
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
    --scan.parens;
    if (sym() != sym_rparen)
        t_error(SE_EXPECTED_RPAREN, mgd);
    next(mgd);
    return min_or_max(isMin, a, b);
}

double Translation::term(MGD* mgd)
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
        v = scan.num;
        next(mgd);
        break;
    case sym_ident:
        if (is_min_or_max(scan.id) && lparen_follows()) {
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
        if (scan.parens >= MAX_NESTING) {
            t_error(SE_TOO_DEEP, mgd);
            skip_parenthesised(mgd);
            v = 0;
            break;
        }
        ++scan.parens;
        next(mgd);
        v = expression(mgd);
        --scan.parens;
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

double Translation::factor(MGD* mgd)
{
    // factor -> term [ ("*" | "/" | "%" | "div") factor ], grouped from the right:
    // 8/4/2 is 8/(4/2)
    const int32_t row = scan.symRow, col = scan.symCol;
    const size_t start = scan.symStart;
    Chain chain;
    if (!chain.push(term(mgd), sym_nul, start, start))
        stop_translation(TR_OUT_OF_MEMORY);
    while (multiplicative(sym())) {
        const int op = sym();
        const size_t opStart = scan.symStart;
        next(mgd);
        const size_t operandStart = scan.symStart;
        if (!chain.push(term(mgd), op, opStart, operandStart))
            stop_translation(TR_OUT_OF_MEMORY);
    }
    size_t i = chain.size() - 1;
    double right = chain.value(i);
    for (; i > 0; --i) {
        // A zero divisor is code 15 and gives the left value.
        if (zero_divisor_for(chain.op(i), right)) {
            t_error(SE_DIVISION_BY_ZERO, mgd);
            right = chain.value(i - 1);
        } else {
            right = multiply(chain.value(i - 1), chain.op(i), right);
        }
    }
    if (chain.size() >= 3)
        check_grouping(chain, false, scan.symStart, right, row, col, mgd);
    return right;
}

double Translation::expression(MGD* mgd)
{
    // expression -> factor [ ("+" | "-") expression ], grouped from the right:
    // 10-4-3 is 10-(4-3)
    const int32_t row = scan.symRow, col = scan.symCol;
    const size_t start = scan.symStart;
    Chain chain;
    if (!chain.push(factor(mgd), sym_nul, start, start))
        stop_translation(TR_OUT_OF_MEMORY);
    while (sym() == sym_plus || sym() == sym_minus) {
        const int op = sym();
        const size_t opStart = scan.symStart;
        next(mgd);
        const size_t operandStart = scan.symStart;
        if (!chain.push(factor(mgd), op, opStart, operandStart))
            stop_translation(TR_OUT_OF_MEMORY);
    }
    size_t i = chain.size() - 1;
    double right = chain.value(i);
    for (; i > 0; --i)
        right = add_or_subtract(chain.value(i - 1), chain.op(i), right);
    if (chain.size() >= 3)
        check_grouping(chain, true, scan.symStart, right, row, col, mgd);
    return right;
}

int Translation::getdim(MGD* mgd)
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
            return scan.status;
        }
        if (n == MAX_DIMS) {
            t_error(SE_TOO_MANY_DIMS, mgd);
            return scan.status;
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
    mgd->states = scan.status == 0 ? int32_t(product) : 0;
    next(mgd);
    return scan.status;
}

// define -> "#define" ident expression, entered with "#define" current.
void Translation::define_constant(MGD* mgd)
{
    next(mgd);
    if (sym() != sym_ident) {
        t_error(SE_EXPECTED_IDENT, mgd);
        return;
    }
    ITEM item{};
    std::memcpy(item.name, scan.id, sizeof item.name);
    next(mgd);
    const size_t begin = scan.symStart;
    item.value = expression(mgd);
    // An expression that took no symbol has an empty span where it should start.
    mgd->defines.push_back(DefineSite{item.name, item.value, begin, scan.prevEnd > begin ? scan.prevEnd : begin});
    if (add(item) != 0)
        t_error(SE_DUPLICATE_IDENT, mgd);
}

int Translation::module(MGD* mgd)
{
    // model -> { define } "module" ident dimension-list ";" declarations block
    // The defines before the header may size its dimensions; an error in them ends the
    // translation after the header, as one in the header does.
    scan.lastReport = std::chrono::steady_clock::now();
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
    std::memcpy(mgd->name, scan.id, sizeof mgd->name);
    next(mgd);
    if (getdim(mgd) != 0)
        return scan.status;
    if (sym() == sym_semicolon)
        next(mgd);
    else
        t_error(SE_EXPECTED_SEMICOLON, mgd);

    // The states get their slots as the statements meet them: nothing is sized by the box.
    mgd->table.setBox(mgd->states);
    return scan.status;
}

int Translation::deklaration(MGD* mgd)
{
    // declarations -> { "#define" ident expression }
    test(start_dekl_sym, mgd);
    while (sym() == sym_define) {
        define_constant(mgd);
        test(start_dekl_sym, mgd);
    }
    return scan.status;
}

// Statements up to the end of input, or also up to "}" inside a loop body.
int Translation::statements(MGD* mgd, bool inBody)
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
    return scan.status;
}

int Translation::block(MGD* mgd)
{
    // block -> { for-statement | state-statement } up to the end of input
    return statements(mgd, false);
}

int Translation::body(MGD* mgd)
{
    // body -> { for-statement | state-statement } up to "}" or the end of input
    return statements(mgd, true);
}

int Translation::for_decl(MGD* mgd)
{
    // for-statement -> "for" "(" ident ";" expression ";" expression ")" "{" body "}"
    // A loop nested too deep is reported at its "for" and makes no pass.
    const bool tooDeep = scan.loops >= MAX_NESTING;
    if (tooDeep)
        t_error(SE_TOO_DEEP, mgd);
    next(mgd);
    if (sym() == sym_lparen)
        next(mgd);
    else
        t_error(SE_EXPECTED_LPAREN, mgd);
    ITEM var{};
    if (sym() == sym_ident) {
        std::memcpy(var.name, scan.id, sizeof var.name);
        next(mgd);
    } else {
        t_error(SE_EXPECTED_IDENT, mgd);
        std::memcpy(var.name, scan.id, sizeof var.name);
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
        ++scan.loops;
        for (long long p = 0; p < passes && !cancel_check(); ++p) {
            restore(start);
            next(mgd);
            set_value(slot, double(from + p));
            run_compiled_body(mgd);
            body(mgd);
            if (sym() != sym_rbrace)
                t_error(SE_EXPECTED_RBRACE, mgd);
        }
        --scan.loops;
    }
    if (added)
        remove_last();
    next(mgd);
    return scan.status;
}

int Translation::getstate(MGD* mgd, int32_t* index)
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

int Translation::state_decl(MGD* mgd)
{
    // state-statement -> state ( "->" expression state | "=" expression ) ";"
    if (run_compiled_statement(mgd))
        return scan.status;
    const long long raisedBefore = scan.raised;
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

    if (scan.raised != raisedBefore || stopped())
        return scan.status;
    if (kind == sym_arrow)
        add_edge(mgd, source, target, rate);
    else if (kind == sym_eql)
        set_valuation(mgd, source, valuation);
    return scan.status;
}

}  // namespace translator
