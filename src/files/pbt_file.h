// The pbt file: the header "module NAME[R];" and the steady-state probability of every
// row of the chain, one per line.
#pragma once

#include <cstdint>
#include <string>

#include "files/OutFile.h"

class Run;

// Writes x[0..rows) with format_probability at the given precision (values within
// `negligible` below zero written as 0). A cancel leaves no pbt file.
FileStatus write_pbt_file(const char* path, const std::string& name, const double* x, int32_t rows, int precision,
                          double negligible, Run& run);
