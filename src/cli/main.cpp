// chainwell-cli: solve and query Markov models from scripts, without a display.
#include <clocale>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "Commands.h"
#include "core/Transient.h"
#include "platform/LargeAllocations.h"
#include "plot/Plot.h"

int usageError(const std::string& text)
{
    std::cerr << "chainwell-cli: " << text << "\nRun with --help for more information." << std::endl;
    return kUsageError;
}

bool parseDefines(const std::vector<std::string>& arguments, DefineValues& values)
{
    for (const std::string& argument : arguments) {
        const std::size_t equals = argument.find('=');
        if (equals == std::string::npos || equals == 0) {
            usageError("-D " + argument + ": expected NAME=VALUE");
            return false;
        }
        values.emplace_back(argument.substr(0, equals), argument.substr(equals + 1));
    }
    return true;
}

namespace {

// Flushes standard output. When anything written there was lost (a full disk, /dev/full),
// says so on standard error and turns a success into exit status 1; a command that failed
// keeps its own status.
int finishOutput(int status)
{
    std::cout.flush();
    const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout) || !std::cout;
    if (!failed)
        return status;
    std::cerr << "Error writing standard output." << std::endl;
    return status == 0 ? 1 : status;
}

// The plot file's check while the options are parsed: "" or why its name will not do.
std::string plotFileCheck(const std::string& path)
{
    chainwell::PlotFormat format;
    std::string error;
    return chainwell::plotFormatFor(path, format, error) ? std::string() : error;
}

// --logx and --logy, which only a plot uses.
void addLogAxes(CLI::App* command, PlotRequest& plot, CLI::Option* plotOpt)
{
    command->add_flag("--logx", plot.logX, "Draw the plot's x axis logarithmic (points with x <= 0 left out)")
        ->needs(plotOpt);
    command->add_flag("--logy", plot.logY, "Draw the plot's y axis logarithmic (points with y <= 0 left out)")
        ->needs(plotOpt);
}

// "a,b" as {"a", "b"}; an empty name stays, to be reported as a column that is not there.
std::vector<std::string> splitNames(const std::string& list)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    for (std::size_t comma; (comma = list.find(',', start)) != std::string::npos; start = comma + 1)
        names.push_back(list.substr(start, comma - start));
    names.push_back(list.substr(start));
    return names;
}

const char* const kDoubleHelp =
    "Read the model's numbers and keep its rates in double precision (the model format reads 32-bit floats)";

// The options of a command that prints a table of query rows with values in front: -D,
// --csv|--gnuplot, --precision, -v, --double and the plot's.
struct TableOptions {
    struct Help {
        const char* defines;
        const char* precision;
        const char* y;
    };
    std::vector<std::string> defines;
    bool csv = false;
    bool gnuplot = false;
    bool verbose = false;
    bool doublePrecision = false;
    PlotRequest plot;
    std::string yNames;

    QueryOutput output() const { return csv ? QueryOutput::Csv : gnuplot ? QueryOutput::Gnuplot : QueryOutput::Table; }
    // After parsing: the --y names; `varied` columns in front are the command's values.
    void finish(CLI::App* command, std::size_t varied)
    {
        if (command->count("--y") > 0)
            plot.y = splitNames(yNames);
        plot.varied = varied;
    }
};

void addTableOptions(CLI::App* command, TableOptions& options, int& precision, const TableOptions::Help& help)
{
    command->add_option("-D", options.defines, help.defines)->type_name("NAME=VALUE")->allow_extra_args(false);
    CLI::Option* csvOpt = command->add_flag("--csv", options.csv, "Print the result as CSV");
    CLI::Option* gnuplotOpt = command->add_flag("--gnuplot", options.gnuplot, "Print the result as Gnuplot data");
    csvOpt->excludes(gnuplotOpt);
    command->add_option("--precision", precision, help.precision)->check(CLI::Range(kMinPrecision, kMaxPrecision));
    command->add_flag("-v,--verbose", options.verbose,
                      "Show the progress on standard error even when it is no terminal");
    command->add_flag("--double", options.doublePrecision, kDoubleHelp);
    CLI::Option* plotOpt =
        command->add_option("--plot", options.plot.file, "Also write a plot of the table to FILE.png or FILE.svg");
    plotOpt->type_name("FILE")->check(CLI::Validator(plotFileCheck, "FILE.png|FILE.svg"));
    command->add_option("--x", options.plot.x, "The plot's x column (default: the first)")
        ->type_name("NAME")
        ->needs(plotOpt);
    command->add_option("--y", options.yNames, help.y)->type_name("NAME,...")->needs(plotOpt);
    addLogAxes(command, options.plot, plotOpt);
}

}  // namespace

