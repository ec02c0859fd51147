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

#include <CLI/CLI.hpp>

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

// The options that transient and absorb share: MODEL, QUERY, --from and the table's.
struct StartOptions {
    std::string modelPath;
    std::string queryFile;
    std::string from;
    TableOptions table;

    void add(CLI::App* command)
    {
        command->add_option("MODEL", modelPath, "Model source file")->required();
        command->add_option("QUERY", queryFile, "Query script (- for standard input)")->required();
        command->add_option("--from", from, "The state the chain starts in, by its coordinates")
            ->type_name("X,Y,...")
            ->required();
    }
    void addTable(CLI::App* command)
    {
        table.add(command,
                  {"Give #define NAME the value VALUE (repeatable)", "Significant digits of the numbers printed",
                   "The plot's y columns (default: the query's columns)"});
    }
};

class TransientCommand : public Command {
public:
    CLI::App* add(CLI::App& tool) override
    {
        command = tool.add_subcommand(
            "transient",
            "Start MODEL's chain in the state --from and run the query script QUERY at each of the --times.");
        options.add(command);
        command->add_option("--times", times, "The times: FROM to TO by STEP, or a list")
            ->type_name("FROM:TO:STEP|T1,T2,...")
            ->required();
        command
            ->add_option("--bound", bound, "Total error allowed over all states of each distribution (default 1e-10)")
            ->type_name("E")
            ->check(CLI::Range(1e-300, 0.5));
        options.addTable(command);
        return command;
    }

    int run(char**) override;

private:
    CLI::App* command = nullptr;
    StartOptions options;
    std::string times;
    double bound = chainwell::kDefaultTransientBound;
};

// The distribution of the chain started in --from at each of the --times, each written as
// the pbt file of a scratch directory and read by QUERY; one table with the time in front,
// then its plot when one is asked for (x the time unless chosen).
int TransientCommand::run(char**)
{
    options.table.finish(command, 1);
    const std::string& modelPath = options.modelPath;
    const std::string& from = options.from;
    const std::vector<std::string>& defines = options.table.defines;
    const int precision = options.table.precision;
    const bool verbose = options.table.verbose;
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
    request.doublePrecision = options.table.doublePrecision;
    request.cancel = catchInterrupt();
    std::string query;
    if (!readQueryScript(options.queryFile, query, request.loadFolders))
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
    return printResult(options.table.output(), outcome.columns, &outcome.rows, precision, options.table.plot);
}

class AbsorbCommand : public Command {
public:
    CLI::App* add(CLI::App& tool) override
    {
        command = tool.add_subcommand(
            "absorb", "Start MODEL's chain in the state --from and run the query script QUERY on the expected time in "
                      "each transient state before a closed class is entered.");
        options.add(command);
        options.addTable(command);
        return command;
    }

    int run(char**) override;

private:
    CLI::App* command = nullptr;
    StartOptions options;
};

// The expected time the chain started in --from spends in each transient state before a
// closed class is entered (each closed-class state holding its class's entry
// probability), written as the pbt file of a scratch directory and read by QUERY; its
// table and plot as for query. -v prints the mean time to absorption on standard error.
int AbsorbCommand::run(char**)
{
    options.table.finish(command, 0);
    const std::string& modelPath = options.modelPath;
    const std::string& from = options.from;
    const std::vector<std::string>& defines = options.table.defines;
    const int precision = options.table.precision;
    chainwell::AbsorbRequest request;
    std::string problem;
    if (!chainwell::parseStateCoordinates(from, request.from, problem))
        return usageError("--from " + from + ": " + problem);
    if (!parseDefines(defines, request.defines))
        return kUsageError;
    request.precision = precision;
    request.doublePrecision = options.table.doublePrecision;
    request.cancel = catchInterrupt();
    std::string query;
    if (!readQueryScript(options.queryFile, query, request.loadFolders))
        return 2;
    const chainwell::AbsorbOutcome outcome = chainwell::runAbsorb(modelPath, query, request);
    if (const int status = failureStatus(modelPath, outcome); status >= 0)
        return status;
    if (options.table.verbose)
        std::cerr << "Mean time to absorption: " << chainwell::sweepValueText(outcome.meanTime) << " ("
                  << outcome.closedClasses << (outcome.closedClasses == 1 ? " closed class, " : " closed classes, ")
                  << outcome.transientRows << (outcome.transientRows == 1 ? " transient row)" : " transient rows)")
                  << std::endl;
    if (outcome.meanTime == 0)
        std::cerr << "Nothing to absorb: the start state lies in a closed class, which is entered at once (each of "
                     "its states reads 1)"
                  << std::endl;
    return printResult(options.table.output(), outcome.columns, &outcome.rows, precision, options.table.plot);
}

}  // namespace

std::unique_ptr<Command> makeTransientCommand()
{
    return std::make_unique<TransientCommand>();
}

std::unique_ptr<Command> makeAbsorbCommand()
{
    return std::make_unique<AbsorbCommand>();
}
