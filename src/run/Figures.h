// What one translation and solve measured and chose: the sizes of the chain, the time of
// each phase and of each generated file, the methods tried and the accuracy reached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// How many closed classes the figures list by their first row.
constexpr size_t kListedClasses = 10;

// How long writing one generated file took, and whether it went out on a thread of its
// own while other work went on (the map and val files are written beside the solve).
struct FileTime {
    std::string file;  // "map", "mtx", "val", "err", "pbt"
    double ms = 0;
    bool background = false;
};

// One method the solver tried: its name, its time, its result code (0 when it gave the
// answer, else the code it would have ended with), the backward error of its answer (-1
// when it gave none to check) and the iterations it took (0 for an elimination).
struct SolveAttempt {
    std::string method;
    double ms = 0;
    int code = 0;
    double backwardError = -1;
    long long iterations = 0;
};

// Figures of one translation and solve.
struct SolveStats {
    long long states = 0;                  // N, product of the dimension sizes
    long long rows = 0;                    // R, states with at least one outgoing transition
    long long transitions = 0;             // edges recorded by the translator
    double translateMs = 0;                // parsing and enumeration
    double writeMs = 0;                    // writing map, mtx, val and err
    double solveMs = 0;                    // building the chain, solving, writing pbt
    std::string method;                    // solver method chosen ("dense LU", ...)
    double residual = -1;                  // relative residual of the solution, -1 when not computed
    double backwardError = -1;             // componentwise backward error, -1 when not computed
    std::vector<std::string> written;      // generated files written completely, in order
    std::vector<FileTime> fileTimes;       // each generated file the translator wrote, in order
    long long closedClasses = -1;          // closed classes of the chain, -1 when not looked for
    std::vector<int32_t> closedClassRows;  // the lowest row of each, ascending (the first kListedClasses)
    // Code 12: the state (its index in the state space) that the first transition into a
    // state without transitions leads to, as the translation handed the chain over; -1
    // when not known.
    long long absorbingState = -1;
    // Every method tried, in order, and the Krylov iterations of all of them.
    std::vector<SolveAttempt> attempts;
    long long iterations = 0;
    // Code 18 of an irreducible chain whose direct method does not fit in memory: the
    // bytes its factorisation needs and the bytes available; -1 otherwise.
    double directNeedBytes = -1;
    double directAvailableBytes = -1;
};
