// The Transient dialog with its real widgets (its menu entry is tested with the
// Experiment's): the run it starts in the background from the start state and the times
// typed in its entries, the table it shows (the same as the core's and the command
// line's), its exports and plot, the inputs it refuses, and Cancel. Strategy: the M/M/1/K example and its query copied
// into a scratch directory that is the test's working directory; the dialog's handlers are
// called as its buttons would call them, the main loop runs until the work has ended, and
// the message boxes are answered from the main loop.
#include <filesystem>

#include "TransientDialog.h"
#include "WindowTestSupport.h"
#include "core/CoreApi.h"
#include "core/Transient.h"
#include "ecta/format/ResultFormat.h"

namespace fs = std::filesystem;

namespace {

class TestTransientDialog : public TransientDialog {
public:
    using TransientDialog::btnCancel;
    using TransientDialog::btnRun;
    using TransientDialog::lblStatus;
    using TransientDialog::on_response;
    using TransientDialog::onBtnCancelClicked;
    using TransientDialog::onBtnExportCsvClicked;
    using TransientDialog::onBtnExportGnuPlotClicked;
    using TransientDialog::onBtnRunClicked;
    using TransientDialog::plotView;
    using TransientDialog::TransientDialog;
    using TransientDialog::txtStart;
    using TransientDialog::txtTimes;

    void run(const std::string& start, const std::string& times)
    {
        txtStart.set_text(start);
        txtTimes.set_text(times);
        onBtnRunClicked();
    }
    void finish()
    {
        while (busy())
            Gtk::Main::iteration();
    }
    std::string resultText() { return txtResult.get_buffer()->get_text(true).raw(); }
};

std::string example(const std::string& name)
{
    return readFile(std::string(CHAINWELL_SOURCE_DIR) + "/examples/" + name);
}

class TransientTest : public ScratchWorkTest {
protected:
    void SetUp() override
    {
        ScratchWorkTest::SetUp();
        if (IsSkipped())
            return;
        writeFile(scratch.file("mm1k.mdl"), example("mm1k.mdl"));
        query = example("mm1k.ecta");
        dialog.reset(new TestTransientDialog(
            *window, [this](const std::string& title, const std::string& proposed, const std::string& content) {
                window->exportText(title, proposed, content);
            }));
    }
    void TearDown() override
    {
        dialog.reset();
        ScratchWorkTest::TearDown();
    }

