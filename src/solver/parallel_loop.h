// Vector loops of long chains in the iterative solver are shared among the cores when
// the library is built with OpenMP; the triangular sweeps stay sequential. Short vectors
// are not worth a fork. A busy core would hold up every join, so only the cores that the
// other running processes leave idle are used (counted once per solve). Kept apart so
// that the OpenMP details stay out of the Krylov loop.
#pragma once

#include <algorithm>

#include "platform/RunningProcesses.h"

// PARALLEL_LOOP(clauses) before a loop over the n entries of the vectors runs it on
// `threads` threads when the vectors are long; `threads` (from idleCores()) and `n` must
// be in scope. The arguments are further OpenMP clauses, such as a reduction.
#ifdef _OPENMP
#include <omp.h>
#define CHAINWELL_PRAGMA(text) _Pragma(#text)
#define PARALLEL_LOOP(...)                                                                                             \
    CHAINWELL_PRAGMA(omp parallel for schedule(static) num_threads(threads) if (threads > 1 && n >= 200000) __VA_ARGS__)
// CHAINWELL_PARALLEL_REGION(threads) { CHAINWELL_FOR_EACH_BLOCK() for (...) ... }: the
// loops of the region share its threads, each waiting for the one before.
#define CHAINWELL_PARALLEL_REGION(threads) CHAINWELL_PRAGMA(omp parallel num_threads(threads) if (threads > 1))
#define CHAINWELL_FOR_EACH_BLOCK() CHAINWELL_PRAGMA(omp for schedule(static))
#else
#define PARALLEL_LOOP(...)
#define CHAINWELL_PARALLEL_REGION(threads)
#define CHAINWELL_FOR_EACH_BLOCK()
#endif

namespace iterative {

// Threads for the vector loops: the processors minus the other processes running now.
inline int idleCores()
{
#ifdef _OPENMP
    return std::max(1, std::min(omp_get_max_threads(), omp_get_num_procs() - (running_processes() - 1)));
#else
    return 1;
#endif
}

}  // namespace iterative
