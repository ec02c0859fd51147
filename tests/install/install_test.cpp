// The installation as a user gets it: `cmake --install` of this build into a scratch
// prefix puts every file where it belongs, the window would find its icon and README under
// that prefix (whatever prefix the build was configured with), and the installed
// chainwell-cli solves and queries the installed example from there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/DataPaths.h"
#include "support/Command.h"
#include "support/Files.h"
#include "support/ScratchDir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::fileExists;
using testsupport::readFile;
using testsupport::runCommand;
using testsupport::shellQuoted;

const std::string kBuildDir = CHAINWELL_BUILD_DIR;
const std::string kSourceDir = CHAINWELL_SOURCE_DIR;

class Installed : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        prefix = new testsupport::ScratchDir("chainwell-prefix");
        installed = runCommand("cmake --install " + shellQuoted(kBuildDir) + " --prefix " +
                               shellQuoted(prefix->path()) + " 2>&1");
    }
    static void TearDownTestSuite()
    {
        delete prefix;
        prefix = nullptr;
    }
    void SetUp() override { ASSERT_EQ(0, installed.status) << installed.output; }

    static std::string file(const std::string& name) { return prefix->file(name); }

    static testsupport::ScratchDir* prefix;
    static testsupport::CommandResult installed;
};

testsupport::ScratchDir* Installed::prefix = nullptr;
testsupport::CommandResult Installed::installed;

TEST_F(Installed, EveryFileWhereItBelongs)
{
    const struct {
        const char* installed;
        std::string source;  // "" when the file is made by the build
    } files[] = {
        {"bin/chainwell-cli", ""},
        {"share/man/man1/chainwell-cli.1", ""},
        {"share/bash-completion/completions/chainwell-cli", kSourceDir + "/data/chainwell-cli.bash"},
        {"share/doc/chainwell/README.md", kSourceDir + "/README.md"},
        {"share/doc/chainwell/docs/model-language.md", kSourceDir + "/docs/model-language.md"},
        {"share/doc/chainwell/docs/query-language.md", kSourceDir + "/docs/query-language.md"},
        {"share/doc/chainwell/docs/screenshot.png", kSourceDir + "/docs/screenshot.png"},
        {"share/doc/chainwell/examples/bufferexample.mdl", kSourceDir + "/examples/bufferexample.mdl"},
        {"share/doc/chainwell/examples/bufferexample.ecta", kSourceDir + "/examples/bufferexample.ecta"},
        // The examples the transient and Python documents use.
        {"share/doc/chainwell/examples/mm1k.mdl", kSourceDir + "/examples/mm1k.mdl"},
        {"share/doc/chainwell/examples/ruin.mdl", kSourceDir + "/examples/ruin.mdl"},
        {"share/doc/chainwell/examples/ruin-times.ecta", kSourceDir + "/examples/ruin-times.ecta"},
#ifdef CHAINWELL_WITH_APP
        {"bin/chainwell", ""},
        {"share/man/man1/chainwell.1", ""},
        {"share/chainwell/cw-sphere.png", kSourceDir + "/data/cw-sphere.png"},
        {"share/icons/hicolor/128x128/apps/chainwell.png", kSourceDir + "/data/cw-sphere.png"},
        {"share/applications/chainwell.desktop", kSourceDir + "/data/chainwell.desktop"},
#endif
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.installed);
        ASSERT_TRUE(fileExists(file(f.installed)));
        if (!f.source.empty()) {
            EXPECT_EQ(readFile(f.source), readFile(file(f.installed)));
        }
    }
}

// The paths the window uses, for its executable under the scratch prefix: the files
// installed there. The build was configured for another prefix.
TEST_F(Installed, WindowFindsItsFilesUnderItsOwnPrefix)
{
    const DataPaths paths = data_paths_for(file("bin/chainwell"));
    EXPECT_EQ(file("share/chainwell/cw-sphere.png"), paths.icon);
    EXPECT_EQ(file("share/doc/chainwell/README.md"), paths.readme);
#ifdef CHAINWELL_WITH_APP
    EXPECT_TRUE(fileExists(paths.icon));
#endif
    EXPECT_TRUE(fileExists(paths.readme));
}

TEST_F(Installed, CliSolvesAndQueriesTheInstalledExample)
{
    const testsupport::ScratchDir work("chainwell-work");
    for (const char* name : {"bufferexample.mdl", "bufferexample.ecta"})
        fs::copy_file(file(std::string("share/doc/chainwell/examples/") + name), work.file(name));
    const std::string cli = shellQuoted(file("bin/chainwell-cli"));
    const std::string cd = "cd " + shellQuoted(work.path()) + " && ";

    const testsupport::CommandResult solve = runCommand(cd + cli + " solve bufferexample.mdl 2>&1");
    EXPECT_EQ(0, solve.status);
    EXPECT_EQ(0u, solve.output.find("Model solved in ")) << solve.output;
    const testsupport::CommandResult query = runCommand(cd + cli + " query bufferexample.ecta 2>&1");
    EXPECT_EQ(0, query.status);
    EXPECT_EQ(" Lw \n  9 \n", query.output);
    const testsupport::CommandResult version = runCommand(cli + " --version 2>&1");
    EXPECT_EQ(0, version.status);
    EXPECT_EQ("chainwell-cli " CHAINWELL_VERSION "\n", version.output);
}

#ifdef CHAINWELL_PYTHON
// The Python module goes where the Python it was built for reads the modules of this
// prefix (lib/python3.X/dist-packages), and imported from there it solves a model.
TEST_F(Installed, PythonModuleIsImportedFromThePrefix)
{
    const std::string python = shellQuoted(CHAINWELL_PYTHON);
    const testsupport::CommandResult version =
        runCommand(python + " -c 'import sys; print(\"%d.%d\" % sys.version_info[:2], end=\"\")'");
    ASSERT_EQ(0, version.status) << version.output;
    const std::string folder = file("lib/python" + version.output + "/dist-packages");
    ASSERT_TRUE(fs::is_directory(folder));
    const testsupport::ScratchDir work("chainwell-work");
    fs::copy_file(file("share/doc/chainwell/examples/bufferexample.mdl"), work.file("bufferexample.mdl"));
    const testsupport::CommandResult solved = runCommand(
        "cd " + shellQuoted(work.path()) + " && PYTHONPATH=" + shellQuoted(folder) + " " + python +
        " -c 'import chainwell; print(chainwell.__file__); print(chainwell.solve(\"bufferexample.mdl\").rows)' "
        "2>&1");
    EXPECT_EQ(0, solved.status) << solved.output;
    EXPECT_EQ(0u, solved.output.find(folder + "/chainwell.")) << solved.output;
    EXPECT_NE(std::string::npos, solved.output.find("\n200\n")) << solved.output;
}
#endif

#ifdef CHAINWELL_WITH_APP
// Run from the build tree, the window finds the copies the build puts beside it.
TEST(BuildTree, WindowFindsTheFilesBesideIt)
{
    const std::string appDir = kBuildDir + "/src/app";
    const DataPaths paths = data_paths_for(appDir + "/chainwell");
    EXPECT_EQ(appDir + "/cw-sphere.png", paths.icon);
    EXPECT_EQ(appDir + "/README.md", paths.readme);
    EXPECT_EQ(readFile(kSourceDir + "/README.md"), readFile(paths.readme));
}
#endif

}  // namespace
