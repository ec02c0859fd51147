// solveModelDistributed: the model translated and its classes found on rank 0, the chain
// solved by every rank, the outcome told as a sequential solve's.
#include <ctime>
#include <string>

#include "core/CoreApi.h"
#include "core/DistributedSolve.h"
#include "distributed/distributed_solver.h"
#include "distributed/mpi_job.h"
#include "files/paths.h"
#include "run/Run.h"
#include "solver/chain.h"

namespace chainwell {

namespace {

// Completes the outcome of the class search with the engine's code, texts, figures and
// files.
void completeOutcome(SolveOutcome& outcome, int rc, const Run& run, const distributed::DistributedFigures& figures)
{
    outcome.code = rc;
    outcome.errors = run.errors().texts();
    outcome.finished = std::time(nullptr);
    SolveStats& stats = outcome.figures;
    const DistributedPhases& phases = figures.phases;
    // The class search's time is the solve's, as in the sequential figures.
    stats.solveMs += phases.readMs + phases.assembleMs + phases.solveMs + phases.checkMs + phases.writeMs;
    if (!figures.method.empty())
        stats.method =
            figures.method + " (PETSc, " + std::to_string(phases.ranks) + (phases.ranks == 1 ? " rank)" : " ranks)");
    stats.residual = figures.residual;
    stats.backwardError = figures.backwardError;
    for (const std::string& file : run.figures.written)
        stats.written.push_back(file);
}

}  // namespace

std::optional<int> solveModelDistributed(const std::string& path, int precision, const DistributedFrontEnd& frontEnd)
{
    distributed::MpiJob job;
    if (!job.ok())
        return std::nullopt;
    // Rank 0 translates, writes the generated files and finds the closed classes as the
    // sequential solve does (an absorbing state or several closed classes end the job
    // there, reported as that solve reports them); the others wait for its word.
    SolveRequest request;
    SolveOutcome outcome;
    ChainClasses classes;
    int status = 0;
    bool translated = false;
    if (job.root()) {
        status = frontEnd.request(request);
        if (status == 0) {
            outcome = classifyModel(path, request, classes);
            translated = outcome.ok();
            if (!translated)
                status = frontEnd.report(outcome, nullptr);
        }
    }
    if (!distributed::from_root(translated ? 1 : 0))
        return distributed::from_root(status);

    Run run(job.root() ? request.progress : ProgressCallback(), nullptr, false);
    distributed::DistributedFigures figures;
    const std::string stem = path_stem(path);
    const int rc = distributed::solve_mtx_distributed(stem + ".mtx", stem + ".pbt", precision, classes, run, figures);
    if (!job.root())
        return rc;
    completeOutcome(outcome, rc, run, figures);
    return frontEnd.report(outcome, &figures.phases);
}

}  // namespace chainwell
