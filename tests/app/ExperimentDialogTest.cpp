// The Experiment dialog with its real widgets: the constants it lists, the sweep it runs
// in the background with progress and Cancel, the table it shows and the exports it
// writes through the window's chooser, the plot beside the table and its export; and the
// menu entries that open it and the Transient dialog. Strategy: an M/M/1/K model saved in a
// scratch directory (the working directory of the test, where the query's load finds it); the dialog's handlers are
// called as its buttons would call them and the main loop runs until the sweep has ended; dialogs are answered from the
// main loop. A sweep that would run for minutes shows, by the test returning, that Cancel and Close end it.
#include <filesystem>
#include <functional>

#include "ExperimentDialog.h"
#include "WindowTestSupport.h"
#include "core/CoreApi.h"

namespace fs = std::filesystem;

namespace {

// The dialog with its handlers and widgets opened up for the tests.
class TestExperimentDialog : public ExperimentDialog {
public:
    using ExperimentDialog::btnCancel;
    using ExperimentDialog::btnRun;
    using ExperimentDialog::defineColumns;
    using ExperimentDialog::defineStore;
    using ExperimentDialog::ExperimentDialog;
    using ExperimentDialog::lblStatus;
    using ExperimentDialog::on_response;
    using ExperimentDialog::onBtnCancelClicked;
    using ExperimentDialog::onBtnExportCsvClicked;
    using ExperimentDialog::onBtnExportGnuPlotClicked;
    using ExperimentDialog::onBtnRunClicked;
    using ExperimentDialog::plotView;
    using ExperimentDialog::ranges;

    void vary(int row, const std::string& name, const std::string& from, const std::string& to, const std::string& step)
    {
        ranges[row].cmbName.set_active_text(name);
        ranges[row].txtFrom.set_text(from);
        ranges[row].txtTo.set_text(to);
        ranges[row].txtStep.set_text(step);
    }
    void finishSweep()
    {
        while (busy())
            Gtk::Main::iteration();
    }
    std::string resultText() { return txtResult.get_buffer()->get_text(true).raw(); }
    std::vector<std::string> listed()
    {
        std::vector<std::string> rows;
        for (const Gtk::TreeModel::Row& row : defineStore->children())
            rows.push_back(Glib::ustring(row[defineColumns.name]).raw() + "=" +
                           Glib::ustring(row[defineColumns.value]).raw());
        return rows;
    }
};

const char* const kModel = "module mm1k [11];\n#define K 10\n#define lambda 0.5\n#define mu 1\n#define d 1\n\n"
                           "for (i; 0; K-1){\n    [i]->lambda/d [i+1];\n}\n"
                           "for (i; 0; K-1){\n    [i+1]->mu [i];\n}\n";
const char* const kQuery = "load \"mm1k\" as q\nselect sum(i*p[i]) as L from q for i := 0 to 10 group 1";

class ExperimentTest : public ScratchWorkTest {
protected:
    void SetUp() override
    {
        ScratchWorkTest::SetUp();
        if (IsSkipped())
            return;
        writeFile(scratch.file("mm1k.mdl"), kModel);
        dialog.reset(new TestExperimentDialog(
            *window, [this](const std::string& title, const std::string& proposed, const std::string& content) {
                window->exportText(title, proposed, content);
            }));
    }
    void TearDown() override
    {
        dialog.reset();
        ScratchWorkTest::TearDown();
    }

    std::unique_ptr<TestExperimentDialog> dialog;
};

// File > Experiment... and File > Transient...: each opens its dialog on the saved model
// and a query only, and Quit closes it.
TEST_F(ExperimentTest, MenuEntriesOpenTheDialogsOnTheSavedModelAndAQueryOnly)
{
    const struct {
        void (TestWindow::*open)();
        std::function<Gtk::Dialog*()> dialog;
        const char* title;
        const char* saveFirst;
        const char* queryFirst;
    } entries[] = {
        {&TestWindow::onMnuExperimentClicked, [this] { return window->experimentDialog.get(); }, "Experiment",
         "Model must be saved before an experiment.",
         "Write or open on the Query page the query to run at each point."},
        {&TestWindow::onMnuTransientClicked, [this] { return window->transientDialog.get(); }, "Transient",
         "Model must be saved before a transient analysis.",
         "Write or open on the Query page the query to run at each time."},
    };
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry.title);
        window->modelFileName.clear();  // no model file yet
        answerer->seen.clear();
        (window.get()->*entry.open)();
        ASSERT_EQ(answerer->seen.size(), 1u);
        EXPECT_EQ(answerer->seen[0].primary, "Model not saved.");
        EXPECT_EQ(answerer->seen[0].secondary, entry.saveFirst);
        EXPECT_FALSE(entry.dialog() && entry.dialog()->is_visible());

