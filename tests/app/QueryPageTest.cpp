// Query page and Query Result page: running the example query over the solved example
// model, the result table and its tag, the page switch, failed queries (query-side
// exceptions and an allocation failure) that keep the previous result, both exports,
// opening and saving query texts, and the "Run Tests" report. The example model is
// solved through the window itself, in a scratch directory that is the working
// directory while the test runs (queries load models relative to it).
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <new>

#include "WindowTestSupport.h"

// Allocation failure on demand: with failAfter set to n, the n-th following allocation
// through operator new throws std::bad_alloc.
namespace {
long failAfter = 0;
}

void* operator new(std::size_t size)
{
    if (failAfter > 0 && --failAfter == 0) {
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

// The Lw table of the example: the header cell is right-aligned over the value.
const char* const kExampleTable = " Lw \n  9 \n";
const char* const kExampleValue = "9";

class QueryTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        cwd.reset(new WorkingDirectory(scratch.path()));
        window->onBtnModelExampleClicked();
        answerer->queueChooserAnswer(scratch.file("bufferexample.mdl"));
        window->onBtnSaveModelAsClicked();
        // With no file name yet, the chooser starts in the working directory.
        ASSERT_EQ(1u, answerer->seen.size());
        EXPECT_EQ(scratch.path(), answerer->seen[0].folder);
        window->onBtnSolveModelClicked();
        window->finishWork();
        ASSERT_TRUE(isSolvedStatus(window->lblStatus.get_text())) << window->lblStatus.get_text();
        answerer->seen.clear();
    }
    void TearDown() override
    {
        WindowTest::TearDown();
        cwd.reset();
    }

    void runExampleQuery()
    {
        window->onBtnQueryExampleClicked();
        window->onBtnQueryClicked();
        window->finishWork();
        ASSERT_TRUE(answerer->seen.empty()) << answerer->seen[0].secondary;
    }

    // True when the "monospace" tag covers the whole result text and nothing else does.
    bool resultFullyMonospace()
    {
        Glib::RefPtr<Gtk::TextBuffer> buffer = window->txtResult.get_buffer();
        Gtk::TextIter it = buffer->begin();
        if (!it.begins_tag(window->tagMonospace)) {
            return false;
        }
        it.forward_to_tag_toggle(window->tagMonospace);
        return it == buffer->end() && it.get_tags().empty();
    }

    std::unique_ptr<WorkingDirectory> cwd;
};

}  // namespace

TEST_F(QueryTest, ExampleQueryShowsTableOnResultPage)
{
    runExampleQuery();
    EXPECT_EQ(kExampleTable, window->resultText());
    EXPECT_TRUE(resultFullyMonospace());
    EXPECT_EQ(2, window->notebook.get_current_page());
    EXPECT_EQ(std::vector<std::string>{"Lw"}, window->resultColumns);
    ASSERT_TRUE(window->resultRows);
    ASSERT_EQ(1u, window->resultRows->size());

    // The same query again: the same text, and the kept result is replaced.
    window->notebook.set_current_page(1);
    window->onBtnQueryClicked();
    window->finishWork();
    EXPECT_EQ(kExampleTable, window->resultText());
    EXPECT_TRUE(resultFullyMonospace());
    EXPECT_EQ(2, window->notebook.get_current_page());
    EXPECT_EQ(1u, window->resultRows->size());
}

TEST_F(QueryTest, FailedQueryShowsExceptionAndKeepsPreviousResult)
{
    struct Case {
        const char* query;
        const char* classPrefix;  // the length-prefixed class name and ":\n  "
    };
    const Case cases[] = {
        {"select 1 +", "19ECTAParserException:\n  "},
        {"select 1 from dual for", "19ECTAParserException:\n  "},
        {"load \"nosuchmodel\" as m select 1 from m", "20ModelReaderException:\n  Error opening file "},
    };
    runExampleQuery();
    const ResultRows* kept = window->resultRows.get();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        answerer->seen.clear();
        window->notebook.set_current_page(1);
        window->setQueryText(c.query);
        window->onBtnQueryClicked();
        window->finishWork();
        ASSERT_EQ(1u, answerer->seen.size());
        EXPECT_EQ("Error running query...", answerer->seen[0].primary);
        EXPECT_EQ(0u, answerer->seen[0].secondary.find(c.classPrefix)) << answerer->seen[0].secondary;
        EXPECT_GT(answerer->seen[0].secondary.size(), std::string(c.classPrefix).size());
        EXPECT_EQ(1, window->notebook.get_current_page());
        EXPECT_EQ(kExampleTable, window->resultText());
        EXPECT_EQ(kept, window->resultRows.get());
        EXPECT_EQ(std::vector<std::string>{"Lw"}, window->resultColumns);
    }
}

