// The manual pages as the build configures them: each renders without a warning, through
// groff and through man, and chainwell-cli(1) documents every command and option that the
// tool's own --help lists, so that the page cannot fall behind the code: each command has
// a subsection of its own and each option a tagged paragraph.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/Command.h"

namespace {

namespace fs = std::filesystem;
using testsupport::runCommand;
using testsupport::shellQuoted;

const std::string kManDir = std::string(CHAINWELL_BUILD_DIR) + "/man";

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

bool haveTool(const std::string& tool)
{
    return runCommand("command -v " + tool + " >/dev/null 2>&1").status == 0;
}

// The lines of one section of CLI11's help ("Options:", "Subcommands:"), up to the next
// line that is empty or not indented.
std::vector<std::string> helpSection(const std::string& help, const std::string& heading)
{
    std::vector<std::string> section;
    bool inside = false;
    for (const std::string& line : lines(help)) {
        if (line == heading) {
            inside = true;
        } else if (inside) {
            if (line.empty() || line[0] != ' ')
                break;
            section.push_back(line);
        }
    }
    return section;
}

// Every option named in the "Options:" section of a help text.
std::set<std::string> helpOptions(const std::string& help)
{
    std::set<std::string> options;
    const std::regex option("(^|[\\s,])(--?[A-Za-z][A-Za-z0-9-]*)");
    for (const std::string& line : helpSection(help, "Options:"))
        for (std::sregex_iterator it(line.begin(), line.end(), option), end; it != end; ++it)
            options.insert((*it)[2]);
    return options;
}

std::string cliHelp(const std::string& command)
{
    const testsupport::CommandResult help = runCommand(shellQuoted(CHAINWELL_CLI) + " " + command + " --help");
    EXPECT_EQ(0, help.status) << command;
    return help.output;
}

// The page as plain text, without hyphenation and with lines long enough that no
// paragraph is broken.
std::string rendered(const std::string& page)
{
    return runCommand("groff -man -Tascii -P-cbou -rHY=0 -rLL=1000n " + shellQuoted(page) + " 2>/dev/null").output;
}

// The options of the tagged paragraphs of a rendered page: a tag is a line that starts
// with "-" after its indentation, up to two blanks; its options are separated by ", ".
std::set<std::string> taggedOptions(const std::string& text)
{
    std::set<std::string> options;
    for (const std::string& line : lines(text)) {
        const std::string::size_type start = line.find_first_not_of(' ');
        if (start == std::string::npos || line[start] != '-')
            continue;
        const std::string tag = line.substr(start, line.find("  ", start) - start);
        std::istringstream items(std::regex_replace(tag, std::regex(", "), "\n"));
        for (std::string item; std::getline(items, item);)
            options.insert(item.substr(0, item.find(' ')));
    }
    return options;
}

std::vector<std::string> pages()
{
    std::vector<std::string> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(kManDir))
        if (entry.path().extension() == ".1")
            found.push_back(entry.path().string());
    return found;
}

TEST(ManPages, RenderWithoutWarnings)
{
    ASSERT_TRUE(haveTool("groff") && haveTool("man")) << "groff or man is missing: run scripts/install-deps";
    const std::vector<std::string> found = pages();
    ASSERT_TRUE(fs::exists(kManDir + "/chainwell-cli.1"));
#ifdef CHAINWELL_WITH_APP
    ASSERT_TRUE(fs::exists(kManDir + "/chainwell.1"));
#endif
    for (const std::string& page : found) {
        SCOPED_TRACE(page);
        const testsupport::CommandResult groff = runCommand("groff -man -ww -z " + shellQuoted(page) + " 2>&1");
        EXPECT_EQ(0, groff.status);
        EXPECT_EQ("", groff.output);
        const testsupport::CommandResult man =
            runCommand("LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l " + shellQuoted(page) + " 2>&1 >/dev/null");
        EXPECT_EQ(0, man.status);
        EXPECT_EQ("", man.output);
        // The version is filled in.
        EXPECT_EQ(std::string::npos, rendered(page).find('@'));
    }
}

TEST(ManPages, CliPageDocumentsEveryCommandAndOption)
{
    ASSERT_TRUE(haveTool("groff")) << "groff is missing: run scripts/install-deps";
    const std::string text = rendered(kManDir + "/chainwell-cli.1");
    ASSERT_NE("", text);
    const std::set<std::string> tags = taggedOptions(text);

    const std::string help = cliHelp("");
    std::vector<std::string> commands;
    for (const std::string& line : helpSection(help, "Subcommands:")) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        commands.push_back(command);
    }
    ASSERT_FALSE(commands.empty()) << help;
    for (const std::string& option : helpOptions(help))
        EXPECT_TRUE(tags.count(option)) << "option " << option << " has no paragraph in the page";
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        EXPECT_TRUE(std::regex_search(text, std::regex("\n   " + command + "( [^\n]*)?\n")))
            << "command " << command << " has no subsection in the page";
        const std::set<std::string> options = helpOptions(cliHelp(command));
        EXPECT_FALSE(options.empty());
        for (const std::string& option : options)
            EXPECT_TRUE(tags.count(option)) << "option " << option << " has no paragraph in the page";
    }
}

}  // namespace
