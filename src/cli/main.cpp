// chainwell-cli: solve and query Markov models from scripts, without a display.
#include <clocale>
#include <iostream>

#include <CLI/CLI.hpp>

#include "Commands.h"

int main(int argc, char** argv)
{
    // Numbers are read and written with a decimal point, whatever the environment says.
    std::setlocale(LC_ALL, "POSIX");

    CLI::App app{"Solve and query continuous-time Markov chain models.", "chainwell-cli"};
    app.set_version_flag("--version", std::string("chainwell-cli ") + CHAINWELL_VERSION);
    app.require_subcommand(1);

    std::string modelPath;
    bool verbose = false;
    CLI::App* solve = app.add_subcommand("solve", "Translate MODEL and solve it; the generated files go beside it.");
    solve->add_option("MODEL", modelPath, "Model source file")->required();
    solve->add_flag("-v,--verbose", verbose, "Also print sizes and the time of each phase");

    std::string queryFile;
    bool csv = false;
    bool gnuplot = false;
    CLI::App* query =
        app.add_subcommand("query", "Run a query script (FILE, or standard input when FILE is - or absent).");
    query->add_option("FILE", queryFile, "Query script");
    CLI::Option* csvOpt = query->add_flag("--csv", csv, "Print the result as CSV");
    CLI::Option* gnuplotOpt = query->add_flag("--gnuplot", gnuplot, "Print the result as Gnuplot data");
    csvOpt->excludes(gnuplotOpt);

    CLI::App* selftest = app.add_subcommand("selftest", "Run the built-in self-check suite.");

    CLI11_PARSE(app, argc, argv);

    if (solve->parsed())
        return runSolve(modelPath, verbose);
    if (query->parsed())
        return runQuery(queryFile, csv ? QueryOutput::Csv : gnuplot ? QueryOutput::Gnuplot : QueryOutput::Table);
    if (selftest->parsed())
        return runSelftest();
    return 1;
}
