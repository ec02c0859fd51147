// The examples of the language references, run as they are shown. Each document is read
// for its fenced blocks, in order: a `model [FILE [OPTIONS]]` block is written to FILE
// (example.mdl by default) in a scratch directory and solved with chainwell-cli, given the
// OPTIONS; a `query` block is run
// by `chainwell-cli query` there; the `expected ...` blocks after them say what must come
// out:
//   expected map|val|mtx|pbt   the whole generated file of the model before
//   expected errors            the syntax error lines the solve printed (status 1)
//   expected                   the query's result table (status 0)
//   expected error             what the query printed on standard error (status 1)
// Lines are compared without their trailing blanks, and the line number of the source file
// in a query error's "(Source file: F line: N)" is not compared. Every query block must be
// followed by at least one expected block; a model block without one must solve (status
// 0). A failure names the document and the line of the block.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/Command.h"
#include "support/Files.h"
#include "support/ScratchDir.h"

namespace {

using testsupport::readFile;
using testsupport::runCommand;
using testsupport::shellQuoted;

struct Block {
    int line;          // of the opening fence, from 1
    std::string kind;  // the first word of the info string
    std::string arg;   // the rest of it
    std::string text;
};

std::vector<Block> fencedBlocks(const std::string& document)
{
    std::vector<Block> blocks;
    std::istringstream in(document);
    std::string line;
    int number = 0;
    Block* open = nullptr;
    while (std::getline(in, line)) {
        ++number;
        if (line.compare(0, 3, "```") != 0) {
            if (open)
                open->text += line + "\n";
            continue;
        }
        if (open) {
            open = nullptr;
            continue;
        }
        std::istringstream info(line.substr(3));
        Block block{number, "", "", ""};
        info >> block.kind;
        std::getline(info >> std::ws, block.arg);
        blocks.push_back(block);
        open = &blocks.back();
    }
    EXPECT_EQ(nullptr, open) << "a fence is not closed";
    return blocks;
}

// Each line without its trailing blanks; the source line of query errors masked.
std::string normalised(const std::string& text)
{
    std::string out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        line.erase(line.find_last_not_of(" \t") + 1);
        out += std::regex_replace(line, std::regex("^ \\(Source file: (\\S+) line: [0-9]+\\)$"),
                                  " (Source file: $1 line: N)") +
               "\n";
    }
    return out;
}

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
    std::string model;  // the model's file name, for a solve
};

class LanguageExamples : public testsupport::ScratchDirTest {
protected:
    CliRun cli(const std::string& args, const std::string& input)
    {
        testsupport::writeFile(path("stdin.txt"), input);
        const testsupport::CommandResult result =
            runCommand("cd " + shellQuoted(dir) + " && " + shellQuoted(CHAINWELL_CLI) + " " + args +
                       " <stdin.txt >stdout.txt 2>stderr.txt");
        return CliRun{result.status, readFile(path("stdout.txt")), readFile(path("stderr.txt")), ""};
    }

    void check(const Block& expected, const CliRun& run)
    {
        const bool solve = !run.model.empty();
        if (expected.kind != "expected") {
            ADD_FAILURE() << "a '" << expected.kind << "' block where an expected block belongs";
        } else if (solve && expected.arg == "errors") {
            EXPECT_EQ(1, run.status) << run.err;
            std::string lines;
            std::istringstream err(run.err);
            for (std::string line; std::getline(err, line);)
                if (line.compare(0, run.model.size() + 1, run.model + ":") == 0)
                    lines += line + "\n";
            EXPECT_EQ(normalised(expected.text), normalised(lines));
        } else if (solve && std::regex_match(expected.arg, std::regex("map|val|mtx|pbt"))) {
            const std::string stem = run.model.substr(0, run.model.rfind('.'));
            EXPECT_EQ(normalised(expected.text), normalised(readFile(path(stem + "." + expected.arg))));
        } else if (!solve && expected.arg.empty()) {
            EXPECT_EQ(0, run.status) << run.err;
            EXPECT_EQ(normalised(expected.text), normalised(run.out));
        } else if (!solve && expected.arg == "error") {
            EXPECT_EQ(1, run.status) << run.out;
            EXPECT_EQ(normalised(expected.text), normalised(run.err));
        } else {
            ADD_FAILURE() << "'expected " << expected.arg << "' does not go with a " << (solve ? "model" : "query");
        }
    }

    // Runs every example of the document and returns how many were checked.
    int runDocument(const std::string& name)
    {
        const std::string document = readFile(std::string(CHAINWELL_SOURCE_DIR) + "/docs/" + name);
        EXPECT_NE("", document) << name;
        int examples = 0;
        CliRun last;
        std::string pending;  // the example not yet followed by an expected block, if any
        // An example without expected blocks: a model must have solved; a query is an error.
        auto unchecked = [&]() {
            if (pending.empty())
                return;
            SCOPED_TRACE(pending);
            if (last.model.empty())
                ADD_FAILURE() << "the query has no expected block";
            else
                EXPECT_EQ(0, last.status) << last.err;
        };
        for (const Block& block : fencedBlocks(document)) {
            const std::string where =
                "docs/" + name + ":" + std::to_string(block.line) + " (" + block.kind + " " + block.arg + ")";
            if (block.kind == "model" || block.kind == "query") {
                unchecked();
                SCOPED_TRACE(where);
                if (block.kind == "model") {
                    // The file name, then the options of the solve, if any.
                    std::istringstream words(block.arg);
                    std::string file, options;
                    words >> file;
                    std::getline(words >> std::ws, options);
                    if (file.empty())
                        file = "example.mdl";
                    testsupport::writeFile(path(file), block.text);
                    last = cli("solve " + options + " " + shellQuoted(file), "");
                    last.model = file;
                } else {
                    last = cli("query", block.text);
                }
                pending = where;
                ++examples;
            } else if (block.kind == "expected") {
                SCOPED_TRACE(where);
                EXPECT_GT(examples, 0) << "an expected block without an example before it";
                check(block, last);
                pending.clear();
            }
        }
        unchecked();
        return examples;
    }
};

TEST_F(LanguageExamples, ModelLanguage)
{
    EXPECT_GE(runDocument("model-language.md"), 5);
}

TEST_F(LanguageExamples, QueryLanguage)
{
    EXPECT_GE(runDocument("query-language.md"), 5);
}

}  // namespace
