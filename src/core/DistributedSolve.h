// The steady-state solve of a model by every rank of an MPI job (PETSc and MPI), for the
// front ends that offer it. Only programs linked with the distributed engine
// (chainwell_distributed, which defines solveModelDistributed) may call it; the others
// include this header for its figures alone, or not at all.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace chainwell {

struct SolveRequest;
struct SolveOutcome;

// What a distributed solve tells beyond a sequential solve's figures.
struct DistributedPhases {
    int ranks = 1;
    // The time of each phase on rank 0: reading its share of the mtx file, assembling the
    // system, the factorisation and solve, the check, writing the pbt file.
    double readMs = 0;
    double assembleMs = 0;
    double solveMs = 0;
    double checkMs = 0;
    double writeMs = 0;
    int iterations = 0;       // of a Krylov method (0 for a direct one)
    long long peakBytes = 0;  // the largest peak resident size of a rank
};

// What the front end does around a distributed solve, on rank 0 alone (the only rank
// that prints).
struct DistributedFrontEnd {
    // Once the job has started: fills the request of the solve, or returns the exit
    // status that ends every rank before anything is translated (0 to go on).
    std::function<int(SolveRequest&)> request;
    // Shows the outcome and returns the exit status: the outcome of the translation and
    // the search for closed classes when it ended the job (phases null), else the
    // outcome of the whole solve with its phases.
    std::function<int(const SolveOutcome&, const DistributedPhases*)> report;
};

// Collective: every rank of the job calls it with the same path and precision (of the pbt
// file's numbers, as SolveOptions::precision). Starts PETSc and MPI for the length of the
// call. Rank 0 translates the model, writes the generated files and finds the chain's
// closed classes as solveModel does (classifyModel); an outcome that is not ok there ends
// every rank with rank 0's exit status. Otherwise every rank solves its share of the chain
// and writes its lines of the pbt file; rank 0 returns the status that report gives for
// the outcome (the code, texts, figures and files of a sequential solve, the method
// PETSc's), the others the solver's code. std::nullopt when PETSc and MPI could not be
// started (nothing else is done).
std::optional<int> solveModelDistributed(const std::string& path, int precision, const DistributedFrontEnd& frontEnd);

}  // namespace chainwell
