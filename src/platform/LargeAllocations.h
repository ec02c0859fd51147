// How the process's allocator hands out large blocks: a policy of the whole process, set
// by each program's main before it starts any work.
#pragma once

// Blocks of 1 MiB and more come from mappings of their own, so that they go back to the
// system as soon as they are freed. The C library's default raises that threshold each
// time such a block is freed (up to 32 MiB); from then on freed arrays stay in the heap,
// and a solve that frees one phase's arrays before the next allocates its own holds both
// in its resident memory (8 % of the peak of the tandem chains of 10^6 states). Does
// nothing where the allocator has no such setting.
void map_large_allocations();