    std::unique_ptr<TestTransientDialog> dialog;
    std::string query;
};

// A query file in another folder, beside which lies an older solved copy of the model
// with another service rate: the run answers from its own chain (long after the start,
// the steady state's L = 0.994626).
TEST_F(TransientTest, AStaleSolvedCopyBesideTheQueryIsNotRead)
{
    fs::create_directory(scratch.file("queries"));
    std::string stale = example("mm1k.mdl");
    stale.replace(stale.find("mu 1"), 4, "mu 5");
    writeFile(scratch.file("queries/mm1k.mdl"), stale);
    ASSERT_EQ(chainwell::solveModel(scratch.file("queries/mm1k.mdl")).code, 0);
    ASSERT_TRUE(dialog->setTransient(scratch.file("mm1k.mdl"), query, scratch.file("queries/q.ecta")));
    dialog->run("0", "1000");
    dialog->finish();
    EXPECT_TRUE(answerer->seen.empty());
    EXPECT_EQ(dialog->resultText(), "    t         L \n 1000  0.994626 \n");
}

TEST_F(TransientTest, RunShowsTheCoresTableWithItsPlotAndExportsIt)
{
    ASSERT_TRUE(dialog->setTransient(scratch.file("mm1k.mdl"), query));
    dialog->run(" 0 ", "0:10:2");
    EXPECT_TRUE(dialog->busy());
    EXPECT_FALSE(dialog->btnRun.get_sensitive());
    EXPECT_TRUE(dialog->btnCancel.get_sensitive());
    dialog->finish();
    EXPECT_TRUE(answerer->seen.empty());
    EXPECT_TRUE(dialog->btnRun.get_sensitive());
    // As `chainwell-cli transient mm1k.mdl mm1k.ecta --from 0 --times 0:10:2` prints it.
    const char* const table = "  t         L \n"
                              "  0         0 \n"
                              "  2  0.508124 \n"
                              "  4  0.694459 \n"
                              "  6  0.794436 \n"
                              "  8  0.855676 \n"
                              " 10  0.895814 \n";
    EXPECT_EQ(dialog->resultText(), table);
    EXPECT_EQ(dialog->lblStatus.get_text().substr(0, 25), "Transient done: 6 times, ");

    // The core's own run, to every digit of its rows.
    chainwell::TransientRequest request;
    request.from = {0};
    request.times = {0, 2, 4, 6, 8, 10};
    const chainwell::TransientOutcome core = chainwell::runTransient(scratch.file("mm1k.mdl"), query, request);
    ASSERT_TRUE(core.ok());
    EXPECT_EQ(formatQueryResult(core.columns, &core.rows), table);
    answerer->queueChooserAnswer(scratch.file("t.csv"));
    dialog->onBtnExportCsvClicked();
    EXPECT_EQ(readFile(scratch.file("t.csv")), formatQueryResultAsCVS(core.columns, &core.rows));
    answerer->queueChooserAnswer(scratch.file("t.dat"));
    dialog->onBtnExportGnuPlotClicked();
    EXPECT_EQ(readFile(scratch.file("t.dat")), "0 0\n2 0.508124\n4 0.694459\n6 0.794436\n8 0.855676\n10 0.895814\n");
    ASSERT_EQ(answerer->seen.size(), 2u);
    EXPECT_EQ(answerer->seen[0].title, "Export transient as CSV...");
    EXPECT_EQ(answerer->seen[0].preselected, scratch.file("mm1k-transient.csv"));
    EXPECT_EQ(answerer->seen[1].title, "Export transient for GNU Plot...");
    EXPECT_EQ(answerer->seen[1].preselected, scratch.file("mm1k-transient.dat"));

    // L against t.
    EXPECT_EQ(dialog->plotView.columns(), (std::vector<std::string>{"t", "L"}));
    EXPECT_EQ(dialog->plotView.xColumn(), 0);
    EXPECT_EQ(dialog->plotView.plottedColumns(), (std::vector<std::size_t>{1}));
    answerer->queueChooserAnswer(scratch.file("t.png"));
    dialog->plotView.exportPlot();
    EXPECT_EQ(readFile(scratch.file("t.png")).substr(0, 8), "\x89PNG\r\n\x1a\n");
    ASSERT_EQ(answerer->seen.size(), 3u);
    EXPECT_EQ(answerer->seen[2].preselected, scratch.file("mm1k-transient.png"));

    // A list of times keeps its order; nothing of the runs beside the model.
    dialog->run("0", "10, 0");
    dialog->finish();
    EXPECT_EQ(dialog->resultText(), "  t         L \n 10  0.895814 \n  0         0 \n");
    EXPECT_FALSE(fileExists(scratch.file("mm1k.pbt")));
    EXPECT_TRUE(fs::is_empty(scratch.file("tmp")));
}

TEST_F(TransientTest, BadStartStatesAndTimesAreRefusedWithTheirReason)
{
    ASSERT_TRUE(dialog->setTransient(scratch.file("mm1k.mdl"), query));
    dialog->run("0", "0:1:1");
    dialog->finish();
    const std::string shown = dialog->resultText();
    const struct {
        const char *start, *times;
        bool refusedBeforeRunning;
        const char *primary, *secondary;
    } cases[] = {
        {"", "0:1:1", true, "No start state.",
         "Give the coordinates of the state the chain starts in: 0, or 0,3 for a model of two dimensions."},
        {"a", "0:1:1", true, "Bad start state.", "Not a state's coordinates (integers separated by commas): \"a\""},
        {"0", "0:1", true, "Bad times.", "Times 0:1: expected FROM:TO:STEP or T1,T2,..."},
        {"0", "1,-2", true, "Bad times.", "Times 1,-2: the time -2 is negative"},
        {"0", " ", true, "No times.", "Give the times: FROM:TO:STEP, or a list T1,T2,..."},
        {"11", "0:1:1", false, "Cannot run the transient analysis.",
         "The start state 11 lies outside the model's states [11]"},
        {"0,0", "0:1:1", false, "Cannot run the transient analysis.",
         "The start state 0,0 has 2 coordinates; the model has 1 dimension [11]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " / " + c.times);
        answerer->seen.clear();
        dialog->run(c.start, c.times);
        EXPECT_EQ(dialog->busy(), !c.refusedBeforeRunning);
        dialog->finish();
        ASSERT_EQ(answerer->seen.size(), 1u);
        EXPECT_EQ(answerer->seen[0].primary, c.primary);
        EXPECT_EQ(answerer->seen[0].secondary, c.secondary);
        EXPECT_EQ(dialog->resultText(), shown);  // the last table stays
        EXPECT_TRUE(dialog->btnRun.get_sensitive());
    }
}

TEST_F(TransientTest, CancelAndCloseEndARunThatWouldTakeMinutes)
{
    writeFile(scratch.file("endless.mdl"), kEndlessModel);
    ASSERT_TRUE(dialog->setTransient(scratch.file("endless.mdl"), "load \"endless\" as e select p[0] from e"));
    dialog->txtStart.set_text("0");
    dialog->txtTimes.set_text("0:1:0.5");
    expectCancelAndCloseEndTheWork(*dialog, "Computing... cancelling", "Transient cancelled.", scratch.file("tmp"),
                                   *answerer);
}

// A model that does not translate and a query that does not run are reported as a solve
// and a query report them, and the last table stays.
TEST_F(TransientTest, FailuresOfTheModelAndTheQueryAreReported)
{
    writeFile(scratch.file("broken.mdl"), "module broken [2];\n[0]->1.0 [1]\n");
    const struct {
        const char* model;
        const char* query;
        const char* primary;
        const char* secondaryStart;
        std::string place;
    } cases[] = {
        {"broken.mdl", "load \"broken\" as b select p[0] from b", "Error solving model.", "Error parsing file \n\n",
         scratch.file("broken.mdl") + ":3:1: Ocekavan symbol ';' (expected symbol ';')\n"},
        {"mm1k.mdl", "load \"mm1k\" as q select p[0] frm q", "Error running query...",
         "19ECTAParserException:\n  Unexpected token \"frm\"", "line 1, column 30: Unexpected token \"frm\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        answerer->seen.clear();
        ASSERT_TRUE(dialog->setTransient(scratch.file(c.model), c.query));
        dialog->run("0", "0:1:1");
        dialog->finish();
        ASSERT_EQ(answerer->seen.size(), 1u);
        EXPECT_EQ(answerer->seen[0].primary, c.primary);
        EXPECT_EQ(answerer->seen[0].secondary.rfind(c.secondaryStart, 0), 0u) << answerer->seen[0].secondary;
        EXPECT_NE(answerer->seen[0].secondary.find(c.place), std::string::npos) << answerer->seen[0].secondary;
        EXPECT_EQ(dialog->resultText(), "");
        EXPECT_EQ(dialog->lblStatus.get_text(), "");
    }
    EXPECT_TRUE(fs::is_empty(scratch.file("tmp")));
}

// A hundred thousand times of the M/M/1/K chain, a query at each, would run for minutes:
// Cancel stops the run in its transient phase too, and the last table stays.
TEST_F(TransientTest, CancelStopsTheRunAmongItsTimes)
{
    ASSERT_TRUE(dialog->setTransient(scratch.file("mm1k.mdl"), query));
    dialog->run("0", "0:99999:1");
    while (dialog->busy() && dialog->lblStatus.get_text().raw().rfind("Computing... transient", 0) != 0)
        Gtk::Main::iteration();
    ASSERT_TRUE(dialog->busy());
    dialog->onBtnCancelClicked();
    dialog->finish();
    EXPECT_EQ(dialog->lblStatus.get_text(), "Transient cancelled.");
    EXPECT_EQ(dialog->resultText(), "");
    EXPECT_TRUE(answerer->seen.empty());
    EXPECT_TRUE(fs::is_empty(scratch.file("tmp")));
}

}  // namespace
