// `chainwell-cli transient MODEL QUERY --from COORDS --times FROM:TO:STEP|T1,T2,...`: the
// distribution of the chain started in one state at each time, the query run on each,
// one table with the time in front. Progress goes to standard error when that is a
// terminal, or with -v, which also prints the figures of the method at the end. Ctrl-C
// stops the run (exit 130).
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "Commands.h"
#include "Interrupt.h"
#include "core/Sweep.h"
#include "core/Transient.h"

namespace {

// Progress on a terminal: one line rewritten in place; otherwise a line per tenth.
class ProgressPrinter {
public:
    explicit ProgressPrinter(bool terminal) : terminal(terminal) { }
    void operator()(const ProgressEvent& event)
    {
        if (event.phase != "transient" || event.fraction < 0)
            return;
        const int percent = int(event.fraction * 100);
        if (!terminal && percent / 10 == shown / 10)
            return;
        shown = percent;
        const std::string line = "Transient: " + std::to_string(percent) + "% (" + event.message + ")";
        if (terminal)
            std::fprintf(stderr, "\r%s\033[K", line.c_str());
        else
            std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    }

private:
    bool terminal;
    int shown = -10;
};

std::string figuresText(const chainwell::TransientOutcome& outcome)
{
    char line[256];
    std::snprintf(line, sizeof line,
                  "Bound %g (total error of each p(t) over all states); q = %.6g; %lld matrix-vector products",
                  outcome.bound, outcome.rate, outcome.products);
    std::string text = line;
    if (outcome.denseProducts > 0)
        text += "; " + std::to_string(outcome.denseProducts) + " dense matrix products (squaring)";
    if (outcome.steadyFrom >= 0)
        text += "; the steady state from t = " + chainwell::sweepValueText(outcome.steadyFrom);
    return text;
}

// The exit status of a run that did not give its table, after its report; -1 when it did.
int failureStatus(const std::string& modelPath, const chainwell::TransientOutcome& outcome)
{
    if (!outcome.usageError.empty())
        return usageError(outcome.usageError);
    if (!outcome.error.empty()) {
        std::cerr << outcome.error << std::endl;
        return outcome.modelUnreadable ? 2 : 1;
    }
    if (outcome.cancelled)
        return kInterruptedStatus;
    if (!outcome.translation.ok()) {
        std::cerr << failureReport(modelPath, outcome.translation);
        return 1;
    }
    if (!outcome.queryFailure.empty()) {
        std::cerr << queryFailureReport(outcome.queryFailure, outcome.queryPlace);
        return 1;
    }
    return -1;
}

}  // namespace

int runTransient(const std::string& modelPath, const std::string& queryFile, const std::string& from,
                 const std::string& times, double bound, const std::vector<std::string>& defines, QueryOutput output,
                 int precision, bool verbose, const PlotRequest& plot, bool doublePrecision)
{
    chainwell::TransientRequest request;
    std::string problem;
    if (!chainwell::parseStateCoordinates(from, request.from, problem))
        return usageError("--from " + from + ": " + problem);
    if (!chainwell::parseTransientTimes(times, request.times, problem))
        return usageError(problem);
    if (!parseDefines(defines, request.defines))
        return kUsageError;
    request.bound = bound;
    request.precision = precision;
    request.doublePrecision = doublePrecision;
    request.cancel = catchInterrupt();
    std::string query;
    if (!readQueryScript(queryFile, query, request.loadFolders))
        return 2;
    const bool terminal = isatty(STDERR_FILENO);
    if (verbose || terminal)
        request.progress = ProgressPrinter(terminal);

    const chainwell::TransientOutcome outcome = chainwell::runTransient(modelPath, query, request);
    if (terminal && request.progress)
        std::fprintf(stderr, "\r\033[K");
    if (const int status = failureStatus(modelPath, outcome); status >= 0)
        return status;
    if (verbose)
        std::cerr << figuresText(outcome) << std::endl;
    return printResult(output, outcome.columns, &outcome.rows, precision, plot);
}

int runAbsorb(const std::string& modelPath, const std::string& queryFile, const std::string& from,
              const std::vector<std::string>& defines, QueryOutput output, int precision, bool verbose,
              const PlotRequest& plot, bool doublePrecision)
{
    chainwell::AbsorbRequest request;
    std::string problem;
    if (!chainwell::parseStateCoordinates(from, request.from, problem))
        return usageError("--from " + from + ": " + problem);
    if (!parseDefines(defines, request.defines))
        return kUsageError;
    request.precision = precision;
    request.doublePrecision = doublePrecision;
    request.cancel = catchInterrupt();
    std::string query;
    if (!readQueryScript(queryFile, query, request.loadFolders))
        return 2;
    const chainwell::AbsorbOutcome outcome = chainwell::runAbsorb(modelPath, query, request);
    if (const int status = failureStatus(modelPath, outcome); status >= 0)
        return status;
    if (verbose)
        std::cerr << "Mean time to absorption: " << chainwell::sweepValueText(outcome.meanTime) << " ("
                  << outcome.closedClasses << (outcome.closedClasses == 1 ? " closed class, " : " closed classes, ")
                  << outcome.transientRows << (outcome.transientRows == 1 ? " transient row)" : " transient rows)")
                  << std::endl;
    if (outcome.meanTime == 0)
        std::cerr << "Nothing to absorb: the start state lies in a closed class, which is entered at once (each of "
                     "its states reads 1)"
                  << std::endl;
    return printResult(output, outcome.columns, &outcome.rows, precision, plot);
}
