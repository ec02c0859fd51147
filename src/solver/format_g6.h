// The text of a probability in the pbt file: exactly what printf's "%g" (precision 6)
// writes, several times faster than the C library's general conversion.
#pragma once

// Writes the text of v into out (at least 32 bytes) and returns the end of it; no
// terminating zero.
char* format_g6(char* out, double v);
