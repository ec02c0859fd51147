// The Debian package: `cpack -G DEB` in the build folder makes it (into a scratch
// directory), its dependencies are the libraries the binaries need, and unpacked into a
// scratch root (dpkg -x) its chainwell-cli solves and queries the bundled example and
// passes its self-check, the window's data paths lead to the files of that root, and the
// desktop entry is valid.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "platform/DataPaths.h"
#include "support/Command.h"
#include "support/Files.h"
#include "support/LimitedChild.h"
#include "support/ScratchDir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::fileExists;
using testsupport::runCommand;
using testsupport::shellQuoted;

bool haveTool(const std::string& tool)
{
    return runCommand("command -v " + tool + " >/dev/null 2>&1").status == 0;
}

TEST(DebianPackage, UnpackedPackageSolvesQueriesAndPassesItsSelfCheck)
{
#if TESTSUPPORT_ADDRESS_SANITIZER
    GTEST_SKIP() << "a package is made from a build without sanitizers";
#endif
    for (const char* tool : {"cpack", "dpkg-deb", "dpkg-shlibdeps", "desktop-file-validate"})
        ASSERT_TRUE(haveTool(tool)) << tool << " is missing: run scripts/install-deps";
    const testsupport::ScratchDir out("chainwell-deb");
    const testsupport::CommandResult pack = runCommand("cd " + shellQuoted(CHAINWELL_BUILD_DIR) +
                                                       " && cpack -G DEB -B " + shellQuoted(out.path()) + " 2>&1");
    ASSERT_EQ(0, pack.status) << pack.output;
    std::string deb;
    for (const fs::directory_entry& entry : fs::directory_iterator(out.path()))
        if (entry.path().extension() == ".deb")
            deb = entry.path().string();
    ASSERT_NE("", deb) << pack.output;
    EXPECT_TRUE(std::regex_match(fs::path(deb).filename().string(),
                                 std::regex("chainwell_" CHAINWELL_VERSION "_[a-z0-9]+\\.deb")))
        << deb;

    // Dependencies computed from the binaries: at least the C library and the BLAS.
    const std::string depends = runCommand("dpkg-deb -f " + shellQuoted(deb) + " Depends").output;
    EXPECT_NE(std::string::npos, depends.find("libc6")) << depends;
    EXPECT_NE(std::string::npos, depends.find("libopenblas")) << depends;
    EXPECT_EQ("chainwell\n", runCommand("dpkg-deb -f " + shellQuoted(deb) + " Package").output);

    const testsupport::ScratchDir root("chainwell-root");
    ASSERT_EQ(0, runCommand("dpkg -x " + shellQuoted(deb) + " " + shellQuoted(root.path())).status);
    const std::string usr = root.file("usr");
    ASSERT_TRUE(fileExists(usr + "/bin/chainwell-cli"));
    for (const char* file : {"share/man/man1/chainwell-cli.1", "share/bash-completion/completions/chainwell-cli",
                             "share/doc/chainwell/README.md", "share/doc/chainwell/docs/model-language.md",
                             "share/doc/chainwell/docs/query-language.md"})
        EXPECT_TRUE(fileExists(usr + "/" + file)) << file;

    const testsupport::ScratchDir work("chainwell-work");
    for (const char* name : {"bufferexample.mdl", "bufferexample.ecta"})
        fs::copy_file(usr + "/share/doc/chainwell/examples/" + name, work.file(name));
    const std::string cli = shellQuoted(usr + "/bin/chainwell-cli");
    const std::string cd = "cd " + shellQuoted(work.path()) + " && ";
    const testsupport::CommandResult solve = runCommand(cd + cli + " solve bufferexample.mdl 2>&1");
    EXPECT_EQ(0, solve.status);
    EXPECT_TRUE(std::regex_match(solve.output, std::regex("Model solved in [0-9]+ s\\.\n"))) << solve.output;
    const testsupport::CommandResult query = runCommand(cd + cli + " query bufferexample.ecta 2>&1");
    EXPECT_EQ(0, query.status);
    EXPECT_EQ(" Lw \n  9 \n", query.output);
    const testsupport::CommandResult selftest = runCommand(cli + " selftest 2>&1");
    EXPECT_EQ(0, selftest.status) << selftest.output;
    EXPECT_NE(std::string::npos, selftest.output.find("\nAll succeeded\n")) << selftest.output;

#ifdef CHAINWELL_PYTHON
    // The Python module, in Debian's folder of the modules of every Python 3; imported
    // from the unpacked root, it solves the example.
    const std::string contents = runCommand("dpkg-deb -c " + shellQuoted(deb)).output;
    EXPECT_TRUE(std::regex_search(contents, std::regex(" \\./usr/lib/python3/dist-packages/chainwell\\.[^/]*\\.so\n")))
        << contents;
    const testsupport::CommandResult imported = runCommand(
        cd + "PYTHONPATH=" + shellQuoted(usr + "/lib/python3/dist-packages") + " " + shellQuoted(CHAINWELL_PYTHON) +
        " -c 'import chainwell; print(chainwell.solve(\"bufferexample.mdl\").rows)' 2>&1");
    EXPECT_EQ(0, imported.status) << imported.output;
    EXPECT_EQ("200\n", imported.output);
#endif

#ifdef CHAINWELL_WITH_APP
    ASSERT_TRUE(fileExists(usr + "/bin/chainwell"));
    const DataPaths paths = data_paths_for(usr + "/bin/chainwell");
    EXPECT_EQ(usr + "/share/chainwell/cw-sphere.png", paths.icon);
    EXPECT_TRUE(fileExists(paths.icon));
    EXPECT_EQ(usr + "/share/doc/chainwell/README.md", paths.readme);
    EXPECT_TRUE(fileExists(usr + "/share/icons/hicolor/128x128/apps/chainwell.png"));
    EXPECT_TRUE(fileExists(usr + "/share/man/man1/chainwell.1"));

    // Hints (advice on categories) are allowed; errors and warnings are not.
    const std::string entry = usr + "/share/applications/chainwell.desktop";
    const testsupport::CommandResult validate = runCommand("desktop-file-validate " + shellQuoted(entry) + " 2>&1");
    EXPECT_EQ(0, validate.status) << validate.output;
    EXPECT_EQ(std::string::npos, validate.output.find("error:")) << validate.output;
    EXPECT_EQ(std::string::npos, validate.output.find("warning:")) << validate.output;
#endif
}

}  // namespace
