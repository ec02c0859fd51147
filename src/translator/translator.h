// Public entry points of the model translator: translate a model source into the
// generated files (map, mtx, val, err) and, with ts_mg, solve it (pbt).
// Result codes: 0 success; 1 syntax errors; 2 a file cannot be opened, or a generated
// file would replace the model source (same name, or the same file through a link:
// nothing is written then); 3 a file cannot be closed; 4 out of memory; 11 and up the
// solver's codes. Texts go to g_errorStorage.
#pragma once

#include <string>

#include "solver/solver.h"

// Translate and, if that succeeded, solve the chain (handed to the solver in memory; the
// mtx file is written all the same). A cancelled call returns TR_CANCELLED (-1).
int ts_mg(const char* path);
int ts_mg(const char* path, const SolveOptions& options);
// Translate and write the generated files.
int t_mg(const char* path);
// The text of a syntax error code as the err file gives it (Czech, without diacritics),
// and its English rendering; "" for a code that is none.
const char* syntax_message(int code);
const char* syntax_message_english(int code);
// The path without the extension of its file name: "/a/b.c/x.mdl" -> "/a/b.c/x".
void name_without_ext(std::string& dest, const std::string& src);
