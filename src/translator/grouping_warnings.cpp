// The warnings about chains whose value depends on their grouping: when one is noted and
// how its text is told, from the source between its operands' places.
#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "translator/expression_chain.h"
#include "translator/translator_internal.h"

namespace translator {

namespace {

// source_text without the blank that a comment before `to` leaves at its end.
std::string operand_text(const Translation& tr, size_t from, size_t to)
{
    std::string text = tr.source_text(from, to);
    if (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// The end of operand i: where the next operator, or the symbol after the chain (which
// starts at `end`), begins, less the white space before it.
size_t operand_end(const Translation& tr, const Chain& chain, size_t i, size_t end)
{
    size_t to = std::min(i + 1 < chain.size() ? chain.opStart(i + 1) : end, tr.scan.size);
    while (to > chain.start(i) && tr.blank_at(to - 1))
        --to;
    return to;
}

GroupingWarning describe(const Translation& tr, const Chain& chain, size_t end)
{
    const size_t n = chain.size();
    std::vector<std::string> operands, operators;
    for (size_t i = 0; i < n; ++i) {
        const size_t stop = operand_end(tr, chain, i, end);
        operands.push_back(operand_text(tr, chain.start(i), stop));
        if (i + 1 < n)
            operators.push_back(tr.source_text(stop, chain.start(i + 1)));
    }
    GroupingWarning w;
    w.written = operand_text(tr, chain.start(0), operand_end(tr, chain, n - 1, end));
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

}  // namespace

// Kept out of line: the parser's hot path reads chains of one or two operands.
[[gnu::cold, gnu::noinline]] void Translation::check_grouping(const Chain& chain, bool additive, size_t end,
                                                              double value, int32_t row, int32_t col, MGD* mgd)
{
    const size_t n = chain.size();
    if (n < 3 || scan.quiet || stopped())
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
    if (!regrouping_may_change(ops, n) || same_value(value, left_grouped(values, ops, n, additive), scale))
        return;
    const uint64_t key = uint64_t(chain.start(0)) * 2 + (additive ? 0 : 1);
    if (mgd->warnedAt.count(key) || mgd->warnings.size() >= MAX_WARNINGS)
        return;
    try {
        GroupingWarning w = describe(*this, chain, end);
        w.row = row;
        w.col = col;
        mgd->warnings.push_back(std::move(w));
        mgd->warnedAt.insert(key);
    } catch (const std::bad_alloc&) {
        // A warning that does not fit is left out; the translation goes on.
    }
}

}  // namespace translator
