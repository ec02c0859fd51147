// `chainwell-cli sweep MODEL QUERY --vary NAME=FROM:TO:STEP ...`: solves the model at every
// point of the ranges, runs the query script at each and prints one table, the varied
// values in front of the query's columns. A point that fails is reported on standard
// error and the others go on (exit status 1 at the end); a query that fails whatever
// the point (its text, an undefined name) is reported once and stops the sweep. Progress goes to standard error
// when that is a terminal, or with -v. Ctrl-C stops the sweep (exit 130).
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "Commands.h"
#include "Interrupt.h"
#include "core/Sweep.h"
#include "ecta/format/ResultFormat.h"

namespace {

// NAME=FROM:TO:STEP; false (reported) when the argument has another shape or a bound is
// not a number.
bool parseRange(const std::string& argument, chainwell::SweepRange& range)
{
    const std::string usage = "--vary " + argument + ": expected NAME=FROM:TO:STEP";
    const std::size_t equals = argument.find('=');
    if (equals == std::string::npos || equals == 0) {
        usageError(usage);
        return false;
    }
    range.name = argument.substr(0, equals);
    std::vector<std::string> parts;
    std::size_t start = equals + 1;
    for (std::size_t colon; (colon = argument.find(':', start)) != std::string::npos; start = colon + 1)
        parts.push_back(argument.substr(start, colon - start));
    parts.push_back(argument.substr(start));
    if (parts.size() != 3) {
        usageError(usage);
        return false;
    }
    const char* const words[3] = {"FROM", "TO", "STEP"};
    double* const targets[3] = {&range.from, &range.to, &range.step};
    for (int i = 0; i < 3; ++i)
        if (!chainwell::parseSweepNumber(parts[i], *targets[i])) {
            usageError("--vary " + argument + ": " + words[i] + " is not a number: " + parts[i]);
            return false;
        }
    return true;
}

// Progress on a terminal: one line rewritten in place; otherwise one line per point.
class ProgressPrinter {
public:
    explicit ProgressPrinter(bool terminal) : terminal(terminal) { }
    void operator()(const chainwell::SweepProgress& progress)
    {
        std::string line =
            "Sweep: " + std::to_string(progress.done) + " of " + std::to_string(progress.total) + " points done";
        if (!progress.point.empty())
            line += "; " + progress.point;
        if (terminal) {
            // Blanks over what is left of a longer line before it.
            std::fprintf(stderr, "\r%s\033[K%s", line.c_str(), progress.point.empty() ? "\n" : "");
        } else {
            std::fprintf(stderr, "%s\n", line.c_str());
        }
        std::fflush(stderr);
    }

private:
    bool terminal;
};

class SweepCommand : public Command {
public:
    CLI::App* add(CLI::App& tool) override
    {
        command = tool.add_subcommand(
            "sweep", "Solve MODEL for every point of the --vary ranges and run the query script QUERY at each.");
        command->add_option("MODEL", modelPath, "Model source file")->required();
        command->add_option("QUERY", queryFile, "Query script (- for standard input)")->required();
        command
            ->add_option("--vary", rangeArgs,
                         "Vary #define NAME from FROM to TO by STEP (repeatable: all combinations)")
            ->type_name("NAME=FROM:TO:STEP")
            ->required()
            ->allow_extra_args(false);
        table.add(command, {"Give #define NAME the value VALUE at every point (repeatable)",
                            "Significant digits of the probabilities in the points' pbt files and of the numbers "
                            "printed",
                            "The plot's y columns (default: the query's columns)"});
        return command;
    }

    int run(char**) override;

private:
    CLI::App* command = nullptr;
    std::string modelPath;
    std::string queryFile;
    std::vector<std::string> rangeArgs;
    TableOptions table;
};

int SweepCommand::run(char**)
{
    table.finish(command, rangeArgs.size());
    const std::vector<std::string>& defines = table.defines;
    const int precision = table.precision;
    const bool verbose = table.verbose;
    const QueryOutput output = table.output();
    const PlotRequest& plot = table.plot;
    std::vector<chainwell::SweepRange> ranges;
    for (const std::string& argument : rangeArgs) {
        chainwell::SweepRange range;
        if (!parseRange(argument, range))
            return kUsageError;
        ranges.push_back(range);
    }
    chainwell::SweepRequest request;
    if (!parseDefines(defines, request.defines))
        return kUsageError;
    request.cancel = catchInterrupt();
    request.precision = precision;
    request.doublePrecision = table.doublePrecision;
    std::string query;
    if (!readQueryScript(queryFile, query, request.loadFolders))
        return 2;
    const bool terminal = isatty(STDERR_FILENO);
    if (verbose || terminal)
        request.progress = ProgressPrinter(terminal);

    const chainwell::SweepOutcome outcome = chainwell::runSweep(modelPath, query, ranges, request);
    if (!outcome.usageError.empty())
        return usageError(outcome.usageError);
    if (!outcome.error.empty()) {
        std::cerr << outcome.error << std::endl;
        // A model that cannot be opened is code 2, as solve reports it.
        return outcome.modelUnreadable ? 2 : 1;
    }
    if (!outcome.queryFailure.empty()) {
        // The query fails at every point: told once, no table.
        std::cerr << queryFailureReport(outcome.queryFailure, outcome.queryPlace);
        return 1;
    }
    for (const chainwell::SweepFailure& failure : outcome.failures) {
        std::cerr << "Point " << failure.values << ": ";
        if (!failure.solve.ok())
            std::cerr << failureReport(modelPath, failure.solve);
        else
            std::cerr << queryFailureReport(failure.queryFailure, failure.queryPlace);
    }
    std::cerr.flush();
    if (outcome.cancelled) {
        // Ctrl-C: the points that finished are shown all the same (none, no table).
        if (!outcome.rows.empty())
            printResult(output, outcome.columns, &outcome.rows, precision, PlotRequest(), 0);
        return kInterruptedStatus;
    }
    return printResult(output, outcome.columns, &outcome.rows, precision, plot, outcome.failures.empty() ? 0 : 1);
}

}  // namespace

std::unique_ptr<Command> makeSweepCommand()
{
    return std::make_unique<SweepCommand>();
}
