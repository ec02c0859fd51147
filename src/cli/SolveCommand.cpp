// `chainwell-cli solve MODEL`: translate and solve one model file, timed in whole
// seconds of calendar time as the window does, and report the outcome. Ctrl-C stops the
// solve (exit 130).
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "Commands.h"
#include "Interrupt.h"
#include "core/CoreApi.h"
#include "core/FailureText.h"
#include "core/LongRun.h"
#include "core/Transient.h"

namespace {

// Prints the solve's sizes and phase times, then only the figures the outcome holds: an empty
// method, a negative residual, backward error or closed-class count leaves its line out.
void printFigures(const SolveStats& s)
{
    std::printf("States: %lld\n", s.states);
    std::printf("Rows (R): %lld\n", s.rows);
    std::printf("Transitions: %lld\n", s.transitions);
    std::printf("Translate: %.0f ms\n", s.translateMs);
    std::printf("Write files: %.0f ms\n", s.writeMs);
    std::printf("Solve: %.0f ms\n", s.solveMs);
    if (!s.method.empty())
        std::printf("Method: %s\n", s.method.c_str());
    if (s.residual >= 0)
        std::printf("Residual: %g\n", s.residual);
    if (s.backwardError >= 0)
        std::printf("Backward error: %g\n", s.backwardError);
    for (const SolveAttempt& attempt : s.attempts)
        std::printf("Attempt: %s\n", chainwell::attemptText(attempt).c_str());
    if (s.closedClasses >= 0)
        std::printf("Closed classes: %lld\n", s.closedClasses);
    for (const FileTime& file : s.fileTimes)
        std::printf("File %s: %.0f ms%s\n", file.file.c_str(), file.ms, file.background ? " (in the background)" : "");
}

}  // namespace

// Yields one compiler-style line per grouping warning, as "m.cw:3:7: warning: ..." for row 3,
// column 7 of m.cw. With no warnings it is empty, so callers can stream it unconditionally.
std::string warningReport(const std::string& modelPath, const chainwell::SolveOutcome& outcome)
{
    std::string report;
    for (const GroupingWarning& w : outcome.warnings)
        report +=
            modelPath + ":" + std::to_string(w.row) + ":" + std::to_string(w.col) + ": warning: " + w.message() + "\n";
    return report;
}

// The export, sweep and solve commands share this heading before the core's failure text.
std::string failureReport(const std::string& modelPath, const chainwell::SolveOutcome& outcome)
{
    return "Error solving model.\n" + chainwell::solveFailureText(modelPath, outcome);
}

namespace {

// A -D that names no #define of the model, or gives no number: nothing was written.
int badDefine(const chainwell::SolveOutcome& outcome)
{
    // Only the first line of the first error is kept, so the usage error stays one line: "x:
    // unknown\ndetail" becomes "x: unknown". Without any error text it says "bad -D".
    return usageError(outcome.errors.empty() ? "bad -D"
                                             : outcome.errors.front().substr(0, outcome.errors.front().find('\n')));
}

}  // namespace

// Fills the request shared by the plain and the --from solve. It is false only when a -D cannot be
// parsed. By then the SIGINT handler is installed, so Ctrl-C during the solve sets request.cancel.
bool solveRequest(const std::vector<std::string>& defines, bool verbose, int precision, bool doublePrecision,
                  chainwell::SolveRequest& request)
{
    if (!parseDefines(defines, request.defines))
        return false;
    request.cancel = catchInterrupt();
    request.options.precision = precision;
    request.options.doublePrecision = doublePrecision;
    // Without -v and with standard error redirected, progress stays unset and nothing is printed.
    if (verbose || isatty(STDERR_FILENO))
        // The lines of long phases; the fine-grained fractions are for the window.
        request.progress = [](const ProgressEvent& event) {
            if (event.fraction >= 0)
                return;
            // Each line is flushed at once so that it shows while the phase runs.
            std::fprintf(stderr, "%s\n", event.message.c_str());
            std::fflush(stderr);
        };
    // The texts are printed here, each once; the solver does not repeat them.
    request.echoSolverErrors = false;
    return true;
}

// The order matters: a cancelled outcome and a bad -D end before any report, so neither prints a
// failure or the warnings. Otherwise the status is the outcome's own code.
int reportSolve(const std::string& modelPath, const chainwell::SolveOutcome& outcome, bool verbose)
{
    // Ctrl-C: the solve stopped without a pbt file or a half-written one.
    if (outcome.cancelled())
        return kInterruptedStatus;
    if (outcome.code == chainwell::kBadDefine)
        return badDefine(outcome);

    if (outcome.ok()) {
        // Whole seconds between the two calendar timestamps, e.g. started 100 and finished 103
        // prints "3 s".
        std::printf("Model solved in %lld s.\n", static_cast<long long>(outcome.finished - outcome.started));
    } else {
        // Standard output is flushed before standard error is written, so the two keep their order
        // when both reach one terminal or file.
        std::fflush(stdout);
        std::cerr << failureReport(modelPath, outcome);
    }
    // Warnings follow the result line or the failure report in both cases.
    std::cerr << warningReport(modelPath, outcome);
    std::cerr.flush();
    // The figures go to standard output after standard error has been flushed.
    if (verbose)
        printFigures(outcome.figures);
    std::fflush(stdout);
    return outcome.code;
}

