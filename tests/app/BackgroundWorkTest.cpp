// The window while long work runs and after it: solves and queries on a worker thread
// (the main loop keeps running, Cancel and Quit stop the work, a second click starts no
// second solve), the list of syntax errors under the model editor and where a click on
// it leads, files named on the command line, the title, and the self-check report.
// Long work is a model whose translation loops for many passes (or a query that counts
// to 2·10^9): it would run for minutes, so a test that returns shows that Cancel or Quit
// ended it, and every way of ending it is reached deterministically.
#include "WindowTestSupport.h"

namespace {

// Translation alone runs for minutes (an empty loop of 2·10^9 passes); it writes nothing.
const char* const kEndlessModel = "module endless [2];\n"
                                  "for (i; 0; 2000000000) { }\n"
                                  "[0]->1.0 [1];\n[1]->1.0 [0];\n";

const char* const kModelWithErrors = "module bad [3];\n"
                                     "[0]->lambda [1];\n"
                                     "[1]->1.0 [0]\n"
                                     "[2]->2.0 [0];\n";

class BackgroundTest : public WindowTest {
protected:
    // Opens text saved as NAME in the scratch directory on the Model page.
    std::string openModel(const std::string& name, const std::string& text)
    {
        const std::string path = scratch.file(name);
        writeFile(path, text);
        window->openFiles({path});
        return path;
    }

