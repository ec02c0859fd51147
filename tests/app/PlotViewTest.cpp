// The plot view, on its own and on the Query Result page. On its own: the controls follow
// the table's columns, the choice is kept for a table of the same columns, and the
// drawing (read back from the X server) changes with the table and the choice. On the
// page: a query's result arrives in the plot, "Plot" shows it beside the unchanged text,
// and "Export Plot..." goes through the real chooser and questions: the model's name
// proposed with .png, PNG and SVG files as the plot module renders them, the question
// before replacing, and the errors (unknown extension, the model file, a full disk) that
// leave every file as it was.

#include <cmath>
#include <cstdlib>
#include <functional>

#include "WindowTestSupport.h"
#include "core/CoreApi.h"
#include "plot/Plot.h"

namespace {

// Whether the widget's window shows a pixel of the colour, as the X server has it.
bool shows(Gtk::Widget& widget, const chainwell::PlotColour& colour)
{
    const Gtk::Allocation size = widget.get_allocation();
    Glib::RefPtr<Gdk::Drawable> drawable = widget.get_window();
    if (!drawable || size.get_width() <= 1 || size.get_height() <= 1)
        return false;
    Glib::RefPtr<Gdk::Pixbuf> image = Gdk::Pixbuf::create(drawable, 0, 0, size.get_width(), size.get_height());
    const guint8* pixels = image->get_pixels();
    for (int y = 0; y < image->get_height(); ++y) {
        const guint8* p = pixels + y * image->get_rowstride();
        for (int x = 0; x < image->get_width(); ++x, p += image->get_n_channels()) {
            if (std::abs(p[0] - colour.red * 255) < 30 && std::abs(p[1] - colour.green * 255) < 30 &&
                std::abs(p[2] - colour.blue * 255) < 30)
                return true;
        }
    }
    return false;
}

// Whether the condition comes true within two seconds of settling: the X server maps
// and exposes a window in its own time, so a drawing is read back once it is there.
bool soon(const std::function<bool()>& condition)
{
    for (int i = 0; i < 100; ++i) {
        settle();
        if (condition())
            return true;
        g_usleep(20000);
    }
    return false;
}

// Whether the widget shows the colour (or, with `shown` false, no longer does) soon.
bool showsSoon(Gtk::Widget& widget, const chainwell::PlotColour& colour, bool shown = true)
{
    return soon([&] { return shows(widget, colour) == shown; });
}

chainwell::PlotRows twoLines(int n)
{
    chainwell::PlotRows rows;
    for (int i = 0; i <= n; ++i)
        rows.push_back({double(i), double(i), double(n - i)});
    return rows;
}

std::string rendered(const chainwell::PlotData& data, chainwell::PlotFormat format)
{
    std::string bytes, error;
    EXPECT_TRUE(chainwell::renderPlot(data, format, chainwell::kPlotWidth, chainwell::kPlotHeight, bytes, error))
        << error;
    return bytes;
}

class PlotViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!displayAvailable()) {
            GTEST_SKIP() << kNoDisplay;
        }
        ensureToolkit();
        view.reset(new PlotView);
        window.reset(new Gtk::Window);
        window->set_default_size(600, 400);
        window->add(*view);
        view->show_all();
        answerer.reset(new DialogAnswerer(*window));
    }
    void TearDown() override
    {
        if (!window) {
            return;
        }
        answerer.reset();
        window.reset();
        view.reset();
        settle();
    }

    std::unique_ptr<PlotView> view;
    std::unique_ptr<Gtk::Window> window;
    std::unique_ptr<DialogAnswerer> answerer;
};

