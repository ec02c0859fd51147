// Where a program finds its icon and README: laid-out trees in a scratch directory (an
// installation under a prefix, a build tree with the files beside the binary, both, and
// neither) and the paths data_paths_for gives for an executable in each. The real
// installation is checked in tests/install.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/DataPaths.h"
#include "support/Files.h"
#include "support/ScratchDir.h"

namespace {

namespace fs = std::filesystem;

TEST(DataPaths, InstalledFilesFirstThenTheBuildTreeThenTheInstalledPaths)
{
    struct Case {
        const char* name;
        std::vector<std::string> files;
        const char* icon;
        const char* readme;
    };
    const Case cases[] = {
        {"installed",
         {"bin/chainwell", "share/chainwell/cw-sphere.png", "share/doc/chainwell/README.md"},
         "share/chainwell/cw-sphere.png",
         "share/doc/chainwell/README.md"},
        {"build tree", {"bin/chainwell", "bin/cw-sphere.png", "bin/README.md"}, "bin/cw-sphere.png", "bin/README.md"},
        {"both: the installation wins",
         {"bin/chainwell", "bin/cw-sphere.png", "bin/README.md", "share/chainwell/cw-sphere.png",
          "share/doc/chainwell/README.md"},
         "share/chainwell/cw-sphere.png",
         "share/doc/chainwell/README.md"},
        {"each file on its own",
         {"bin/chainwell", "bin/cw-sphere.png", "share/doc/chainwell/README.md"},
         "bin/cw-sphere.png",
         "share/doc/chainwell/README.md"},
        {"neither", {"bin/chainwell"}, "share/chainwell/cw-sphere.png", "share/doc/chainwell/README.md"},
        // A directory of the icon's name is no icon.
        {"directory",
         {"bin/chainwell", "bin/cw-sphere.png/x"},
         "share/chainwell/cw-sphere.png",
         "share/doc/chainwell/README.md"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testsupport::ScratchDir prefix;
        for (const std::string& name : c.files) {
            fs::create_directories(fs::path(prefix.file(name)).parent_path());
            ASSERT_TRUE(testsupport::writeFile(prefix.file(name), "x"));
        }
        const DataPaths paths = data_paths_for(prefix.file("bin/chainwell"));
        EXPECT_EQ(paths.icon, prefix.file(c.icon));
        EXPECT_EQ(paths.readme, prefix.file(c.readme));
    }
}

// The executable's own path is absolute and names this test program.
TEST(ExecutablePath, IsThisProgram)
{
    const std::string self = executable_path();
    ASSERT_FALSE(self.empty());
    EXPECT_EQ('/', self.front());
    EXPECT_EQ("platform_tests", fs::path(self).filename().string());
}

}  // namespace