        // A saved model with an empty Query page: nothing would come of the runs.
        window->openFiles({scratch.file("mm1k.mdl")});
        window->setQueryText(" \n");
        (window.get()->*entry.open)();
        ASSERT_EQ(answerer->seen.size(), 2u);
        EXPECT_EQ(answerer->seen[1].primary, "No query.");
        EXPECT_EQ(answerer->seen[1].secondary, entry.queryFirst);
        EXPECT_FALSE(entry.dialog() && entry.dialog()->is_visible());

        window->setQueryText(kQuery);
        (window.get()->*entry.open)();
        ASSERT_TRUE(entry.dialog());
        EXPECT_TRUE(entry.dialog()->is_visible());
        EXPECT_EQ(entry.dialog()->get_title(), entry.title);
        EXPECT_EQ(answerer->seen.size(), 2u);
        window->stopBackgroundWork();
        EXPECT_FALSE(entry.dialog()->is_visible());
    }
}

// The Model page's "Double precision" reaches the dialog; its points are then read in
// doubles: a rate of 1e-50 is 0 as a 32-bit float (the point fails, two closed classes) and
// a rate in doubles.
TEST_F(ExperimentTest, DoublePrecisionOfTheModelPageReachesThePoints)
{
    writeFile(scratch.file("tiny.mdl"), "module tiny [2];\n#define a 1\n[0]->a*1e-50 [1];\n[1]->3e-50 [0];\n");
    window->openFiles({scratch.file("tiny.mdl")});
    window->setQueryText("load \"tiny\" as m\nselect p[1] as P from m");
    window->chkDouble.set_active(true);
    window->onMnuExperimentClicked();
    ASSERT_TRUE(window->experimentDialog);
    EXPECT_TRUE(window->experimentDialog->doublePrecision);
    window->stopBackgroundWork();

    ASSERT_TRUE(dialog->setExperiment(scratch.file("tiny.mdl"), "load \"tiny\" as m\nselect p[1] as P from m"));
    dialog->vary(0, "a", "1", "1", "1");
    dialog->onBtnRunClicked();
    dialog->finishSweep();
    EXPECT_EQ(dialog->lblStatus.get_text(), "Sweep done: 1 points, 1 failed.");
    answerer->seen.clear();
    dialog->doublePrecision = true;
    dialog->onBtnRunClicked();
    dialog->finishSweep();
    EXPECT_EQ(dialog->resultText(), " a     P \n 1  0.25 \n");
    EXPECT_TRUE(answerer->seen.empty());
}

