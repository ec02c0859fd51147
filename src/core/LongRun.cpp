// The long run from a start state: the translation with rows for absorbing states and the
// chain handed over as the solver receives it, the solver's absorption and the pbt file.
#include "core/LongRun.h"

#include <exception>

#include "core/BuiltChain.h"
#include "core/DiagnosticText.h"
#include "files/paths.h"
#include "files/pbt_file.h"
#include "run/Run.h"
#include "solver/absorption.h"
#include "solver/accuracy.h"
#include "solver/codes.h"

namespace chainwell {

namespace {

// Fills `outcome` in stages and returns at the first failure, so the fields set so far stay for
// the caller.
void longRun(const std::string& modelPath, const std::vector<int>& from, const SolveRequest& request,
             LongRunOutcome& outcome)
{
    // absorbingRows is forced on a copy, so that absorbing states also get rows and the chain
    // covers every state.
    SolveRequest translate = request;
    translate.absorbingRows = true;
    BuiltChain chain;
    outcome.translation = translateModel(modelPath, translate, chain);
    // A cancelled translation is also not ok, so the next check returns as well.
    if (outcome.translation.cancelled())
        outcome.cancelled = true;
    if (!outcome.translation.ok())
        return;

    // startRow's row counts from 1; absorption takes the 0-based row - 1.
    int32_t row = 0;
    outcome.usageError = chain.startRow(from, row);
    if (!outcome.usageError.empty())
        return;

    Run run(request.progress, request.cancel, request.echoSolverErrors);
    Absorption result;
    const MATRIX& m = *chain.matrix;
    int rc = absorption(m, row - 1, result, run);
    if (rc == 0) {
        run.phase("writing");
        const std::string pbt = path_stem(modelPath) + ".pbt";
        const FileStatus written = write_pbt_file(pbt.c_str(), m.name, result.longRun.data(), m.order,
                                                  request.options.pbtDigits(), kMaxNegative, run);
        // Maps the file status to a solver code: Cancelled gives SOLVER_CANCELLED, Ok gives 0, and
        // any other status is reported as the pbt path that could not be opened.
        rc = written == FileStatus::Cancelled ? SOLVER_CANCELLED
             : written == FileStatus::Ok      ? 0
                                              : solver_error(SOLVER_CANNOT_OPEN, pbt, run);
    }
    // These figures are copied from `result` whatever rc is.
    outcome.closedClasses = result.closedClasses;
    outcome.transientRows = result.transientRows;
    outcome.meanTime = result.meanTime;
    // A cancel is kept apart from an error, so that a cancelled run sets no error text.
    if (rc == SOLVER_CANCELLED)
        outcome.cancelled = true;
    else if (rc != 0)
        outcome.error = error_summary(run.errors().texts(), run.errors().countBeyond());
}

}  // namespace

LongRunOutcome solveFrom(const std::string& modelPath, const std::vector<int>& from, const SolveRequest& request)
{
    LongRunOutcome outcome;
    // Turns any std::exception into outcome.error, so that solveFrom never throws.
    try {
        longRun(modelPath, from, request, outcome);
    } catch (const std::exception& e) {
        outcome.error = e.what();
    }
    return outcome;
}

}  // namespace chainwell
