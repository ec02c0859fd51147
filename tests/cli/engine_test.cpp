// `solve --engine`: the sequential engine is the plain solve; petsc solves where the tool
// was built with PETSc and MPI and is a usage error, said as such, where it was not.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "support/Files.h"
#include "support/ScratchDir.h"

namespace {

using testsupport::readFile;
using testsupport::writeFile;

class EngineCli : public testsupport::ScratchDirTest {
protected:
    int cli(const std::string& args)
    {
        const std::string cmd =
            "cd '" + dir + "' && '" CHAINWELL_CLI "' solve " + args + " >stdout.txt 2>stderr.txt </dev/null";
        const int w = std::system(cmd.c_str());
        return WIFEXITED(w) ? WEXITSTATUS(w) : -1;
    }
};

TEST_F(EngineCli, PetscSolvesOrIsAUsageErrorOfItsOwn)
{
    writeFile(dir + "/two.mdl", "module two[2];\n[0]->1 [1];\n[1]->2 [0];\n");
    ASSERT_EQ(cli("--engine sequential two.mdl"), 0);
    EXPECT_EQ(readFile(dir + "/two.pbt"), "module two[2];\n0.666667\n0.333333\n");
    std::remove((dir + "/two.pbt").c_str());
    const int status = cli("--engine petsc two.mdl");
    if (status == 2) {
        EXPECT_EQ(readFile(dir + "/stderr.txt"),
                  "chainwell-cli: --engine petsc: this chainwell-cli was built without PETSc and MPI\n"
                  "Run with --help for more information.\n");
        EXPECT_FALSE(testsupport::fileExists(dir + "/two.pbt"));
    } else {
        EXPECT_EQ(status, 0) << readFile(dir + "/stderr.txt");
        EXPECT_EQ(readFile(dir + "/two.pbt"), "module two[2];\n0.666667\n0.333333\n");
    }
}

}  // namespace
