// How much memory the process can still obtain, for the solver's choice of method and
// for the query engine's watch on the rows it gathers.
#pragma once

#include <cstdint>

// Bytes the process can still obtain: what the machine can still hand out (MemAvailable),
// or less when the process's limit on its address space or its data leaves less room.
// A very large number when none of it can be told.
uint64_t available_memory_bytes();