TEST_F(PlotViewTest, ControlsFollowTheTableAndKeepTheChoice)
{
    view->setTable({"i", "p", "q"}, twoLines(10));
    EXPECT_EQ(0, view->xColumn());
    EXPECT_EQ("i", view->xChooser().get_active_text());
    EXPECT_EQ((std::vector<std::size_t>{1, 2}), view->plottedColumns());
    ASSERT_EQ(2u, view->plotData().series.size());
    EXPECT_EQ("i", view->plotData().xLabel);
    EXPECT_EQ("q", view->plotData().series[1].name);
    EXPECT_EQ(10, view->plotData().series[1].y[0]);

    view->xChooser().set_active(2);
    view->setPlotted(2, false);
    EXPECT_EQ("q", view->plotData().xLabel);
    ASSERT_EQ(1u, view->plotData().series.size());
    EXPECT_EQ("p", view->plotData().series[0].name);

    // The same columns again (a query run once more): the choice stays.
    view->setTable({"i", "p", "q"}, twoLines(4));
    EXPECT_EQ(2, view->xColumn());
    EXPECT_EQ((std::vector<std::size_t>{1}), view->plottedColumns());
    EXPECT_EQ(5u, view->plotData().x.size());

    // Other columns: x is the first again and every other column is plotted.
    view->setTable({"a", "b"}, {{1, 2}, {2, 3}});
    EXPECT_EQ(0, view->xColumn());
    EXPECT_EQ((std::vector<std::size_t>{1}), view->plottedColumns());
    EXPECT_EQ(2u, view->xChooser().get_model()->children().size());

    view->setTable({}, {});
    EXPECT_EQ(-1, view->xColumn());
    EXPECT_FALSE(chainwell::hasPoints(view->plotData()));
}

TEST_F(PlotViewTest, RedrawnWhenTheTableOrTheChoiceChanges)
{
    window->show();
    view->setTable({"i", "p", "q"}, twoLines(10));
    settle();
    EXPECT_TRUE(showsSoon(view->area(), chainwell::plotColour(0)));
    EXPECT_TRUE(showsSoon(view->area(), chainwell::plotColour(1)));

    view->setPlotted(2, false);
    settle();
    EXPECT_TRUE(showsSoon(view->area(), chainwell::plotColour(0)));
    EXPECT_TRUE(showsSoon(view->area(), chainwell::plotColour(1), false));

    view->setTable({"x", "y", "z"}, twoLines(3));
    settle();
    EXPECT_TRUE(showsSoon(view->area(), chainwell::plotColour(1)));

    view->setTable({"x"}, {{1}, {2}});
    settle();
    EXPECT_TRUE(showsSoon(view->area(), chainwell::plotColour(0), false));
}

// The drawing area as the X server has it.
std::string pixelsOf(Gtk::Widget& widget)
{
    const Gtk::Allocation size = widget.get_allocation();
    Glib::RefPtr<Gdk::Drawable> drawable = widget.get_window();
    Glib::RefPtr<Gdk::Pixbuf> image = Gdk::Pixbuf::create(drawable, 0, 0, size.get_width(), size.get_height());
    return std::string(reinterpret_cast<const char*>(image->get_pixels()),
                       static_cast<std::size_t>(image->get_rowstride()) * image->get_height());
}

// The two check boxes under the plot make its axes logarithmic and redraw it; the note
// under the plot says what they left out, and a plot with nothing left shows no curve.
TEST_F(PlotViewTest, LogarithmicAxesFromTheCheckBoxes)
{
    window->show();
    view->setTable({"i", "p"}, {{0, 0.5}, {1, 0.25}, {2, 0}, {3, 0.125}});
    settle();
    EXPECT_FALSE(view->plotData().logX || view->plotData().logY);
    EXPECT_EQ("", view->note());
    ASSERT_TRUE(showsSoon(view->area(), chainwell::plotColour(0)));
    const std::string linear = pixelsOf(view->area());

    view->logYButton().clicked();
    settle();
    EXPECT_TRUE(view->plotData().logY);
    EXPECT_FALSE(view->plotData().logX);
    EXPECT_EQ("1 point with y <= 0 left out of the logarithmic y axis.", view->note());
    EXPECT_TRUE(soon([&] { return pixelsOf(view->area()) != linear; }));
    EXPECT_TRUE(showsSoon(view->area(), chainwell::plotColour(0)));

    view->logXButton().clicked();
    settle();
    EXPECT_TRUE(view->plotData().logX);
    EXPECT_EQ("1 point with x <= 0 left out of the logarithmic x axis; 1 point with y <= 0 left out of the "
              "logarithmic y axis.",
              view->note());

    // The axes stay for the next table; one with nothing left on them draws no curve.
    view->setTable({"i", "p"}, {{1, 0}, {2, -1}});
    settle();
    EXPECT_TRUE(view->logXButton().get_active());
    EXPECT_FALSE(chainwell::hasPoints(view->plotData()));
    EXPECT_TRUE(showsSoon(view->area(), chainwell::plotColour(0), false));
    EXPECT_EQ("2 points with y <= 0 left out of the logarithmic y axis.", view->note());

    view->setLogAxes(false, false);
    settle();
    EXPECT_EQ("", view->note());
    EXPECT_TRUE(showsSoon(view->area(), chainwell::plotColour(0)));
}

