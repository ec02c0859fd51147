// One rank's share of an mtx file: the rows whose lines start in its contiguous byte
// range of the file's rows. Every rank reads the header line and then seeks to its own
// range; a range that starts inside a line begins at the next line, and the last line
// that starts inside it is read to its end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/mtx_file.h"

namespace chainwell::distributed {

// The transitions out of the rows of a share, by row: each row's targets (rows from 0,
// transitions to the row itself left out once the rows are numbered) and rates as read
// (32-bit floats, widened), and its total out-rate summed as the sequential chain sums it.
struct MtxShare {
    std::string name;
    int64_t rows = 0;      // R of the header
    int64_t firstRow = 0;  // the share's first row (from 0), known once every rank has counted its own
    std::vector<int64_t> rowStart{0};
    std::vector<int32_t> target;
    std::vector<double> rate;
    std::vector<double> total;

    int64_t count() const { return static_cast<int64_t>(rowStart.size()) - 1; }
};

// Reads share `part` of `parts` of the mtx file at path. The header must be on the first
// line and each row on a line of its own, as the translator writes them; a row split
// over lines is Malformed. Ok, or the first fault within the share in file order (the
// header's faults are every share's). firstRow is left at 0: the caller numbers the
// shares.
MtxStatus read_mtx_share(const char* path, int part, int parts, MtxShare& share);

// Numbers the share's rows from firstRow on: drops the transitions of a row to itself
// and sums each row's total out-rate, as the sequential chain does.
void number_share(MtxShare& share, int64_t firstRow);

}  // namespace chainwell::distributed
