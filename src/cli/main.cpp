// chainwell-cli: solve and query Markov models from scripts, without a display. Each
// command keeps its own options (Commands.h); main adds them all to the tool, parses the
// command line and runs the command that was given.
#include <clocale>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "Commands.h"
#include "platform/LargeAllocations.h"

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

    // In the order --help lists them.
    std::vector<std::unique_ptr<Command>> commands;
    for (auto make : {makeSolveCommand, makeQueryCommand, makeSelftestCommand, makeSweepCommand, makeTransientCommand,
                      makeAbsorbCommand, makeExportCommand})
        commands.push_back(make());
    std::vector<CLI::App*> subcommands;
    for (const std::unique_ptr<Command>& command : commands)
        subcommands.push_back(command->add(app));

    // A first word that is no option and no command is named as such.
    const std::string first = argc > 1 ? argv[1] : "";
    bool known = first.empty() || first[0] == '-';
    for (const CLI::App* subcommand : subcommands)
        known = known || subcommand->get_name() == first;
    if (!known) {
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
    for (std::size_t i = 0; i < commands.size(); ++i)
        if (subcommands[i]->parsed())
            return finishOutput(commands[i]->run(argv));
    return 1;
}