    // Runs the main loop for about `ms` milliseconds, counting the timeouts that fire.
    int runMainLoopFor(int ms)
    {
        int ticks = 0;
        bool over = false;
        sigc::connection tick = Glib::signal_timeout().connect(
            [&ticks] {
                ++ticks;
                return true;
            },
            10);
        sigc::connection end = Glib::signal_timeout().connect(
            [&over] {
                over = true;
                return false;
            },
            ms);
        while (!over)
            Gtk::Main::iteration();
        tick.disconnect();
        end.disconnect();
        return ticks;
    }
};

TEST_F(BackgroundTest, MainLoopRunsDuringASolveAndCancelStopsIt)
{
    openModel("endless.mdl", kEndlessModel);
    window->onBtnSolveModelClicked();
    ASSERT_TRUE(window->busy());
    EXPECT_FALSE(window->btnSolveModel.get_sensitive());
    EXPECT_TRUE(window->btnCancelSolve.get_sensitive());
    EXPECT_EQ(0u, window->lblStatus.get_text().find("Solving model..."));
    // The window stays alive: timeouts keep firing while the translation runs.
    EXPECT_GE(runMainLoopFor(300), 5);
    ASSERT_TRUE(window->busy());

    window->onBtnCancelSolveClicked();
    window->finishWork();
    EXPECT_EQ("Solve cancelled.", window->lblStatus.get_text());
    EXPECT_TRUE(answerer->seen.empty() || answerer->seen.back().kind == "chooser");
    EXPECT_TRUE(window->btnSolveModel.get_sensitive());
    EXPECT_FALSE(window->btnCancelSolve.get_sensitive());
    for (const char* ext : {".map", ".mtx", ".val", ".pbt"}) {
        EXPECT_FALSE(fileExists(scratch.file(std::string("endless") + ext))) << ext;
    }
}

TEST_F(BackgroundTest, QuitDuringASolveStopsTheWork)
{
    openModel("endless.mdl", kEndlessModel);
    window->onBtnSolveModelClicked();
    runMainLoopFor(100);
    ASSERT_TRUE(window->busy());
    window->onMnuQuitClicked();
    EXPECT_FALSE(window->busy());
    EXPECT_FALSE(window->get_visible());
    EXPECT_FALSE(fileExists(scratch.file("endless.pbt")));
}

TEST_F(BackgroundTest, SecondClickStartsNoSecondSolve)
{
    openModel("two.mdl", "module two [2];\n[0]->1.0 [1];\n[1]->2.0 [0];\n");
    window->onBtnSolveModelClicked();
    window->onBtnSolveModelClicked();
    window->finishWork();
    EXPECT_TRUE(isSolvedStatus(window->lblStatus.get_text())) << window->lblStatus.get_text();
    // No work is left behind and no message box came up.
    runMainLoopFor(50);
    EXPECT_FALSE(window->busy());
    EXPECT_TRUE(isSolvedStatus(window->lblStatus.get_text()));
}

TEST_F(BackgroundTest, SyntaxErrorsAreListedAndLeadToTheirPlace)
{
    const std::string path = openModel("bad.mdl", kModelWithErrors);
    window->onBtnSolveModelClicked();
    window->finishWork();
    ASSERT_FALSE(answerer->seen.empty());
    EXPECT_EQ("Error solving model.", answerer->seen.back().primary);
    EXPECT_TRUE(window->swErrors.get_visible());

    // The rows are those of the err file, with the English rendering beside the message.
    struct Row {
        int line, column;
        std::string message;
    };
    std::vector<Row> rows;
    for (const Gtk::TreeModel::Row& row : window->errorStore->children()) {
        rows.push_back(Row{row[window->errorColumns.line], row[window->errorColumns.column],
                           Glib::ustring(row[window->errorColumns.message]).raw()});
    }
    ASSERT_EQ(2u, rows.size());
    EXPECT_EQ(2, rows[0].line);
    EXPECT_EQ("Neznamy identifikator (unknown identifier)", rows[0].message);
    EXPECT_EQ(4, rows[1].line);
    EXPECT_EQ("Ocekavan symbol ';' (expected symbol ';')", rows[1].message);
    const std::string err = readFile(scratch.file("bad.err"));
    for (const Row& row : rows) {
        const std::string line = std::to_string(row.line) + "," + std::to_string(row.column) + ": " +
                                 row.message.substr(0, row.message.find(" ("));
        EXPECT_NE(std::string::npos, err.find(line)) << line;
    }

    // A click puts the cursor at the line and column and marks the whole line.
    window->tvErrors.get_selection()->select(window->errorStore->children()[0]);
    Glib::RefPtr<Gtk::TextBuffer> buffer = window->txtModel.get_buffer();
    Gtk::TextIter cursor = buffer->get_iter_at_mark(buffer->get_insert());
    EXPECT_EQ(rows[0].line - 1, cursor.get_line());
    EXPECT_EQ(rows[0].column - 1, cursor.get_line_offset());
    Gtk::TextIter lineStart = buffer->get_iter_at_line(rows[0].line - 1);
    EXPECT_TRUE(lineStart.has_tag(window->tagErrorLine));
    Gtk::TextIter otherLine = buffer->get_iter_at_line(0);
    EXPECT_FALSE(otherLine.has_tag(window->tagErrorLine));

    // Mended and solved again: the list is empty and hidden.
    window->setModelText("module bad [2];\n[0]->1.0 [1];\n[1]->1.0 [0];\n");
    window->chkAutosave.set_active(true);
    window->onBtnSolveModelClicked();
    window->finishWork();
    EXPECT_TRUE(isSolvedStatus(window->lblStatus.get_text())) << window->lblStatus.get_text();
    EXPECT_EQ(0u, window->errorStore->children().size());
    EXPECT_FALSE(window->swErrors.get_visible());
}

// A solved model whose chains depend on their grouping lists the warnings, marked as
// such, after any errors; the solve itself reports success, and a click leads to the
// chain as it does to an error.
TEST_F(BackgroundTest, GroupingWarningsAreListedAsWarnings)
{
    openModel("warn.mdl", "module warn [3];\n#define n 3\n[0]->1.0 [n-2-1];\n[2]->1.0 [0];\n");
    window->onBtnSolveModelClicked();
    window->finishWork();
    EXPECT_TRUE(isSolvedStatus(window->lblStatus.get_text())) << window->lblStatus.get_text();
    EXPECT_TRUE(answerer->seen.empty());
    EXPECT_TRUE(window->swErrors.get_visible());
    ASSERT_EQ(1u, window->errorStore->children().size());
    const Gtk::TreeModel::Row row = window->errorStore->children()[0];
    EXPECT_EQ(3, row[window->errorColumns.line]);
    EXPECT_EQ(11, row[window->errorColumns.column]);
    EXPECT_EQ("Warning: 'n-2-1' is read as n-(2-1); write (n-2)-1 if that is meant",
              Glib::ustring(row[window->errorColumns.message]).raw());
    EXPECT_TRUE(row[window->errorColumns.warning]);
    window->tvErrors.get_selection()->select(row);
    Glib::RefPtr<Gtk::TextBuffer> buffer = window->txtModel.get_buffer();
    Gtk::TextIter cursor = buffer->get_iter_at_mark(buffer->get_insert());
    EXPECT_EQ(2, cursor.get_line());
    EXPECT_EQ(10, cursor.get_line_offset());

    // With a syntax error as well: the error first, then the warning.
    window->setModelText("module warn [3];\n#define n 3\n[0]->x [n-2-1];\n[2]->1.0 [0];\n");
    window->chkAutosave.set_active(true);
    window->onBtnSolveModelClicked();
    window->finishWork();
    ASSERT_EQ(2u, window->errorStore->children().size());
    EXPECT_FALSE(window->errorStore->children()[0][window->errorColumns.warning]);
    EXPECT_TRUE(window->errorStore->children()[1][window->errorColumns.warning]);
}

TEST_F(BackgroundTest, FilesFromTheCommandLineGoToTheirPageAndTheTitle)
{
    EXPECT_EQ("Chainwell", window->get_title());
    const std::string model = scratch.file("queue.mdl");
    const std::string query = scratch.file("mean.ecta");
    writeFile(model, "module queue [1];\n");
    writeFile(query, "select 1 from dual");
    window->openFiles({model, query});
    EXPECT_EQ("module queue [1];\n", window->modelText());
    EXPECT_EQ("select 1 from dual\n", window->queryText());  // read line by line
    EXPECT_EQ(model, window->modelFileName);
    EXPECT_EQ(query, window->queryFileName);
    EXPECT_EQ(1, window->notebook.get_current_page());
    EXPECT_EQ("mean.ecta - Chainwell", window->get_title());
    window->notebook.set_current_page(0);
    EXPECT_EQ("queue.mdl - Chainwell", window->get_title());

    // A file that cannot be read is reported as an open from the chooser would be.
    window->openFiles({scratch.file("missing.mdl")});
    ASSERT_EQ(1u, answerer->seen.size());
    EXPECT_EQ("Error opening file.", answerer->seen[0].primary);
    EXPECT_EQ(model, window->modelFileName);
}

TEST_F(BackgroundTest, QueryRunsInTheBackgroundAndShowsItsResult)
{
    window->setQueryText("select 6*7 as answer from dual");
    window->onBtnQueryClicked();
    EXPECT_FALSE(window->btnQuery.get_sensitive());
    EXPECT_TRUE(window->btnCancelQuery.get_sensitive());
    window->finishWork();
    EXPECT_TRUE(window->btnQuery.get_sensitive());
    EXPECT_FALSE(window->btnCancelQuery.get_sensitive());
    EXPECT_EQ(2, window->notebook.get_current_page());
    EXPECT_NE(std::string::npos, window->resultText().find("42"));
}

}  // namespace

