// The bash completion of chainwell-cli, sourced in bash and asked as bash asks it (the
// words of the line in COMP_WORDS, the word under the cursor in COMP_CWORD) in a scratch
// directory of models, queries, other files and directories: a table of command lines
// and the candidates each must give, and a check that every command and option the
// tool's --help lists is offered, so that the completion cannot fall behind the code.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/Command.h"
#include "support/Files.h"
#include "support/ScratchDir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::runCommand;
using testsupport::shellQuoted;

const std::string kCompletion = std::string(CHAINWELL_SOURCE_DIR) + "/data/chainwell-cli.bash";

class Completion : public testsupport::ScratchDirTest {
protected:
    void SetUp() override
    {
        for (const char* name : {"queue.mdl", "tandem.mdl", "queue.ecta", "notes.txt", "queue.map", "models/m.mdl",
                                 "models/q.ecta", "my dir/x.ecta", "old.png", "old.svg"}) {
            fs::create_directories(fs::path(path(name)).parent_path());
            ASSERT_TRUE(testsupport::writeFile(path(name), ""));
        }
    }

    // The candidates for the command line `words`, the last of which is the word being
    // completed, sorted.
    std::set<std::string> complete(const std::vector<std::string>& words)
    {
        std::string array;
        for (const std::string& word : words)
            array += " " + shellQuoted(word);
        const std::string script = "source " + shellQuoted(kCompletion) + "\nCOMP_WORDS=(" + array +
                                   ")\nCOMP_CWORD=" + std::to_string(words.size() - 1) +
                                   "\n_chainwell_cli\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
        const testsupport::CommandResult run =
            runCommand("cd " + shellQuoted(dir) + " && bash --norc --noprofile -c " + shellQuoted(script) + " 2>&1");
        EXPECT_EQ(0, run.status) << run.output;
        std::set<std::string> candidates;
        std::istringstream lines(run.output);
        for (std::string line; std::getline(lines, line);)
            if (!line.empty())
                candidates.insert(line);
        return candidates;
    }
};

