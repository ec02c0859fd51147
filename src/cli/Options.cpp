// The options that several commands of chainwell-cli share: the plot's and those of the
// commands that print a table of query rows.
#include <CLI/CLI.hpp>

#include "Commands.h"
#include "plot/Plot.h"

const char* const kDoubleHelp =
    "Read the model's numbers and keep its rates in double precision (the model format reads 32-bit floats)";

namespace {

// The plot file's check while the options are parsed: "" or why its name will not do.
std::string plotFileCheck(const std::string& path)
{
    chainwell::PlotFormat format;
    std::string error;
    return chainwell::plotFormatFor(path, format, error) ? std::string() : error;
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

}  // namespace

void addPlotOptions(CLI::App* command, PlotRequest& plot, std::string& yNames, const char* plotHelp, const char* yHelp)
{
    CLI::Option* plotOpt = command->add_option("--plot", plot.file, plotHelp);
    plotOpt->type_name("FILE")->check(CLI::Validator(plotFileCheck, "FILE.png|FILE.svg"));
    command->add_option("--x", plot.x, "The plot's x column (default: the first)")->type_name("NAME")->needs(plotOpt);
    command->add_option("--y", yNames, yHelp)->type_name("NAME,...")->needs(plotOpt);
    command->add_flag("--logx", plot.logX, "Draw the plot's x axis logarithmic (points with x <= 0 left out)")
        ->needs(plotOpt);
    command->add_flag("--logy", plot.logY, "Draw the plot's y axis logarithmic (points with y <= 0 left out)")
        ->needs(plotOpt);
}

void splitPlotColumns(CLI::App* command, const std::string& yNames, PlotRequest& plot)
{
    if (command->count("--y") > 0)
        plot.y = splitNames(yNames);
}

void TableOptions::add(CLI::App* command, const Help& help)
{
    command->add_option("-D", defines, help.defines)->type_name("NAME=VALUE")->allow_extra_args(false);
    CLI::Option* csvOpt = command->add_flag("--csv", csv, "Print the result as CSV");
    CLI::Option* gnuplotOpt = command->add_flag("--gnuplot", gnuplot, "Print the result as Gnuplot data");
    csvOpt->excludes(gnuplotOpt);
    command->add_option("--precision", precision, help.precision)->check(CLI::Range(kMinPrecision, kMaxPrecision));
    command->add_flag("-v,--verbose", verbose, "Show the progress on standard error even when it is no terminal");
    command->add_flag("--double", doublePrecision, kDoubleHelp);
    addPlotOptions(command, plot, yNames, "Also write a plot of the table to FILE.png or FILE.svg", help.y);
}

void TableOptions::finish(CLI::App* command, std::size_t varied)
{
    splitPlotColumns(command, yNames, plot);
    plot.varied = varied;
}