// Under the exception's text the dialog says where in the query it went wrong, in plain
// words, and the editor selects that token (counted in characters: "é" is one).
TEST_F(QueryTest, FailedQuerySaysWhereAndSelectsTheToken)
{
    struct Case {
        const char* query;
        const char* line;      // the dialog's last line
        const char* selected;  // "" when nothing is selected
    };
    const Case cases[] = {
        {"select 1 as a,\n  from dual", "line 2, column 3: Unexpected token \"from\"", "from"},
        {"load \"\xc3\xa9\" ax", "line 1, column 10: Unexpected preamble token \"ax\"", "ax"},
        {"select 1 from", " (Source file: ecta/Parser line: 32)", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        answerer->seen.clear();
        window->setQueryText(c.query);
        window->onBtnQueryClicked();
        window->finishWork();
        ASSERT_EQ(1u, answerer->seen.size());
        const std::string& secondary = answerer->seen[0].secondary;
        const std::size_t lastLine = secondary.rfind('\n');
        ASSERT_NE(std::string::npos, lastLine);
        EXPECT_EQ(c.line, secondary.substr(lastLine + 1));
        Gtk::TextIter start, end;
        window->txtQuery.get_buffer()->get_selection_bounds(start, end);
        EXPECT_EQ(c.selected, window->txtQuery.get_buffer()->get_text(start, end).raw());
    }
}

// An exception outside the query family (here an allocation failure) is shown the same
// way, with the standard class's run-time name and its description.
TEST_F(QueryTest, AllocationFailureIsShownAndKeepsResult)
{
    runExampleQuery();
    const ResultRows* kept = window->resultRows.get();
    window->setQueryText("select 1 from dual where 1 = 1 or 2 = 2");
    failAfter = 1;
    window->onBtnQueryClicked();
    window->finishWork();
    failAfter = 0;
    ASSERT_EQ(1u, answerer->seen.size());
    EXPECT_EQ("Error running query...", answerer->seen[0].primary);
    EXPECT_EQ("St9bad_alloc:\n  std::bad_alloc", answerer->seen[0].secondary);
    EXPECT_EQ(kExampleTable, window->resultText());
    EXPECT_EQ(kept, window->resultRows.get());
}

TEST_F(QueryTest, ExportsWriteTheKeptResult)
{
    struct Case {
        bool csv;
        const char* title;
        std::string content;
    };
    const Case cases[] = {
        {true, "Export result as CSV...", std::string("\"Lw\"\n") + kExampleValue + "\n"},
        {false, "Export result for GNU Plot...", std::string(kExampleValue) + "\n"},
    };
    runExampleQuery();
    // A failed query afterwards does not touch what is exported.
    window->setQueryText("select");
    window->onBtnQueryClicked();
    window->finishWork();
    answerer->seen.clear();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const std::string target = scratch.file(c.csv ? "out.csv" : "out.dat");
        answerer->queueChooserAnswer(target);
        if (c.csv) {
            window->onBtnExportResultClicked();
        } else {
            window->onBtnExportResultGnuPlotClicked();
        }
        ASSERT_EQ(1u, answerer->seen.size());
        EXPECT_EQ(c.title, answerer->seen[0].title);
        EXPECT_TRUE(answerer->seen[0].save);
        // The model's name with the export's extension.
        EXPECT_EQ(scratch.file(c.csv ? "bufferexample.csv" : "bufferexample.dat"), answerer->seen[0].preselected);
        EXPECT_EQ(c.content, readFile(target));
        answerer->seen.clear();
    }
}

TEST_F(QueryTest, EmptyResultExportsHeaderOnly)
{
    runExampleQuery();
    window->setQueryText("select 1 from dual where 0 = 1");
    window->onBtnQueryClicked();
    window->finishWork();
    ASSERT_TRUE(answerer->seen.empty());
    EXPECT_EQ(" col1 \n", window->resultText());
    EXPECT_EQ(2, window->notebook.get_current_page());

    answerer->queueChooserAnswer(scratch.file("empty.csv"));
    window->onBtnExportResultClicked();
    answerer->queueChooserAnswer(scratch.file("empty.dat"));
    window->onBtnExportResultGnuPlotClicked();
    EXPECT_EQ(2u, answerer->seen.size());  // the two choosers, no "Nothing to save."
    EXPECT_EQ("\"col1\"\n", readFile(scratch.file("empty.csv")));
    EXPECT_TRUE(fileExists(scratch.file("empty.dat")));
    EXPECT_EQ("", readFile(scratch.file("empty.dat")));
}

TEST_F(QueryTest, ExportFailureReportsPath)
{
    runExampleQuery();
    const std::string target = scratch.file("full-disk.csv");
    answerer->queueChooserAnswer(target);
    {
        FileSizeLimit full(1);
        window->onBtnExportResultClicked();
    }
    ASSERT_FALSE(answerer->seen.empty());
    EXPECT_EQ("Error saving file.", answerer->seen.back().primary);
    EXPECT_EQ(target, answerer->seen.back().secondary);
}

