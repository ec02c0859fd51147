// The text of a failed solve or translation, the same in every front end: what follows
// "Error solving model." (the command-line tool's heading line, the window's dialog
// title).
#pragma once

#include <string>

#include "core/CoreApi.h"

namespace chainwell {

// Each collected text once (repeats of an exact text left out), then each place with a
// syntax error once as MODEL:LINE:COL: message (English rendering) and, when it was met
// more than once or inside loops, how often and for which counters ("(x10, i =
// 0..9)"), then "MODEL: and syntax errors at N more places" when there were more, then
// chainFailureText. Every line ends with "\n".
std::string solveFailureText(const std::string& modelPath, const SolveOutcome& outcome);

// What a failed solve adds about why the chain fails: the closed classes or the memory
// the direct method would need (code 18), or the first absorbing state (code 12), one
// line; empty when nothing is known.
std::string chainFailureText(const SolveOutcome& outcome);

}  // namespace chainwell
