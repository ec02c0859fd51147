// The command lines that the README and the pages of walkthroughs (sweeps and plots,
// transient analysis) show as run from the shell ("    $ " and the command),
// run as they are written: in a scratch copy of examples/, `cd examples && ` dropped and
// the path of the built tool put in. Each must exit 0; the lines shown below a command, up
// to the next that is not indented, are its standard output; a plot it writes must be a
// PNG file.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/Command.h"
#include "support/Files.h"
#include "support/ScratchDir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::runCommand;
using testsupport::shellQuoted;

struct ShownCommand {
    int line;  // from 1
    std::string command;
};

std::vector<ShownCommand> shownCommands(const std::string& document)
{
    const std::string prompt = "    $ ";
    std::vector<ShownCommand> commands;
    std::istringstream lines(document);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        if (line.rfind(prompt, 0) == 0)
            commands.push_back(ShownCommand{number, line.substr(prompt.size())});
    }
    return commands;
}

// The lines right below line `after` that are indented by four blanks, without the blanks.
std::string shownOutput(const std::string& document, int after)
{
    std::istringstream lines(document);
    std::string output;
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        if (++number <= after)
            continue;
        if (line.rfind("    ", 0) != 0 || line.rfind("    $ ", 0) == 0)
            break;
        output += line.substr(4) + "\n";
    }
    return output;
}

// Runs every command shown in the document at `relative` (from the source root), in order,
// in the fixture's copy of the examples.
void runShownCommands(const std::string& relative, const std::string& dir)
{
    const std::string document = readFile(std::string(CHAINWELL_SOURCE_DIR) + "/" + relative);
    const std::vector<ShownCommand> commands = shownCommands(document);
    ASSERT_FALSE(commands.empty());
    const std::string tool = "../build/src/cli/chainwell-cli";
    for (const ShownCommand& shown : commands) {
        SCOPED_TRACE(relative + ":" + std::to_string(shown.line) + ": " + shown.command);
        std::string command = shown.command;
        if (command.rfind("cd examples && ", 0) == 0)
            command = command.substr(15);
        ASSERT_EQ(command.rfind(tool, 0), 0u);
        command = shellQuoted(CHAINWELL_CLI) + command.substr(tool.size());
        const testsupport::CommandResult run = runCommand("cd " + shellQuoted(dir) + " && " + command);
        EXPECT_EQ(run.status, 0);
        const std::string output = shownOutput(document, shown.line);
        if (!output.empty()) {
            EXPECT_EQ(run.output, output);
        }
        const std::size_t plot = command.find("--plot ");
        if (plot != std::string::npos) {
            const std::string file = command.substr(plot + 7, command.find(' ', plot + 7) - plot - 7);
            ASSERT_TRUE(testsupport::fileExists(dir + "/" + file)) << file;
            EXPECT_EQ(readFile(dir + "/" + file).substr(1, 3), "PNG") << file;
        }
    }
}

class ReadmeExamples : public testsupport::ScratchDirTest, public ::testing::WithParamInterface<const char*> { };

TEST_P(ReadmeExamples, CommandsRunAsShown)
{
    for (const char* name : {"mm1k.mdl", "mm1k.ecta", "bufferexample.mdl", "bufferexample.ecta", "ruin.mdl",
                             "ruin.ecta", "ruin-times.ecta"})
        fs::copy_file(std::string(CHAINWELL_SOURCE_DIR) + "/examples/" + name, path(name));
    runShownCommands(GetParam(), dir);
}

INSTANTIATE_TEST_SUITE_P(Documents, ReadmeExamples,
                         ::testing::Values("README.md", "docs/sweeps-and-plots.md", "docs/transient.md"));

}  // namespace
