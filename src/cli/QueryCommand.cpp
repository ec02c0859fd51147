// chainwell-cli query: runs a query script from a file or standard input in the current
// directory and prints the result as the window's table, as CSV or as Gnuplot data.
// Query errors are reported on standard error the way the window's message box shows
// them ("Error running query...", the length-prefixed class name, ":" and the text),
// followed by the line for people (the place of the token and the plain message).
// Ctrl-C stops the query (exit 130). With --plot the result is then also drawn
// (QueryPlot.cpp).
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>

#include <CLI/CLI.hpp>

#include "Commands.h"
#include "Interrupt.h"
#include "core/CoreApi.h"
#include "core/DiagnosticText.h"
#include "ecta/format/ResultFormat.h"

namespace {

// The whole of an open stream; false on a read error (a directory given as the file, an
// input that fails part way).
bool readAll(std::FILE* in, std::string& text)
{
    char chunk[1 << 16];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0)
        text.append(chunk, n);
    return !std::ferror(in);
}

}  // namespace

bool readScript(const std::string& file, std::string& text)
{
    if (file.empty() || file == "-")
        return readAll(stdin, text);
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (!in)
        return false;
    const bool ok = readAll(in, text);
    std::fclose(in);
    return ok;
}

bool readQueryScript(const std::string& file, std::string& text, std::vector<std::string>& loadFolders)
{
    if (!readScript(file, text)) {
        std::cerr << "Error opening file.\n" << file << std::endl;
        return false;
    }
    loadFolders = chainwell::loadFoldersFor(file, "");
    return true;
}

bool parseQueryConstants(const std::vector<std::string>& defines, std::vector<chainwell::QueryConstant>& constants)
{
    DefineValues values;
    if (!parseDefines(defines, values))
        return false;
    for (const auto& value : values) {
        chainwell::QueryConstant constant;
        if (!chainwell::parseQueryConstant(value.first, value.second, constant)) {
            usageError("-D " + value.first + "=" + value.second + ": not a number");
            return false;
        }
        constants.push_back(constant);
    }
    return true;
}

std::string queryFailureReport(const std::string& failure, const std::string& place)
{
    return "Error running query...\n" + failure + "\n" + (place.empty() ? "" : place + "\n");
}

int printResult(QueryOutput output, const std::vector<std::string>& columns,
                const std::list<std::vector<Variant>>* rows, int precision, const PlotRequest& plot, int status)
{
    switch (output) {
    case QueryOutput::Table:
        std::cout << formatQueryResult(columns, rows, precision);
        break;
    case QueryOutput::Csv:
        std::cout << formatQueryResultAsCVS(columns, rows, precision);
        break;
    case QueryOutput::Gnuplot:
        std::cout << formatQueryResultAsGnuPlot(columns, rows, precision);
        break;
    }
    std::cout.flush();
    const int printed = status == 0 && std::cout ? 0 : 1;
    if (plot.file.empty())
        return printed;
    const int plotted = writeQueryPlot(plot, columns, rows);
    return plotted != 0 ? plotted : printed;
}

namespace {

class QueryCommand : public Command {
public:
    CLI::App* add(CLI::App& tool) override
    {
        command =
            tool.add_subcommand("query", "Run a query script (FILE, or standard input when FILE is - or absent).");
        command->add_option("FILE", file, "Query script");
        CLI::Option* csvOpt = command->add_flag("--csv", csv, "Print the result as CSV");
        CLI::Option* gnuplotOpt = command->add_flag("--gnuplot", gnuplot, "Print the result as Gnuplot data");
        csvOpt->excludes(gnuplotOpt);
        command->add_option("--precision", precision, "Significant digits of the numbers printed (17: exact)")
            ->check(CLI::Range(kMinPrecision, kMaxPrecision));
        command->add_option("-D", defines, "Define NAME as the number VALUE for the query (repeatable)")
            ->type_name("NAME=VALUE")
            ->allow_extra_args(false);
        addPlotOptions(command, plot, yNames, "Also write a plot of the result to FILE.png or FILE.svg",
                       "The plot's y columns (default: all others)");
        return command;
    }

    // The script in FILE ("-" or empty: standard input), with the constants of -D defined
    // for it; its loads of relative names look beside FILE first. After the result is
    // printed, its plot when one is asked for.
    int run(char**) override
    {
        splitPlotColumns(command, yNames, plot);
        const QueryOutput output = csv ? QueryOutput::Csv : gnuplot ? QueryOutput::Gnuplot : QueryOutput::Table;
        chainwell::QueryRequest request;
        request.cancel = catchInterrupt();
        request.precision = precision;
        if (!parseQueryConstants(defines, request.constants))
            return kUsageError;
        std::string text;
        if (!readScript(file, text)) {
            std::cerr << "Error opening file.\n" << file << std::endl;
            return 2;
        }
        const std::string clash = chainwell::checkQueryConstants(text, request.constants);
        if (!clash.empty())
            return usageError(clash);
        request.loadFolders = chainwell::loadFoldersFor(file, "");
        if (request.cancel->load())
            return kInterruptedStatus;
        const chainwell::QueryOutcome outcome = chainwell::runQuery(text, request);
        if (outcome.cancelled)
            return kInterruptedStatus;
        if (!outcome.ok) {
            std::cerr << queryFailureReport(chainwell::queryFailureText(outcome),
                                            chainwell::queryErrorLine(outcome, text));
            return 1;
        }
        return printResult(output, outcome.columns, outcome.rows.get(), outcome.precision, plot);
    }

private:
    CLI::App* command = nullptr;
    std::string file;
    bool csv = false;
    bool gnuplot = false;
    int precision = 0;  // of the numbers printed; 0 keeps the six of "%g"
    std::vector<std::string> defines;
    PlotRequest plot;
    std::string yNames;
};

}  // namespace

std::unique_ptr<Command> makeQueryCommand()
{
    return std::make_unique<QueryCommand>();
}
