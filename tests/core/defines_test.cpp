// #define values given to a solve through the core API. Strategy: a small model in a
// scratch directory; the constants it lists, the problems checkDefines names, and a solve
// whose request names a constant the model lacks, which must write nothing at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/CoreApi.h"
#include "support/Files.h"
#include "support/ScratchDir.h"

namespace {

const char* const kModel = "module m [2];\n#define a 2*3\n#define b a/4\n[0]->b [1];\n[1]->1 [0];\n";

class CoreDefines : public testsupport::ScratchDirTest {
protected:
    void SetUp() override { testsupport::writeFile(path("m.mdl"), kModel); }
};

TEST_F(CoreDefines, ConstantsAreListedWithTheirTextsAndValues)
{
    std::vector<chainwell::ModelDefine> defines;
    std::string error;
    ASSERT_TRUE(chainwell::readModelDefines(path("m.mdl"), defines, error));
    ASSERT_EQ(defines.size(), 2u);
    EXPECT_EQ(defines[0].name, "a");
    EXPECT_EQ(defines[0].text, "2*3");
    EXPECT_EQ(defines[0].value, 6);
    EXPECT_EQ(defines[1].name, "b");
    EXPECT_EQ(defines[1].text, "a/4");
    EXPECT_EQ(defines[1].value, 1.5);
    EXPECT_FALSE(chainwell::readModelDefines(path("none.mdl"), defines, error));
    EXPECT_EQ(error, "Cannot open file \"" + path("none.mdl") + "\"");
}

TEST_F(CoreDefines, AValueTakesThePlaceOfTheExpressionAndOthersFollowIt)
{
    chainwell::SolveRequest request;
    request.defines = {{"a", "8"}};
    const chainwell::SolveOutcome outcome = chainwell::solveModel(path("m.mdl"), request);
    ASSERT_TRUE(outcome.ok()) << outcome.errorText();
    // b = a/4 = 2 now: the first state leaves at rate 2.
    EXPECT_EQ(testsupport::readFile(path("m.mtx")), "module m[2];\n1 2,2.000000\n1 1,1.000000\n");
    EXPECT_EQ(testsupport::readFile(path("m.mdl")), kModel);
}

// A constant before the header that sizes it is listed, checked and replaced like the
// others: a request can change the number of states.
TEST_F(CoreDefines, AConstantBeforeTheHeaderSizesTheStateSpace)
{
    testsupport::writeFile(
        path("sized.mdl"),
        "#define K 2 // places\nmodule sized[K+1];\nfor (i; 0; K-1) { [i]->1 [i+1]; [i+1]->1 [i]; }\n");
    std::vector<chainwell::ModelDefine> defines;
    std::string error;
    ASSERT_TRUE(chainwell::readModelDefines(path("sized.mdl"), defines, error));
    ASSERT_EQ(defines.size(), 1u);
    EXPECT_EQ(defines[0].name, "K");
    EXPECT_EQ(defines[0].text, "2");
    EXPECT_EQ(chainwell::checkDefines(path("sized.mdl"), {{"K", "4"}}), "");

    chainwell::SolveRequest request;
    request.defines = {{"K", "4"}};
    const chainwell::SolveOutcome outcome = chainwell::solveModel(path("sized.mdl"), request);
    ASSERT_TRUE(outcome.ok()) << outcome.errorText();
    EXPECT_EQ(testsupport::readFile(path("sized.map")), "module sized[5];\n1\n2\n3\n4\n5\n");
}

TEST_F(CoreDefines, ABadValueIsRefusedBeforeAnythingIsWritten)
{
    EXPECT_EQ(chainwell::checkDefines(path("m.mdl"), {{"a", "1"}, {"c", "1"}}), "No #define c in the model");
    EXPECT_EQ(chainwell::checkDefines(path("m.mdl"), {{"a", "1/2"}}), "Not a number for a: \"1/2\"");
    EXPECT_EQ(chainwell::checkDefines(path("m.mdl"), {{"a", "-1e-3"}}), "");

    chainwell::SolveRequest request;
    request.defines = {{"c", "1"}};
    const chainwell::SolveOutcome outcome = chainwell::solveModel(path("m.mdl"), request);
    EXPECT_EQ(outcome.code, chainwell::kBadDefine);
    EXPECT_EQ(outcome.errors, std::vector<std::string>{"No #define c in the model\n"});
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
}

}  // namespace
