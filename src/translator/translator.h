// Public surface of the model translator: the texts of its syntax errors and the reading
// and replacing of a model's #define constants. The stages of a translation are in
// translator/record.h; the driver's entry points ts_mg and t_mg run them (core/Pipeline.h).
// Result codes: 0 success; 1 syntax errors; 2 a file cannot be opened, or a generated
// file would replace the model source (same name, or the same file through a link:
// nothing is written then); 3 a file cannot be closed; 4 out of memory.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "run/Options.h"

// The text of a syntax error code as the err file gives it (Czech, without diacritics),
// and its English rendering; "" for a code that is none.
const char* syntax_message(int code);
const char* syntax_message_english(int code);
// The path without the extension of its file name: "/a/b.c/x.mdl" -> "/a/b.c/x".
void name_without_ext(std::string& dest, const std::string& src);

// A #define of a model source: its name, the value of its expression, and where the
// expression's text is, as [begin, end) byte offsets.
struct DefineSite {
    std::string name;
    double value;
    std::size_t begin;
    std::size_t end;
};
// The #define constants of a model source, in the order written, as a translation reads
// them (nothing is reported, and no state space is built).
std::vector<DefineSite> find_defines(const std::string& source);
// Whether text is a number as the model language writes one, with an optional sign:
// digits, a decimal point, an exponent ("-0.5", "2e3", ".25").
bool is_model_number(const std::string& text);
// Replaces in source the expression of the first #define of each name by its text. False
// when a name has no #define (it is put in `problem`, and source stays as it was).
bool apply_defines(std::string& source, const DefineValues& values, std::string& problem);
