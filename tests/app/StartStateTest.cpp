// The start state of the Model page: a chain with absorbing states (gambler's ruin, code
// 12) or several closed classes (code 18) is solved for its long run from the state typed
// there, and the Query page reads that long run; with the field empty such a chain is
// reported exactly as without the field. Strategy: the models saved in a scratch directory
// that is the working directory, opened through the real chooser, solved with the page's
// handler and queried with the Query page's, every dialog answered from the main loop.
#include <cmath>

#include "WindowTestSupport.h"

namespace {

const char* const kTwoStateModel = "module two [2];\n[0]->1.0 [1];\n[1]->2.0 [0];\n";
// Two closed classes, {0, 1} and {2, 3}, entered from 4 with probabilities 1/4 and 3/4.
const char* const kSplitModel = "module split [5];\n[0]->1.0 [1];\n[1]->1.0 [0];\n[2]->1.0 [3];\n[3]->1.0 [2];\n"
                                "[4]->1.0 [0];\n[4]->3.0 [2];\n";

class StartStateTest : public WindowTest {
protected:
    // Saves `text` as NAME.mdl in the scratch directory and opens it on the Model page.
    void openModel(const std::string& name, const std::string& text)
    {
        const std::string path = scratch.file(name + ".mdl");
        writeFile(path, text);
        window->openFiles({path});
        answerer->seen.clear();
    }
    void solveFrom(const std::string& start)
    {
        window->txtStartState.set_text(start);
        window->onBtnSolveModelClicked();
        window->finishWork();
    }
    std::string query(const std::string& text)
    {
        window->setQueryText(text);
        window->onBtnQueryClicked();
        window->finishWork();
        return window->resultText();
    }
};

TEST_F(StartStateTest, EmptyFieldKeepsTheAbsorbingStateMessage)
{
    WorkingDirectory here(scratch.path());
    openModel("ruin", readFile(std::string(CHAINWELL_SOURCE_DIR) + "/examples/ruin.mdl"));
    solveFrom("  ");
    ASSERT_EQ(answerer->seen.size(), 1u);
    EXPECT_EQ(answerer->seen[0].primary, "Error solving model.");
    EXPECT_EQ(answerer->seen[0].secondary, "There are absorbing states\n");
    EXPECT_EQ(window->lblStatus.get_text(), "Error solving model, see 'err' file for details.");
    EXPECT_FALSE(fileExists(scratch.file("ruin.pbt")));
}

TEST_F(StartStateTest, StartStateTurnsRuinIntoItsLongRun)
{
    WorkingDirectory here(scratch.path());
    openModel("ruin", readFile(std::string(CHAINWELL_SOURCE_DIR) + "/examples/ruin.mdl"));
    solveFrom("2");
    EXPECT_TRUE(answerer->seen.empty());
    const std::string status = window->lblStatus.get_text();
    EXPECT_EQ(status.rfind("Model solved from [2] in ", 0), 0u) << status;
    EXPECT_NE(status.find(" s. 2 closed classes; mean time before one is entered 2.50104."), std::string::npos)
        << status;
    // The ruin probability (r^2 - r^5) / (1 - r^5), r = 5/3, and its complement.
    const double r = 5.0 / 3.0;
    const double ruin = (std::pow(r, 2) - std::pow(r, 5)) / (1 - std::pow(r, 5));
    EXPECT_NEAR(ruin, 0.850104, 1e-6);
    EXPECT_EQ(query(readFile(std::string(CHAINWELL_SOURCE_DIR) + "/examples/ruin.ecta")),
              "     ruin       win \n 0.850104  0.149896 \n");
}

TEST_F(StartStateTest, StartStateSplitsSeveralClosedClasses)
{
    WorkingDirectory here(scratch.path());
    openModel("split", kSplitModel);
    solveFrom("");
    ASSERT_EQ(answerer->seen.size(), 1u);
    EXPECT_EQ(answerer->seen[0].secondary, "Solver was not able to compute vector of asymptotic probabilities\n");
    answerer->seen.clear();
    solveFrom("4");
    EXPECT_TRUE(answerer->seen.empty());
    EXPECT_NE(window->lblStatus.get_text().find("2 closed classes; mean time before one is entered 0.25."),
              std::string::npos);
    EXPECT_EQ(query("load \"split\" as m select p[0], p[1], p[2], p[3], p[4] from m"),
              "  col1   col2   col3   col4  col5 \n 0.125  0.125  0.375  0.375     0 \n");
}

TEST_F(StartStateTest, BadStartStatesAreRefusedWithTheirReason)
{
    openModel("ruin", readFile(std::string(CHAINWELL_SOURCE_DIR) + "/examples/ruin.mdl"));
    const struct {
        const char* start;
        bool solved;  // whether the plain solve ran before the start state was refused
        const char* secondary;
    } cases[] = {
        {"a", false, "Not a state's coordinates (integers separated by commas): \"a\""},
        {"1,", false, "Not a state's coordinates (integers separated by commas): \"1,\""},
        {"9", true, "The start state 9 lies outside the model's states [6]"},
        {"0,1", true, "The start state 0,1 has 2 coordinates; the model has 1 dimension [6]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        answerer->seen.clear();
        solveFrom(c.start);
        ASSERT_EQ(answerer->seen.size(), 1u);
        EXPECT_EQ(answerer->seen[0].primary, "Bad start state.");
        EXPECT_EQ(answerer->seen[0].secondary, c.secondary);
        EXPECT_EQ(fileExists(scratch.file("ruin.map")), c.solved);
        EXPECT_EQ(window->lblStatus.get_text(),
                  c.solved ? "Error solving model from [" + std::string(c.start) + "]." : std::string(""));
        EXPECT_FALSE(fileExists(scratch.file("ruin.pbt")));
        EXPECT_TRUE(window->btnSolveModel.get_sensitive());
    }
}

// A chain with a steady state is solved as ever; the start state is not needed.
TEST_F(StartStateTest, ChainWithASteadyStateIgnoresTheStartState)
{
    openModel("two", kTwoStateModel);
    solveFrom("1");
    EXPECT_TRUE(answerer->seen.empty());
    EXPECT_TRUE(isSolvedStatus(window->lblStatus.get_text())) << window->lblStatus.get_text();
    EXPECT_TRUE(fileExists(scratch.file("two.pbt")));
}

}  // namespace