int main(int argc, char** argv)
{
    // Numbers are read and written with a decimal point, whatever the environment says.
    std::setlocale(LC_ALL, "POSIX");
    map_large_allocations();

    CLI::App app{"Solve and query continuous-time Markov chain models.", "chainwell-cli"};
    app.set_version_flag("--version", std::string("chainwell-cli ") + CHAINWELL_VERSION);
    app.require_subcommand(1);
    // Every usage error as usageError words it: the tool's name in front.
    app.failure_message([](const CLI::App*, const CLI::Error& e) {
        return std::string("chainwell-cli: ") + e.what() + "\nRun with --help for more information.\n";
    });

    // Significant digits of the numbers written; 0 keeps the six of "%g".
    int precision = 0;
    const CLI::Range digits(kMinPrecision, kMaxPrecision);

    std::string modelPath;
    bool verbose = false;
    CLI::App* solve = app.add_subcommand("solve", "Translate MODEL and solve it; the generated files go beside it.");
    solve->add_option("MODEL", modelPath, "Model source file")->required();
    solve->add_flag("-v,--verbose", verbose, "Also print sizes and the time of each phase");
    solve->add_option("--precision", precision, "Significant digits of the probabilities in the pbt file (17: exact)")
        ->check(digits);
    std::string solveFrom;
    solve
        ->add_option("--from", solveFrom,
                     "The long run from this state, for chains with absorbing states or several closed classes")
        ->type_name("X,Y,...");
    std::string engine = "sequential";
    solve
        ->add_option("--engine", engine,
                     std::string("sequential (the default) or petsc: the chain solved by every rank of an MPI job "
                                 "(run under mpirun; PETSc's options from PETSC_OPTIONS); petsc is ") +
                         (distributedEngineBuiltIn() ? "built into" : "not built into") + " this chainwell-cli")
        ->check(CLI::IsMember({"sequential", "petsc"}))
        ->excludes(solve->get_option("--from"));
    std::vector<std::string> defines;
    solve->add_option("-D", defines, "Give #define NAME the value VALUE for this run (repeatable)")
        ->type_name("NAME=VALUE")
        ->allow_extra_args(false);
    bool solveDouble = false;
    solve->add_flag("--double", solveDouble, kDoubleHelp);
    // The distributed solve reads the rates back from the mtx file, which holds them as floats.
    solve->get_option("--engine")->excludes(solve->get_option("--double"));

    std::string queryFile;
    bool csv = false;
    bool gnuplot = false;
    CLI::App* query =
        app.add_subcommand("query", "Run a query script (FILE, or standard input when FILE is - or absent).");
    query->add_option("FILE", queryFile, "Query script");
    CLI::Option* csvOpt = query->add_flag("--csv", csv, "Print the result as CSV");
    CLI::Option* gnuplotOpt = query->add_flag("--gnuplot", gnuplot, "Print the result as Gnuplot data");
    csvOpt->excludes(gnuplotOpt);
    query->add_option("--precision", precision, "Significant digits of the numbers printed (17: exact)")->check(digits);
    std::vector<std::string> queryDefines;
    query->add_option("-D", queryDefines, "Define NAME as the number VALUE for the query (repeatable)")
        ->type_name("NAME=VALUE")
        ->allow_extra_args(false);
    PlotRequest plot;
    std::string yNames;
    CLI::Option* plotOpt =
        query->add_option("--plot", plot.file, "Also write a plot of the result to FILE.png or FILE.svg");
    plotOpt->type_name("FILE")->check(CLI::Validator(plotFileCheck, "FILE.png|FILE.svg"));
    query->add_option("--x", plot.x, "The plot's x column (default: the first)")->type_name("NAME")->needs(plotOpt);
    query->add_option("--y", yNames, "The plot's y columns (default: all others)")
        ->type_name("NAME,...")
        ->needs(plotOpt);
    addLogAxes(query, plot, plotOpt);

    CLI::App* selftest = app.add_subcommand("selftest", "Run the built-in self-check suite.");

    std::string sweepModel;
    std::string sweepQuery;
    std::vector<std::string> ranges;
    TableOptions sweepTable;
    CLI::App* sweep = app.add_subcommand(
        "sweep", "Solve MODEL for every point of the --vary ranges and run the query script QUERY at each.");
    sweep->add_option("MODEL", sweepModel, "Model source file")->required();
    sweep->add_option("QUERY", sweepQuery, "Query script (- for standard input)")->required();
    sweep->add_option("--vary", ranges, "Vary #define NAME from FROM to TO by STEP (repeatable: all combinations)")
        ->type_name("NAME=FROM:TO:STEP")
        ->required()
        ->allow_extra_args(false);
    addTableOptions(sweep, sweepTable, precision,
                    {"Give #define NAME the value VALUE at every point (repeatable)",
                     "Significant digits of the probabilities in the points' pbt files and of the numbers printed",
                     "The plot's y columns (default: the query's columns)"});

    std::string transientModel;
    std::string transientQuery;
    std::string transientFrom;
    std::string transientTimes;
    double transientBound = chainwell::kDefaultTransientBound;
    TableOptions transientTable;
    CLI::App* transient = app.add_subcommand(
        "transient", "Start MODEL's chain in the state --from and run the query script QUERY at each of the --times.");
    transient->add_option("MODEL", transientModel, "Model source file")->required();
    transient->add_option("QUERY", transientQuery, "Query script (- for standard input)")->required();
    transient->add_option("--from", transientFrom, "The state the chain starts in, by its coordinates")
        ->type_name("X,Y,...")
        ->required();
    transient->add_option("--times", transientTimes, "The times: FROM to TO by STEP, or a list")
        ->type_name("FROM:TO:STEP|T1,T2,...")
        ->required();
    transient
        ->add_option("--bound", transientBound,
                     "Total error allowed over all states of each distribution (default 1e-10)")
        ->type_name("E")
        ->check(CLI::Range(1e-300, 0.5));
    addTableOptions(transient, transientTable, precision,
                    {"Give #define NAME the value VALUE (repeatable)", "Significant digits of the numbers printed",
                     "The plot's y columns (default: the query's columns)"});

    std::string absorbModel;
    std::string absorbQuery;
    std::string absorbFrom;
    TableOptions absorbTable;
    CLI::App* absorb = app.add_subcommand(
        "absorb", "Start MODEL's chain in the state --from and run the query script QUERY on the expected time in "
                  "each transient state before a closed class is entered.");
    absorb->add_option("MODEL", absorbModel, "Model source file")->required();
    absorb->add_option("QUERY", absorbQuery, "Query script (- for standard input)")->required();
    absorb->add_option("--from", absorbFrom, "The state the chain starts in, by its coordinates")
        ->type_name("X,Y,...")
        ->required();
    addTableOptions(absorb, absorbTable, precision,
                    {"Give #define NAME the value VALUE (repeatable)", "Significant digits of the numbers printed",
                     "The plot's y columns (default: the query's columns)"});

    std::string exportModel;
    std::string exportFormat;
    std::string exportOutput;
    std::vector<std::string> exportDefines;
    CLI::App* exportCommand = app.add_subcommand(
        "export", "Translate MODEL and write its chain for other tools (nothing beside MODEL changes).");
    exportCommand->add_option("MODEL", exportModel, "Model source file")->required();
    exportCommand
        ->add_option(
            "--format", exportFormat,
            "mtx-market: the generator matrix Q (Matrix Market); states: CSV of each row's state and valuation")
        ->required()
        ->check(CLI::IsMember({"mtx-market", "states"}));
    exportCommand->add_option("-o,--output", exportOutput, "Write to FILE instead of standard output")
        ->type_name("FILE");
    exportCommand->add_option("-D", exportDefines, "Give #define NAME the value VALUE for this export (repeatable)")
        ->type_name("NAME=VALUE")
        ->allow_extra_args(false);
    bool exportDouble = false;
    exportCommand->add_flag("--double", exportDouble, kDoubleHelp);

    // A first word that is no option and no command is named as such.
    const std::string first = argc > 1 ? argv[1] : "";
    if (!first.empty() && first[0] != '-' && first != "solve" && first != "query" && first != "selftest" &&
        first != "sweep" && first != "transient" && first != "absorb" && first != "export") {
        std::cerr << "chainwell-cli: unknown command '" << first << "'\nRun with --help for more information."
                  << std::endl;
        return kUsageError;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help or the version on standard output (status 0); a usage error on standard
        // error, with status 2 whatever kind it is.
        const int status = app.exit(e);
        return finishOutput(status == 0 ? 0 : kUsageError);
    }

    if (solve->parsed()) {
        if (engine == "petsc")
            return finishOutput(runDistributedSolve(modelPath, defines, verbose, precision, argv));
        return finishOutput(solve->count("--from") > 0
                                ? runSolveFrom(modelPath, solveFrom, defines, verbose, precision, solveDouble)
                                : runSolve(modelPath, defines, verbose, precision, solveDouble));
    }
    if (query->parsed()) {
        if (query->count("--y") > 0)
            plot.y = splitNames(yNames);
        return finishOutput(runQuery(queryFile, queryDefines,
                                     csv       ? QueryOutput::Csv
                                     : gnuplot ? QueryOutput::Gnuplot
                                               : QueryOutput::Table,
                                     precision, plot));
    }
    if (selftest->parsed())
        return finishOutput(runSelftest());
    if (sweep->parsed()) {
        sweepTable.finish(sweep, ranges.size());
        return finishOutput(runSweep(sweepModel, sweepQuery, ranges, sweepTable.defines, sweepTable.output(), precision,
                                     sweepTable.verbose, sweepTable.plot, sweepTable.doublePrecision));
    }
    if (transient->parsed()) {
        transientTable.finish(transient, 1);
        return finishOutput(runTransient(transientModel, transientQuery, transientFrom, transientTimes, transientBound,
                                         transientTable.defines, transientTable.output(), precision,
                                         transientTable.verbose, transientTable.plot, transientTable.doublePrecision));
    }
    if (absorb->parsed()) {
        absorbTable.finish(absorb, 0);
        return finishOutput(runAbsorb(absorbModel, absorbQuery, absorbFrom, absorbTable.defines, absorbTable.output(),
                                      precision, absorbTable.verbose, absorbTable.plot, absorbTable.doublePrecision));
    }
    if (exportCommand->parsed())
        return finishOutput(runExport(exportModel, exportFormat, exportOutput, exportDefines, exportDouble));
    return 1;
}