TEST_F(Completion, CommandsOptionsAndFiles)
{
    const struct {
        std::vector<std::string> words;
        std::set<std::string> candidates;
    } cases[] = {
        {{"chainwell-cli", ""}, {"solve", "query", "sweep", "transient", "absorb", "export", "selftest"}},
        {{"chainwell-cli", "t"}, {"transient"}},
        {{"chainwell-cli", "s"}, {"solve", "sweep", "selftest"}},
        {{"chainwell-cli", "-"}, {"-h", "--help", "--version"}},
        {{"chainwell-cli", "--v"}, {"--version"}},
        // Models for solve, query scripts for query, and the directories to look in.
        {{"chainwell-cli", "solve", ""}, {"queue.mdl", "tandem.mdl", "models", "my dir"}},
        {{"chainwell-cli", "solve", "q"}, {"queue.mdl"}},
        {{"chainwell-cli", "solve", "-v", ""}, {"queue.mdl", "tandem.mdl", "models", "my dir"}},
        {{"chainwell-cli", "solve", "models/"}, {"models/m.mdl"}},
        {{"chainwell-cli", "solve", "-"},
         {"-h", "--help", "-v", "--verbose", "--from", "--engine", "--precision", "--double", "-D"}},
        {{"chainwell-cli", "solve", "--engine", ""}, {"sequential", "petsc"}},
        {{"chainwell-cli", "solve", "--engine", "p"}, {"petsc"}},
        {{"chainwell-cli", "query", ""}, {"queue.ecta", "models", "my dir"}},
        {{"chainwell-cli", "query", "--csv", "my"}, {"my dir"}},
        {{"chainwell-cli", "query", "my dir/"}, {"my dir/x.ecta"}},
        {{"chainwell-cli", "query", "--"},
         {"--help", "--csv", "--gnuplot", "--precision", "--plot", "--x", "--y", "--logx", "--logy"}},
        {{"chainwell-cli", "sweep", "--l"}, {"--logx", "--logy"}},
        {{"chainwell-cli", "query", "--g"}, {"--gnuplot"}},
        // Models and query scripts for sweep.
        {{"chainwell-cli", "sweep", ""}, {"queue.mdl", "tandem.mdl", "queue.ecta", "models", "my dir"}},
        {{"chainwell-cli", "sweep", "--v"}, {"--vary", "--verbose"}},
        {{"chainwell-cli", "transient", ""}, {"queue.mdl", "tandem.mdl", "queue.ecta", "models", "my dir"}},
        {{"chainwell-cli", "transient", "--f"}, {"--from"}},
        // The value of an option is no file to read: nothing for a range, a define, a
        // precision or a column name; a picture (and the directories) for --plot.
        {{"chainwell-cli", "sweep", "queue.mdl", "queue.ecta", "--vary", ""}, {}},
        {{"chainwell-cli", "sweep", "-D", ""}, {}},
        {{"chainwell-cli", "transient", "--from", ""}, {}},
        {{"chainwell-cli", "transient", "--times", ""}, {}},
        {{"chainwell-cli", "transient", "--bound", ""}, {}},
        {{"chainwell-cli", "absorb", "--f"}, {"--from"}},
        {{"chainwell-cli", "transient", "--d"}, {"--double"}},
        {{"chainwell-cli", "absorb", "--from", ""}, {}},
        {{"chainwell-cli", "solve", "--precision", ""}, {}},
        {{"chainwell-cli", "solve", "--from", ""}, {}},
        {{"chainwell-cli", "query", "--x", ""}, {}},
        {{"chainwell-cli", "query", "queue.ecta", "--plot", ""}, {"old.png", "old.svg", "models", "my dir"}},
        {{"chainwell-cli", "sweep", "--plot", "o"}, {"old.png", "old.svg"}},
        // export: models, its formats, and any file for -o.
        {{"chainwell-cli", "export", ""}, {"queue.mdl", "tandem.mdl", "models", "my dir"}},
        {{"chainwell-cli", "export", "queue.mdl", "--format", ""}, {"mtx-market", "states"}},
        {{"chainwell-cli", "export", "queue.mdl", "-o", "no"}, {"notes.txt"}},
        {{"chainwell-cli", "selftest", ""}, {"-h", "--help"}},
        {{"chainwell-cli", "bogus", ""}, {}},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& word : c.words)
            line += word + "|";
        SCOPED_TRACE(line);
        EXPECT_EQ(c.candidates, complete(c.words));
    }
}

// Every command of `chainwell-cli --help` and every option of each command's --help is
// among the candidates.
TEST_F(Completion, OffersEveryCommandAndOptionOfTheHelp)
{
    auto help = [](const std::string& command) {
        return runCommand(shellQuoted(CHAINWELL_CLI) + " " + command + " --help").output;
    };
    // The lines of one section of the help, up to the next empty or unindented line.
    auto section = [](const std::string& text, const std::string& heading) {
        std::vector<std::string> found;
        std::istringstream lines(text);
        bool inside = false;
        for (std::string line; std::getline(lines, line);) {
            if (line == heading)
                inside = true;
            else if (inside && (line.empty() || line[0] != ' '))
                break;
            else if (inside)
                found.push_back(line);
        }
        return found;
    };
    const std::regex option("(^|[\\s,])(--?[A-Za-z][A-Za-z0-9-]*)");
    auto checkOptions = [&](const std::string& command) {
        const std::vector<std::string> words = command.empty()
                                                   ? std::vector<std::string>{"chainwell-cli", "-"}
                                                   : std::vector<std::string>{"chainwell-cli", command, "-"};
        const std::set<std::string> offered = complete(words);
        for (const std::string& line : section(help(command), "Options:"))
            for (std::sregex_iterator it(line.begin(), line.end(), option), end; it != end; ++it)
                EXPECT_TRUE(offered.count((*it)[2])) << "'" << command << "' does not offer " << (*it)[2];
    };

    checkOptions("");
    const std::set<std::string> commands = complete({"chainwell-cli", ""});
    const std::vector<std::string> listed = section(help(""), "Subcommands:");
    ASSERT_FALSE(listed.empty());
    for (const std::string& line : listed) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        EXPECT_TRUE(commands.count(command)) << "command " << command << " is not offered";
        checkOptions(command);
    }
}

}  // namespace