namespace {

class SolveCommand : public Command {
public:
    CLI::App* add(CLI::App& tool) override
    {
        command = tool.add_subcommand("solve", "Translate MODEL and solve it; the generated files go beside it.");
        command->add_option("MODEL", modelPath, "Model source file")->required();
        command->add_flag("-v,--verbose", verbose, "Also print sizes and the time of each phase");
        command
            ->add_option("--precision", precision,
                         "Significant digits of the probabilities in the pbt file (17: exact; without it six, "
                         "or 17 with --double)")
            ->check(CLI::Range(kMinPrecision, kMaxPrecision));
        CLI::Option* fromOpt =
            command
                ->add_option("--from", from,
                             "The long run from this state, for chains with absorbing states or several closed classes")
                ->type_name("X,Y,...");
        // The engine option also excludes --from here and --double below, so CLI11 rejects those
        // combinations before run.
        CLI::Option* engineOpt =
            command
                ->add_option("--engine", engine,
                             std::string("sequential (the default) or petsc: the chain solved by every rank of an MPI "
                                         "job (run under mpirun; PETSc's options from PETSC_OPTIONS); petsc is ") +
                                 (distributedEngineBuiltIn() ? "built into" : "not built into") + " this chainwell-cli")
                ->check(CLI::IsMember({"sequential", "petsc"}))
                ->excludes(fromOpt);
        command->add_option("-D", defines, "Give #define NAME the value VALUE for this run (repeatable)")
            ->type_name("NAME=VALUE")
            ->allow_extra_args(false);
        // The distributed solve reads the rates back from the mtx file, which holds them as floats.
        engineOpt->excludes(command->add_flag("--double", doublePrecision, kDoubleHelp));
        return command;
    }

    // The petsc engine receives argv for the MPI job. Otherwise the presence of --from chooses the
    // solve.
    int run(char** argv) override
    {
        if (engine == "petsc")
            return runDistributedSolve(modelPath, defines, verbose, precision, argv);
        // Counting the option, not testing from for emptiness, sends even an explicit empty --from
        // to solveFrom, where its parse decides.
        return command->count("--from") > 0 ? solveFrom() : solve();
    }

private:
    // The plain solve.
    int solve() const
    {
        chainwell::SolveRequest request;
        if (!solveRequest(defines, verbose, precision, doublePrecision, request))
            return kUsageError;
        return reportSolve(modelPath, chainwell::solveModel(modelPath, request), verbose);
    }

    // The long run from the --from state (core/LongRun.h) as the pbt file; 0, 2 for a wrong
    // start state or -D, the translation's code, 1 when the long run cannot be computed,
    // 130 on Ctrl-C.
    int solveFrom() const
    {
        std::vector<int> start;
        std::string problem;
        // The start state is parsed before anything is translated, so a malformed --from costs no
        // solve.
        if (!chainwell::parseStateCoordinates(from, start, problem))
            return usageError("--from " + from + ": " + problem);
        chainwell::SolveRequest request;
        if (!solveRequest(defines, verbose, precision, doublePrecision, request))
            return kUsageError;
        const chainwell::LongRunOutcome outcome = chainwell::solveFrom(modelPath, start, request);
        // Cancellation is checked before the translation's code, as in reportSolve.
        if (outcome.cancelled)
            return kInterruptedStatus;
        const chainwell::SolveOutcome& translation = outcome.translation;
        if (translation.code == chainwell::kBadDefine)
            return badDefine(translation);
        if (!translation.ok()) {
            // On failure the warnings come after the failure report; on success they are printed
            // before any long-run error.
            std::cerr << failureReport(modelPath, translation) << warningReport(modelPath, translation);
            return translation.code;
        }
        std::cerr << warningReport(modelPath, translation);
        // The long run can reject the start state only after translation; that is still a usage
        // error on --from.
        if (!outcome.usageError.empty())
            return usageError("--from " + from + ": " + outcome.usageError);
        if (!outcome.error.empty()) {
            std::cerr << "Error solving model.\n" << outcome.error << "\n";
            return 1;
        }
        // The time is taken from the translation's timestamps, as in reportSolve.
        std::printf("Model solved from [%s] in %lld s.\n", from.c_str(),
                    static_cast<long long>(translation.finished - translation.started));
        if (verbose) {
            printFigures(translation.figures);
            std::printf("Closed classes: %lld\n", outcome.closedClasses);
            std::printf("Transient rows: %lld\n", outcome.transientRows);
            // %.17g prints enough digits to read the double back exactly.
            std::printf("Mean time to a closed class: %.17g\n", outcome.meanTime);
        }
        std::fflush(stdout);
        return 0;
    }

    // Kept so that run can ask CLI11 whether --from was given.
    CLI::App* command = nullptr;
    std::string modelPath;
    bool verbose = false;
    // Significant digits of the pbt file; 0 keeps the six of "%g" (17 in double precision).
    int precision = 0;
    std::string from;
    // The default keeps the sequential path when --engine is absent.
    std::string engine = "sequential";
    std::vector<std::string> defines;
    bool doublePrecision = false;
};

}  // namespace

std::unique_ptr<Command> makeSolveCommand()
{
    return std::make_unique<SolveCommand>();
}
