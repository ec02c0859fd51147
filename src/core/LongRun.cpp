// The long run from a start state: the translation with rows for absorbing states and the
// chain handed over as the solver receives it, the solver's absorption and the pbt file.
#include "core/LongRun.h"

#include <exception>

#include "core/DiagnosticText.h"
#include "core/Transient.h"
#include "files/paths.h"
#include "files/pbt_file.h"
#include "run/Run.h"
#include "solver/absorption.h"
#include "solver/accuracy.h"
#include "solver/codes.h"

namespace chainwell {

namespace {

void longRun(const std::string& modelPath, const std::vector<int>& from, const SolveRequest& request, MATRIX& chain,
             LongRunOutcome& outcome)
{
    SolveRequest translate = request;
    translate.absorbingRows = true;
    outcome.translation = translateModel(modelPath, translate, chain);
    if (outcome.translation.cancelled())
        outcome.cancelled = true;
    if (!outcome.translation.ok())
        return;

    const std::string stem = path_stem(modelPath);
    int32_t row = 0;
    bool unreadable = false;
    const std::string problem = chainRowOf(stem + ".map", from, row, unreadable);
    (unreadable ? outcome.error : outcome.usageError) = problem;
    if (!problem.empty())
        return;

    Run run(request.progress, request.cancel, request.echoSolverErrors);
    Absorption result;
    int rc = absorption(chain, row - 1, result, run);
    if (rc == 0) {
        run.phase("writing");
        const std::string pbt = stem + ".pbt";
        const FileStatus written = write_pbt_file(pbt.c_str(), chain.name, result.longRun.data(), chain.order,
                                                  request.options.pbtDigits(), kMaxNegative, run);
        rc = written == FileStatus::Cancelled ? SOLVER_CANCELLED
             : written == FileStatus::Ok      ? 0
                                              : solver_error(SOLVER_CANNOT_OPEN, pbt, run);
    }
    outcome.closedClasses = result.closedClasses;
    outcome.transientRows = result.transientRows;
    outcome.meanTime = result.meanTime;
    if (rc == SOLVER_CANCELLED)
        outcome.cancelled = true;
    else if (rc != 0)
        outcome.error = error_summary(run.errors().texts(), run.errors().countBeyond());
}

}  // namespace

LongRunOutcome solveFrom(const std::string& modelPath, const std::vector<int>& from, const SolveRequest& request)
{
    LongRunOutcome outcome;
    MATRIX chain;
    try {
        longRun(modelPath, from, request, chain, outcome);
    } catch (const std::exception& e) {
        outcome.error = e.what();
    }
    free_matrix(&chain);
    return outcome;
}

}  // namespace chainwell
