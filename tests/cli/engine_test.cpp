// `solve --engine`: the sequential engine is the plain solve; petsc solves where the tool
// was built with PETSc and MPI and is a usage error, said as such, where it was not.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/CliRun.h"
#include "support/Files.h"
#include "support/ScratchDir.h"

namespace {

using testsupport::readFile;
using testsupport::writeFile;

class EngineCli : public testsupport::ScratchDirTest {
protected:
    void SetUp() override
    {
        std::filesystem::create_directory(dir + "/out");
        std::filesystem::create_directory(dir + "/tmp");
    }
};

TEST_F(EngineCli, PetscSolvesOrIsAUsageErrorOfItsOwn)
{
    writeFile(dir + "/two.mdl", "module two[2];\n[0]->1 [1];\n[1]->2 [0];\n");
    ASSERT_EQ(testsupport::runCli(dir, "solve --engine sequential two.mdl").status, 0);
    EXPECT_EQ(readFile(dir + "/two.pbt"), "module two[2];\n0.666667\n0.333333\n");
    std::remove((dir + "/two.pbt").c_str());
    const testsupport::CliRun r = testsupport::runCli(dir, "solve --engine petsc two.mdl");
    if (r.status == 2) {
        EXPECT_EQ(r.err, "chainwell-cli: --engine petsc: this chainwell-cli was built without PETSc and MPI\n"
                         "Run with --help for more information.\n");
        EXPECT_FALSE(testsupport::fileExists(dir + "/two.pbt"));
    } else {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(readFile(dir + "/two.pbt"), "module two[2];\n0.666667\n0.333333\n");
    }
}

// The distributed solve runs in a companion program beside chainwell-cli (or where an
// installation keeps it); a chainwell-cli found without it says so as a build without it
// does, and writes nothing.
TEST_F(EngineCli, PetscWithoutTheCompanionProgramIsTheUsageErrorOfABuildWithoutIt)
{
    writeFile(dir + "/two.mdl", "module two[2];\n[0]->1 [1];\n[1]->2 [0];\n");
    std::filesystem::create_directory(dir + "/alone");
    std::filesystem::copy_file(CHAINWELL_CLI, dir + "/alone/chainwell-cli");
    const testsupport::CliRun r = testsupport::runInDir(dir, "alone/chainwell-cli solve --engine petsc two.mdl");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "chainwell-cli: --engine petsc: this chainwell-cli was built without PETSc and MPI\n"
                     "Run with --help for more information.\n");
    EXPECT_FALSE(testsupport::fileExists(dir + "/two.pbt"));
    EXPECT_FALSE(testsupport::fileExists(dir + "/two.mtx"));
}

}  // namespace