// A sweep's table (two constants in front): x the first constant, one curve per value of
// the other, named by it; ticking that constant plots it as data again.
TEST_F(PlotViewTest, SweepOfTwoConstantsIsAFamilyOfCurves)
{
    chainwell::PlotRows rows;
    for (double lambda : {0.5, 1.0, 1.5})
        for (double mu : {1.0, 2.5})
            rows.push_back({lambda, mu, lambda / mu});
    view->setTable({"lambda", "mu", "L"}, rows, 2);
    EXPECT_EQ((std::vector<std::size_t>{2}), view->plottedColumns());
    auto names = [this] {
        std::vector<std::string> found;
        for (const chainwell::PlotSeries& s : view->plotData().series)
            found.push_back(s.name);
        return found;
    };
    EXPECT_EQ((std::vector<std::string>{"mu = 1", "mu = 2.5"}), names());
    EXPECT_EQ((std::vector<double>{0.5, 1, 1.5}), view->plotData().series[1].x);
    EXPECT_EQ("L", view->plotData().yLabel);

    view->chooseX(1);
    EXPECT_EQ((std::vector<std::string>{"lambda = 0.5", "lambda = 1", "lambda = 1.5"}), names());
    view->setPlotted(0, true);
    EXPECT_EQ((std::vector<std::string>{"lambda", "L"}), names());
}

TEST_F(PlotViewTest, NothingToPlotAsksForNoFile)
{
    view->setTable({"a", "b"}, {{1, std::nan("")}, {}});
    view->exportButton().clicked();
    ASSERT_EQ(1u, answerer->seen.size());
    EXPECT_EQ("message", answerer->seen[0].kind);
    EXPECT_EQ("Nothing to plot.", answerer->seen[0].primary);
    EXPECT_EQ("", answerer->seen[0].secondary);
    EXPECT_TRUE(answerer->seen[0].transientForOwner);
}

// The Query Result page over the solved example model, with a result of three columns.
class PlotPageTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        cwd.reset(new WorkingDirectory(scratch.path()));
        model = scratch.file("bufferexample.mdl");
        writeFile(model, readFile(std::string(CHAINWELL_SOURCE_DIR) + "/examples/bufferexample.mdl"));
        ASSERT_TRUE(chainwell::solveModel(model).ok());
        window->modelFileName = model;
        runQuery("load \"bufferexample\" as buf\nselect i, p[i] as p, i * p[i] as ip from buf for i := 0 to 20");
    }
    void TearDown() override
    {
        WindowTest::TearDown();
        cwd.reset();
    }

    void runQuery(const std::string& text)
    {
        window->setQueryText(text);
        window->onBtnQueryClicked();
        window->finishWork();
    }

    std::unique_ptr<WorkingDirectory> cwd;
    std::string model;
};

TEST_F(PlotPageTest, TheResultIsPlottedBesideTheText)
{
    const std::string table = window->resultText();
    PlotView& view = window->plotView;
    EXPECT_EQ((std::vector<std::string>{"col1", "p", "ip"}), view.columns());
    EXPECT_EQ(21u, view.plotData().x.size());
    ASSERT_EQ(2u, view.plotData().series.size());
    EXPECT_EQ(window->resultRows->front()[1].getDouble(), view.plotData().series[0].y[0]);

    window->show();
    window->btnShowPlot.set_active(true);
    settle();
    EXPECT_TRUE(view.get_visible());
    EXPECT_TRUE(window->swResult.get_visible());
    EXPECT_EQ(table, window->resultText());
    EXPECT_GT(window->panedResult.get_position(), 100);
    EXPECT_GT(view.area().get_allocation().get_width(), 100);
    EXPECT_TRUE(showsSoon(view.area(), chainwell::plotColour(1)));

    // A new result replaces the plot; a failed query leaves it.
    runQuery("load \"bufferexample\" as buf\nselect i, p[i] as p from buf for i := 0 to 5");
    settle();
    EXPECT_EQ((std::vector<std::string>{"col1", "p"}), view.columns());
    EXPECT_TRUE(showsSoon(view.area(), chainwell::plotColour(1), false));
    EXPECT_TRUE(showsSoon(view.area(), chainwell::plotColour(0)));
    runQuery("select");
    answerer->seen.clear();
    EXPECT_EQ((std::vector<std::string>{"col1", "p"}), view.columns());
    EXPECT_EQ(6u, view.plotData().x.size());

    window->btnShowPlot.set_active(false);
    EXPECT_FALSE(view.get_visible());
}

