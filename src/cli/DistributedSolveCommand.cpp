// `chainwell-cli solve --engine petsc MODEL`: the translation on rank 0, the solve on
// every rank of the MPI job; rank 0 reports as `solve` does.
#include <cstdio>
#include <string>
#include <vector>

#include "Commands.h"

#if CHAINWELL_WITH_DISTRIBUTED

#include <iostream>
#include <optional>

#include "core/DistributedSolve.h"

namespace {

void printPhases(const chainwell::DistributedPhases& f)
{
    std::printf("Ranks: %d\n", f.ranks);
    std::printf("Read mtx: %.0f ms\n", f.readMs);
    std::printf("Assemble: %.0f ms\n", f.assembleMs);
    std::printf("Factor and solve: %.0f ms\n", f.solveMs);
    if (f.iterations > 0)
        std::printf("Iterations: %d\n", f.iterations);
    std::printf("Check: %.0f ms\n", f.checkMs);
    std::printf("Write pbt: %.0f ms\n", f.writeMs);
    std::printf("Peak memory of a rank: %lld MB\n", f.peakBytes >> 20);
}

}  // namespace

int runDistributedSolve(const std::string& modelPath, const std::vector<std::string>& defines, bool verbose,
                        int precision, char**)
{
    chainwell::DistributedFrontEnd frontEnd;
    frontEnd.request = [&](chainwell::SolveRequest& request) {
        return solveRequest(defines, verbose, precision, false, request) ? 0 : kUsageError;
    };
    frontEnd.report = [&](const chainwell::SolveOutcome& outcome, const chainwell::DistributedPhases* phases) {
        const int status = reportSolve(modelPath, outcome, verbose);
        if (phases) {
            if (verbose)
                printPhases(*phases);
            std::fflush(stdout);
        }
        return status;
    };
    const std::optional<int> status = chainwell::solveModelDistributed(modelPath, precision, frontEnd);
    if (!status) {
        std::cerr << "chainwell-cli: PETSc and MPI could not be started" << std::endl;
        return 1;
    }
    return *status;
}

bool distributedEngineBuiltIn()
{
    return true;
}

#elif CHAINWELL_DISTRIBUTED_COMPANION

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "platform/DataPaths.h"

namespace {

// The companion program with the distributed solve: beside this one (a build tree), or in
// the library-executables directory of the installation this one belongs to.
std::string companionPath()
{
    const std::string self = executable_path();
    if (self.empty())
        return {};
    const std::filesystem::path dir = std::filesystem::path(self).parent_path();
    std::error_code error;
    for (const std::filesystem::path& candidate :
         {dir / CHAINWELL_COMPANION_NAME, dir / CHAINWELL_COMPANION_FROM_BINDIR / CHAINWELL_COMPANION_NAME})
        if (std::filesystem::is_regular_file(candidate, error))
            return candidate.string();
    return {};
}

}  // namespace

// The distributed solve is linked into a companion program of its own: PETSc and MPI bring
// about a hundred libraries, which would cost every other command of this program some 24 MB
// of memory and tens of milliseconds to start. This process becomes that program with the
// same arguments; under mpirun each rank keeps its process and environment.
bool distributedEngineBuiltIn()
{
    return !companionPath().empty();
}

int runDistributedSolve(const std::string&, const std::vector<std::string>&, bool, int, char** argv)
{
    const std::string companion = companionPath();
    if (companion.empty())
        return usageError("--engine petsc: this chainwell-cli was built without PETSc and MPI");
    std::fflush(stdout);
    ::execv(companion.c_str(), argv);
    std::cerr << "chainwell-cli: cannot start " << companion << ": " << std::strerror(errno) << std::endl;
    return 1;
}

#else

bool distributedEngineBuiltIn()
{
    return false;
}

int runDistributedSolve(const std::string&, const std::vector<std::string>&, bool, int, char**)
{
    return usageError("--engine petsc: this chainwell-cli was built without PETSc and MPI");
}

#endif