TEST_F(ExperimentTest, SweepShowsTheTableAndExportsIt)
{
    ASSERT_TRUE(dialog->setExperiment(scratch.file("mm1k.mdl"), kQuery));
    EXPECT_EQ(dialog->listed(), (std::vector<std::string>{"K=10", "lambda=0.5", "mu=1", "d=1"}));
    dialog->vary(0, "lambda", "0.5", "1", "0.5");
    dialog->vary(1, "mu", "1", "2", "1");
    dialog->onBtnRunClicked();
    EXPECT_TRUE(dialog->busy());
    EXPECT_FALSE(dialog->btnRun.get_sensitive());
    EXPECT_TRUE(dialog->btnCancel.get_sensitive());
    dialog->finishSweep();
    EXPECT_EQ(dialog->lblStatus.get_text(), "Sweep done: 4 points.");
    EXPECT_TRUE(answerer->seen.empty());
    const char* const table = " lambda  mu         L \n"
                              "    0.5   1  0.994626 \n"
                              "    0.5   2  0.333331 \n"
                              "      1   1         5 \n"
                              "      1   2  0.994626 \n";
    EXPECT_EQ(dialog->resultText(), table);

    answerer->queueChooserAnswer(scratch.file("sweep.csv"));
    dialog->onBtnExportCsvClicked();
    EXPECT_EQ(readFile(scratch.file("sweep.csv")),
              "\"lambda\",\"mu\",\"L\"\n0.5,1,0.994626\n0.5,2,0.333331\n1,1,5\n1,2,0.994626\n");
    answerer->queueChooserAnswer(scratch.file("sweep.dat"));
    dialog->onBtnExportGnuPlotClicked();
    EXPECT_EQ(readFile(scratch.file("sweep.dat")), "0.5 1 0.994626\n0.5 2 0.333331\n1 1 5\n1 2 0.994626\n");
    ASSERT_EQ(answerer->seen.size(), 2u);
    EXPECT_EQ(answerer->seen[0].title, "Export sweep as CSV...");
    EXPECT_EQ(answerer->seen[0].preselected, scratch.file("mm1k-sweep.csv"));
    EXPECT_EQ(answerer->seen[1].preselected, scratch.file("mm1k-sweep.dat"));
    // The plot: a family of curves, lambda across and one curve of L per value of mu.
    EXPECT_EQ(dialog->plotView.columns(), (std::vector<std::string>{"lambda", "mu", "L"}));
    EXPECT_EQ(dialog->plotView.xColumn(), 0);
    EXPECT_EQ(dialog->plotView.plottedColumns(), (std::vector<std::size_t>{2}));
    const chainwell::PlotData& plotted = dialog->plotView.plotData();
    ASSERT_EQ(plotted.series.size(), 2u);
    EXPECT_EQ(plotted.series[0].name, "mu = 1");
    EXPECT_EQ(plotted.series[1].name, "mu = 2");
    EXPECT_EQ(plotted.series[1].x, (std::vector<double>{0.5, 1}));
    EXPECT_EQ(plotted.yLabel, "L");
    answerer->queueChooserAnswer(scratch.file("sweep.png"));
    dialog->plotView.exportPlot();
    EXPECT_EQ(readFile(scratch.file("sweep.png")).substr(0, 8), "\x89PNG\r\n\x1a\n");
    ASSERT_EQ(answerer->seen.size(), 3u);
    EXPECT_EQ(answerer->seen[2].preselected, scratch.file("mm1k-sweep.png"));
    // Never over the model.
    answerer->queueChooserAnswer(scratch.file("mm1k.mdl"));
    dialog->plotView.exportPlot();
    ASSERT_EQ(answerer->seen.size(), 5u);
    EXPECT_EQ(answerer->seen[4].primary, "Error saving file.");
    EXPECT_EQ(readFile(scratch.file("mm1k.mdl")), kModel);

    // Nothing of the sweep beside the model; its scratch directory is gone.
    EXPECT_FALSE(fileExists(scratch.file("mm1k.pbt")));
    EXPECT_TRUE(fs::is_empty(scratch.file("tmp")));
    EXPECT_EQ(readFile(scratch.file("mm1k.mdl")), kModel);
}

TEST_F(ExperimentTest, FailedPointsAreListedAndTheOthersShown)
{
    ASSERT_TRUE(dialog->setExperiment(scratch.file("mm1k.mdl"), kQuery));
    dialog->vary(0, "d", "0", "2", "1");
    dialog->onBtnRunClicked();
    dialog->finishSweep();
    EXPECT_EQ(dialog->lblStatus.get_text(), "Sweep done: 3 points, 1 failed.");
    EXPECT_EQ(dialog->resultText(), " d         L \n 1  0.994626 \n 2  0.333331 \n");
    ASSERT_EQ(answerer->seen.size(), 1u);
    EXPECT_EQ(answerer->seen[0].primary, "Some points failed.");
    // Each text and each place once, with how often the loop met it, as the command-line
    // tool reports them.
    EXPECT_EQ(answerer->seen[0].secondary, "d=0: Error solving model.\nError parsing file \n\n" +
                                               scratch.file("mm1k.mdl") +
                                               ":8:20: Deleni nulou (division by zero) (x10, i = 0..9)\n");
}

// A query file in another folder, beside which lies an older solved copy of the model
// with other rates: the sweep answers from its own points.
TEST_F(ExperimentTest, AStaleSolvedCopyBesideTheQueryIsNotRead)
{
    fs::create_directory(scratch.file("queries"));
    std::string stale = kModel;
    stale.replace(stale.find("mu 1"), 4, "mu 5");
    writeFile(scratch.file("queries/mm1k.mdl"), stale);
    ASSERT_EQ(chainwell::solveModel(scratch.file("queries/mm1k.mdl")).code, 0);
    ASSERT_TRUE(dialog->setExperiment(scratch.file("mm1k.mdl"), kQuery, scratch.file("queries/q.ecta")));
    dialog->vary(0, "lambda", "0.5", "1", "0.5");
    dialog->onBtnRunClicked();
    dialog->finishSweep();
    EXPECT_TRUE(answerer->seen.empty());
    EXPECT_EQ(dialog->resultText(), " lambda         L \n    0.5  0.994626 \n      1         5 \n");
}