namespace {

// A query error that names a token by its position selects that token in the editor.
TEST_F(BackgroundTest, QueryErrorSelectsTheOffendingToken)
{
    window->setQueryText("select 1 +* from dual");
    window->onBtnQueryClicked();
    window->finishWork();
    ASSERT_EQ(1u, answerer->seen.size());
    EXPECT_NE(std::string::npos, answerer->seen[0].secondary.find("pos 10"));
    Glib::RefPtr<Gtk::TextBuffer> buffer = window->txtQuery.get_buffer();
    Gtk::TextIter start, end;
    ASSERT_TRUE(buffer->get_selection_bounds(start, end));
    EXPECT_EQ("*", buffer->get_text(start, end).raw());
    EXPECT_EQ(1, window->notebook.get_current_page());
}

}  // namespace

namespace {

// A query that would run for ever stops on Cancel; the earlier result stays.
TEST_F(BackgroundTest, CancelStopsARunawayQuery)
{
    window->setQueryText("select 1 as one from dual");
    window->onBtnQueryClicked();
    window->finishWork();
    const std::string before = window->resultText();
    window->setQueryText("select count(i) from dual for i := 0 to 2000000000 group 1");
    window->onBtnQueryClicked();
    EXPECT_GE(runMainLoopFor(200), 5);
    ASSERT_TRUE(window->busy());
    window->onBtnCancelQueryClicked();
    window->finishWork();
    EXPECT_TRUE(answerer->seen.empty());
    EXPECT_EQ(before, window->resultText());
    EXPECT_TRUE(window->btnQuery.get_sensitive());
}

}  // namespace