TEST_F(PlotPageTest, ExportPlotWritesPngOrSvg)
{
    PlotView& view = window->plotView;
    for (const char* name : {"plot.png", "plot.svg"}) {
        SCOPED_TRACE(name);
        // A model opened by a relative name (from the command line) is found all the same.
        if (std::string(name) == "plot.svg")
            window->modelFileName = "bufferexample.mdl";
        answerer->seen.clear();
        const std::string target = scratch.file(name);
        answerer->queueChooserAnswer(target);
        view.exportButton().clicked();
        ASSERT_EQ(1u, answerer->seen.size());
        EXPECT_EQ("chooser", answerer->seen[0].kind);
        EXPECT_EQ("Export plot as PNG or SVG...", answerer->seen[0].title);
        EXPECT_TRUE(answerer->seen[0].save);
        EXPECT_TRUE(answerer->seen[0].transientForOwner);
        // The model's name with .png, like the other exports.
        EXPECT_EQ(scratch.file("bufferexample.png"), answerer->seen[0].preselected);
        // PNG byte for byte; cairo's SVG numbers its parts per process, so only its frame.
        const std::string written = readFile(target);
        if (std::string(name) == "plot.png") {
            EXPECT_TRUE(written == rendered(view.plotData(), chainwell::PlotFormat::Png));
        } else {
            EXPECT_EQ(0u, written.rfind("<?xml", 0));
            EXPECT_NE(std::string::npos, written.find("width=\"800px\" height=\"600px\""));
            EXPECT_NE(std::string::npos, written.find("</svg>"));
        }
    }
}

TEST_F(PlotPageTest, ExportAsksBeforeReplacingAFile)
{
    PlotView& view = window->plotView;
    const std::string target = scratch.file("plot.png");
    answerer->queueChooserAnswer(target);
    view.exportButton().clicked();
    const std::string first = readFile(target);
    ASSERT_FALSE(first.empty());

    view.setPlotted(2, false);
    for (int response : {Gtk::RESPONSE_CANCEL, Gtk::RESPONSE_OK}) {
        SCOPED_TRACE(response);
        answerer->seen.clear();
        answerer->queueChooserAnswer(target);
        answerer->queueMessageResponse(response);
        view.exportButton().clicked();
        ASSERT_EQ(2u, answerer->seen.size());
        EXPECT_EQ("Replace the existing file?", answerer->seen[1].primary);
        EXPECT_EQ(target, answerer->seen[1].secondary);
        EXPECT_EQ((std::vector<std::string>{"gtk-cancel=-6", "_Replace=-5"}), answerer->seen[1].buttons);
        const std::string now = readFile(target);
        EXPECT_TRUE(now ==
                    (response == Gtk::RESPONSE_OK ? rendered(view.plotData(), chainwell::PlotFormat::Png) : first));
    }
}

TEST_F(PlotPageTest, ExportErrorsLeaveEveryFileAsItWas)
{
    PlotView& view = window->plotView;
    const std::string existing = scratch.file("old.svg");
    writeFile(existing, "earlier plot");
    const std::string modelText = readFile(model);
    const struct {
        std::string chosen;
        std::string secondary;
        bool fullDisk;
    } cases[] = {
        {scratch.file("plot.jpg"),
         scratch.file("plot.jpg") + "\nUnknown plot file extension \".jpg\"; use .png or .svg", false},
        {model, model + "\nThis is the model file; choose another name for the export.", false},
        {existing, existing, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        answerer->seen.clear();
        answerer->queueChooserAnswer(c.chosen);
        if (c.fullDisk) {
            FileSizeLimit full(1);
            view.exportButton().clicked();
        } else {
            view.exportButton().clicked();
        }
        ASSERT_FALSE(answerer->seen.empty());
        EXPECT_EQ("Error saving file.", answerer->seen.back().primary);
        EXPECT_EQ(c.secondary, answerer->seen.back().secondary);
    }
    EXPECT_FALSE(fileExists(scratch.file("plot.jpg")));
    EXPECT_EQ(modelText, readFile(model));
    EXPECT_EQ("earlier plot", readFile(existing));
}

}  // namespace
