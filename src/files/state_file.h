// The map and val files: the header "module NAME[D1,D2,...];" with the size of each
// dimension, then one integer per state of the state space, in state order (the first
// coordinate varying fastest): the state's row in the chain (map, 0 for none) or its
// valuation (val).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/OutFile.h"

class Run;

// A state (its index) whose line holds a value other than 0.
struct StateValue {
    int32_t index;
    int32_t value;
};
using StateValues = std::vector<StateValue>;

// Writes one of them for a state space of `count` states: the line of each state in
// `values` (increasing indexes, each below count) holds its value, every other line 0;
// the runs of 0 lines between them go out in large blocks. `what` ("map", "val") names
// the file in the progress reports.
FileStatus write_state_file(const char* path, const std::string& name, const int32_t* dims, int ndims,
                            const StateValue* values, size_t n, int32_t count, const char* what, Run& run);

// The same from the value of every state: lines[s] for s below count.
FileStatus write_state_lines(const char* path, const std::string& name, const int32_t* dims, int ndims,
                             const int32_t* lines, int32_t count, const char* what, Run& run);
