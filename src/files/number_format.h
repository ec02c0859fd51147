// The texts of the numbers in the generated files: a probability of the pbt file,
// exactly what printf's "%g" (precision 6) writes, several times faster than the C
// library's general conversion, or "%.Ng" for a chosen precision; and a rate of the mtx
// file.
#pragma once

#include <string>

// Writes the text of v into out (at least 32 bytes) and returns the end of it; no
// terminating zero.
char* format_g6(char* out, double v);

// A probability of the pbt file: "%.Ng" with N = precision (1 to 17; more is 17), or
// "%g" for precision 0 (and 6) through format_g6. A value that is negative by no more than
// `negligible` (the solver's round-off tolerance), and a negative zero, are written as 0.
// At least 32 bytes at out; no terminating zero.
char* format_probability(char* out, double v, int precision, double negligible);

// The text a rate is written with in the mtx file: "%f" when that reads back (as a
// 32-bit float) to the rate's float, otherwise the shortest exponent form that does.
std::string rate_text(double rate);
