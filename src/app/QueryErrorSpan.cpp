/*
 * Turns the byte range that chainwell::queryErrorBytes finds for a failed run into the editor's
 * QueryErrorSpan.
 */
#include "QueryErrorSpan.h"

#include "core/DiagnosticText.h"

QueryErrorSpan queryErrorSpan(const chainwell::QueryOutcome& outcome, const std::string& text)
{
    const chainwell::QueryErrorBytes bytes = chainwell::queryErrorBytes(outcome, text);
    QueryErrorSpan span;
    span.first = bytes.first;
    span.last = bytes.last;
    return span;
}
