#include "QueryErrorSpan.h"

#include <algorithm>

QueryErrorSpan queryErrorSpan(const chainwell::QueryOutcome& outcome, const std::string& text)
{
    QueryErrorSpan span;
    const long size = static_cast<long>(text.size());
    if (outcome.errorFirst < 0 || outcome.errorFirst >= size || outcome.errorLast < outcome.errorFirst)
        return span;
    span.first = outcome.errorFirst;
    span.last = std::min<long>(outcome.errorLast, size - 1);
    return span;
}
