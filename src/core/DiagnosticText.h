// The words every front end shows for a failure: a syntax error of a model (the
// translator's own message, Czech as in the err file, followed by its English rendering
// in brackets; the front ends put the place before it in their own ways: a list's
// columns, "line R, column C: ", "PATH:R:C: "), and the line for people under a failed
// query's report (its place in the query text and its message without the parts meant
// for developers).
#pragma once

#include <string>

#include "core/CoreApi.h"
#include "run/Diagnostics.h"

namespace chainwell {

// The message of a syntax error code of the translator as the err file gives it (Czech,
// without diacritics), and its English rendering; "" for a code that is none.
std::string syntaxMessage(int code);
std::string syntaxMessageEnglish(int code);

// "MESSAGE (ENGLISH)" for a syntax error code of the translator, e.g.
// "Deleni nulou (division by zero)".
std::string syntaxErrorText(int code);

// syntaxErrorText of a repeated error, followed by its repeats and counters when there are
// any: "Ocekavan strednik (semicolon expected) (x10, i = 0..9)".
std::string syntaxErrorText(const RepeatedSyntaxError& error);

// The message of a query exception's text (QueryOutcome::errorText) for people:
// - the "\n (Source file: FILE line: N)" tail, which names the interpreter's own code, is
//   left out;
// - a token's description ("\"x\"_identifier, pos 12") keeps only the quoted token
//   ("\"x\""): the kind's label and the byte offset go; so does any other byte offset
//   (", pos N");
// - each run of blanks and line breaks becomes one blank, none at either end.
// E.g. "Unexpected token \"from\"_keyword, pos 9\n (Source file: ecta/ECTAParser line:
// 114)" gives "Unexpected token \"from\"".
std::string plainQueryMessage(const std::string& errorText);

// The bytes of the query `text` (first and last, both included) of the token a failure
// names, as the outcome carries them (errorFirst, errorLast); both -1 when it names none
// inside the text, and for a run that did not fail.
struct QueryErrorBytes {
    long first = -1;
    long last = -1;
};
QueryErrorBytes queryErrorBytes(const QueryOutcome& outcome, const std::string& text);

// The line (from 1) and column (from 1, in UTF-8 characters) of the token a failure names
// (queryErrorBytes); both 0 when it names none.
struct QueryErrorPosition {
    int line = 0;
    int column = 0;
};
QueryErrorPosition queryErrorPosition(const QueryOutcome& outcome, const std::string& text);

// The line a front end adds under "Error running query..." and the exception's text when
// the query `text` failed as `outcome` tells:
// - "line L, column C: MESSAGE" when the failure names a token inside the text
//   (queryErrorBytes): L counts lines from 1, C counts the
//   characters (UTF-8) of that line from 1 up to the token's first byte, and MESSAGE is plainQueryMessage of the error
//   text;
// - MESSAGE alone when it names no place and MESSAGE says less than the error text;
// - "" when there is nothing to add: the run succeeded or was cancelled, the failure was
//   not an exception (refused before it ran, or QueryErrorKind::Unknown), or it names no
//   place and MESSAGE only leaves out
//   the source tail and blanks of the text (which the front ends show above it).
std::string queryErrorLine(const QueryOutcome& outcome, const std::string& text);

}  // namespace chainwell
