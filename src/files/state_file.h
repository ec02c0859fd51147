// The map and val files: the header "module NAME[D1,D2,...];" with the size of each
// dimension, then one integer per state of the state space, in state order (the first
// coordinate varying fastest): the state's row in the chain (map, 0 for none) or its
// valuation (val).
#pragma once

#include <cstdint>
#include <string>

#include "files/OutFile.h"

class Run;

// Writes one of them; `what` ("map", "val") names it in the progress reports.
FileStatus write_state_file(const char* path, const std::string& name, const int32_t* dims, int ndims,
                            const int32_t* values, int32_t count, const char* what, Run& run);
