// The words every front end shows for a syntax error of a model: the translator's own
// message (Czech, as in the err file) followed by its English rendering in brackets. The
// front ends put the place before it in their own ways (a list's columns, "line R, column
// C: ", "PATH:R:C: ").
#pragma once

#include <string>

#include "run/Diagnostics.h"

namespace chainwell {

// "MESSAGE (ENGLISH)" for a syntax error code of the translator, e.g.
// "Deleni nulou (division by zero)".
std::string syntaxErrorText(int code);

// syntaxErrorText of a repeated error, followed by its repeats and counters when there are
// any: "Ocekavan strednik (semicolon expected) (x10, i = 0..9)".
std::string syntaxErrorText(const RepeatedSyntaxError& error);

}  // namespace chainwell