// A query that cannot be read is told once, before any point is solved, and the table
// shown before stays.
TEST_F(ExperimentTest, AQueryThatFailsWhateverThePointIsToldOnce)
{
    ASSERT_TRUE(dialog->setExperiment(scratch.file("mm1k.mdl"), "load \"mm1k\" as q\nselct p[0] from q"));
    dialog->vary(0, "lambda", "0.5", "1", "0.1");
    dialog->onBtnRunClicked();
    dialog->finishSweep();
    ASSERT_EQ(answerer->seen.size(), 1u);
    EXPECT_EQ(answerer->seen[0].primary, "Error running query...");
    EXPECT_NE(answerer->seen[0].secondary.find("line 2, column 1: Unexpected preamble token \"selct\""),
              std::string::npos)
        << answerer->seen[0].secondary;
    EXPECT_EQ(dialog->resultText(), "");
}

TEST_F(ExperimentTest, RangesThatAreNoRangeAreReportedAndNothingRuns)
{
    ASSERT_TRUE(dialog->setExperiment(scratch.file("mm1k.mdl"), kQuery));
    const struct {
        const char *from, *to, *step;
        const char* primary;
        const char* secondary;
    } cases[] = {
        {"0.1", "x", "0.1", "Bad range.", "To of lambda is not a number: x"},
        {"0.1", "0.9", "", "Bad range.", "Step of lambda is not a number: "},
        {"0.1", "0.9", "0", "Cannot run the sweep.", "Range of lambda: STEP is 0"},
        {"0.9", "0.1", "0.1", "Cannot run the sweep.", "Range of lambda: STEP 0.1 leads away from TO"},
    };
    for (const auto& c : cases) {
        answerer->seen.clear();
        dialog->vary(0, "lambda", c.from, c.to, c.step);
        dialog->onBtnRunClicked();
        dialog->finishSweep();
        ASSERT_EQ(answerer->seen.size(), 1u) << c.secondary;
        EXPECT_EQ(answerer->seen[0].primary, c.primary);
        EXPECT_EQ(answerer->seen[0].secondary, c.secondary);
        EXPECT_EQ(dialog->resultText(), "");
    }
}

TEST_F(ExperimentTest, CancelAndCloseEndASweepThatWouldRunForMinutes)
{
    writeFile(scratch.file("endless.mdl"), kEndlessModel);
    ASSERT_TRUE(dialog->setExperiment(scratch.file("endless.mdl"), "load \"endless\" as e select p[0] from e"));
    EXPECT_EQ(dialog->listed(), std::vector<std::string>{"n=2000000000"});
    dialog->vary(0, "n", "2000000000", "2000000001", "1");
    expectCancelAndCloseEndTheWork(*dialog, "Sweeping... cancelling", "Sweep cancelled.", scratch.file("tmp"),
                                   *answerer);
}

}  // namespace

namespace {

// The varied constant is a constant of the query at each point; a query that defines it
// itself is refused before any point runs.
TEST_F(ExperimentTest, TheVariedConstantReachesTheQuery)
{
    ASSERT_TRUE(dialog->setExperiment(scratch.file("mm1k.mdl"), "load \"mm1k\" as q\nselect 2*lambda as r from q"));
    dialog->vary(0, "lambda", "0.5", "1", "0.5");
    dialog->onBtnRunClicked();
    dialog->finishSweep();
    EXPECT_EQ(dialog->resultText(), " lambda  r \n    0.5  1 \n      1  2 \n");
    EXPECT_TRUE(answerer->seen.empty());

    ASSERT_TRUE(dialog->setExperiment(scratch.file("mm1k.mdl"),
                                      "load \"mm1k\" as q\ndefine lambda := 2.5;\nselect lambda as r from q"));
    dialog->vary(0, "lambda", "0.5", "1", "0.5");
    dialog->onBtnRunClicked();
    dialog->finishSweep();
    ASSERT_EQ(answerer->seen.size(), 1u);
    EXPECT_EQ(answerer->seen[0].primary, "Cannot run the sweep.");
    EXPECT_EQ(answerer->seen[0].secondary, "The query defines lambda itself, which would override the value given "
                                           "to it; remove \"define lambda\" from the query");
}

}  // namespace