TEST_F(QueryTest, ExportNeverReplacesTheModelFile)
{
    runExampleQuery();
    const std::string model = scratch.file("bufferexample.mdl");
    const std::string before = readFile(model);
    for (bool csv : {true, false}) {
        answerer->seen.clear();
        answerer->queueChooserAnswer(model);  // the preselected name, confirmed as it is
        if (csv) {
            window->onBtnExportResultClicked();
        } else {
            window->onBtnExportResultGnuPlotClicked();
        }
        ASSERT_EQ(2u, answerer->seen.size());
        EXPECT_EQ("Error saving file.", answerer->seen[1].primary);
        EXPECT_EQ(model + "\nThis is the model file; choose another name for the export.", answerer->seen[1].secondary);
        EXPECT_EQ(before, readFile(model));
    }
}

TEST_F(WindowTest, ExportBeforeAnyQueryHasNothingToSave)
{
    window->setQueryText("select");
    window->onBtnQueryClicked();  // fails: still nothing to export
    window->finishWork();
    answerer->seen.clear();
    window->onBtnExportResultClicked();
    window->onBtnExportResultGnuPlotClicked();
    ASSERT_EQ(2u, answerer->seen.size());
    for (const SeenDialog& dialog : answerer->seen) {
        EXPECT_EQ("message", dialog.kind);
        EXPECT_EQ("Nothing to save.", dialog.primary);
        EXPECT_EQ("", dialog.secondary);
    }
}

TEST_F(WindowTest, OpenAndSaveQuery)
{
    const std::string path = scratch.file("q.ecta");
    writeFile(path, "select 1 from dual");
    answerer->queueChooserAnswer(path);
    window->onBtnOpenQueryClicked();
    ASSERT_EQ(1u, answerer->seen.size());
    EXPECT_EQ("Open Query...", answerer->seen[0].title);
    EXPECT_FALSE(answerer->seen[0].save);
    EXPECT_EQ("select 1 from dual\n", window->queryText());
    EXPECT_EQ(path, window->queryFileName);

    const std::string copy = scratch.file("copy.ecta");
    answerer->queueChooserAnswer(copy);
    window->onBtnSaveQueryAsClicked();
    ASSERT_EQ(2u, answerer->seen.size());
    EXPECT_EQ("Save Query As...", answerer->seen[1].title);
    EXPECT_EQ(path, answerer->seen[1].preselected);
    EXPECT_EQ("select 1 from dual\n", readFile(copy));
    EXPECT_EQ(copy, window->queryFileName);

    // A query that cannot be saved says "Error opening file." (not "saving").
    const std::string failing = scratch.file("full-disk.ecta");
    answerer->queueChooserAnswer(failing);
    {
        FileSizeLimit full(1);
        window->onBtnSaveQueryAsClicked();
    }
    ASSERT_FALSE(answerer->seen.empty());
    EXPECT_EQ("Error opening file.", answerer->seen.back().primary);
    EXPECT_EQ(failing, answerer->seen.back().secondary);
    EXPECT_FALSE(fileExists(failing));
    EXPECT_EQ(copy, window->queryFileName);
}

TEST_F(WindowTest, RunTestsReportsEveryVerdict)
{
    std::string expected = "Test class: 14ECTAParserTest\n";
    for (int k = 1; k <= 26; ++k) {
        expected += "#" + std::to_string(k) + " pass\n";
    }
    expected += "All succeeded\n";
    for (int run = 0; run < 2; ++run) {  // a second run numbers from 1 again
        SCOPED_TRACE(run);
        answerer->seen.clear();
        testing::internal::CaptureStdout();
        window->onBtnTestClicked();
        EXPECT_EQ(expected, testing::internal::GetCapturedStdout());
        ASSERT_EQ(1u, answerer->seen.size());
        EXPECT_EQ("Tested", answerer->seen[0].primary);
        EXPECT_EQ("Results of the tests were sent to standard output.", answerer->seen[0].secondary);
    }
}

// Started from another folder, the query's load finds the model beside the Model page's
// file (the query has no file yet), and then beside the query's own file; a model found
// nowhere is reported with every path looked at.
TEST_F(QueryTest, LoadsLookBesideTheQueryFileThenTheModelFile)
{
    std::filesystem::create_directory(scratch.file("elsewhere"));
    std::filesystem::create_directory(scratch.file("queries"));
    WorkingDirectory elsewhere(scratch.file("elsewhere"));
    window->onBtnQueryExampleClicked();
    window->onBtnQueryClicked();
    window->finishWork();
    ASSERT_TRUE(answerer->seen.empty()) << answerer->seen[0].secondary;
    EXPECT_EQ(kExampleTable, window->resultText());

    window->setQueryText("load \"nosuch\" as n\nselect p[0] from n");
    answerer->queueChooserAnswer(scratch.file("queries/q.ecta"));
    window->onBtnSaveQueryAsClicked();
    answerer->seen.clear();
    window->onBtnQueryClicked();
    window->finishWork();
    ASSERT_EQ(1u, answerer->seen.size());
    const std::string canonical = std::filesystem::weakly_canonical(scratch.path()).string();
    EXPECT_NE(answerer->seen[0].secondary.find("  Error opening file nosuch.map\nLooked for " + canonical +
                                               "/queries/nosuch.map, " + canonical + "/nosuch.map and " + canonical +
                                               "/elsewhere/nosuch.map"),
              std::string::npos)
        << answerer->seen[0].secondary;
}
