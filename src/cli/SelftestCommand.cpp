// chainwell-cli selftest: runs the built-in self-check suite and writes its report on
// standard output; exit 0 only when it ends with "All succeeded".
#include <iostream>

#include <CLI/CLI.hpp>

#include "Commands.h"
#include "core/CoreApi.h"

namespace {

class SelftestCommand : public Command {
public:
    CLI::App* add(CLI::App& tool) override
    {
        return tool.add_subcommand("selftest", "Run the built-in self-check suite.");
    }
    int run(char**) override { return chainwell::runSelfcheck(std::cout).passed() ? 0 : 1; }
};

}  // namespace

std::unique_ptr<Command> makeSelftestCommand()
{
    return std::make_unique<SelftestCommand>();
}
