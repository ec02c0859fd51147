// The err file: the model source as a numbered listing (pieces of at most 79 characters,
// a piece ending after a line end, each after its number as "%2d: "), an empty line, and
// then "No errors" or one line "ROW,COL: MESSAGE" per syntax error.
#pragma once

#include <string>
#include <vector>

#include "files/OutFile.h"

class Run;

struct ErrLine {
    int row;
    int col;
    const char* message;
};

FileStatus write_err_file(const char* path, const std::string& source, const std::vector<ErrLine>& errors, Run& run);
