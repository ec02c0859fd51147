// Vector loops of long chains in the iterative solver are shared among the cores when
// the library is built with OpenMP; the triangular sweeps stay sequential. Short vectors
// are not worth a fork. A busy core would hold up every join, so only the cores that the
// other running processes leave idle are used (counted once per solve). Kept apart so
// that the OpenMP details stay out of the Krylov loop.
#pragma once

#include <algorithm>

#include "platform/RunningProcesses.h"

// Vectors from this length on are long.
constexpr long long kLongVector = 200000;

// PARALLEL_LOOP(clauses) before a loop over the n entries of the vectors runs it on
// `threads` threads when the vectors are long; `threads` (from idleCores()) and `n` must
// be in scope. The arguments are further OpenMP clauses. A sum is not one of them (a
// reduction clause adds up as many parts as there are threads): see in_halves.
#ifdef _OPENMP
#include <omp.h>
#define CHAINWELL_PRAGMA(text) _Pragma(#text)
#define PARALLEL_LOOP(...)                                                                                             \
    CHAINWELL_PRAGMA(omp parallel for schedule(static) num_threads(threads) if (threads > 1 && n >= kLongVector) __VA_ARGS__)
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

// Runs part(from, to, k) over [0, n): in two halves k = 0 and 1 (on two threads when
// `threads` allows) when the vectors are long, as one part k = 0 otherwise. Sums taken
// part by part and added up in the order of the parts are the same for any number of
// threads, and so is the answer of the iteration whether the machine is busy or idle.
// The halves are the ones that two threads of a static schedule take.
template <typename Part>
void in_halves(long long n, int threads, Part&& part)
{
    const int parts = n >= kLongVector ? 2 : 1;
    const long long split = (n + 1) / 2;
#ifdef _OPENMP
#pragma omp parallel for schedule(static) num_threads(threads) if (threads > 1 && parts > 1)
#else
    (void)threads;
#endif
    for (int k = 0; k < parts; ++k)
        part(k == 0 ? 0 : split, k + 1 == parts ? n : split, k);
}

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
