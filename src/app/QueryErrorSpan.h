// Where in the query text a failed run went wrong, for the editor to select.
#pragma once

#include <string>

#include "core/CoreApi.h"

// The byte range (first and last byte, both included) of the token that a failed run's
// error names, in `text` (the query text of the run), as the outcome carries it or its
// text describes it (chainwell::queryErrorBytes); {-1, -1} when it names none or a place
// outside the text.
struct QueryErrorSpan {
    long first = -1;
    long last = -1;

    bool empty() const { return first < 0; }
};

QueryErrorSpan queryErrorSpan(const chainwell::QueryOutcome& outcome, const std::string& text);
