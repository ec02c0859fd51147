// The editor conventions of the window: the keys (F5, Ctrl+Return, Ctrl+S, Ctrl+O,
// Ctrl+Z, Ctrl+Shift+Z) sent as key events to the window, undo and redo of typing and of
// an inserted example, the question before quitting or closing with unsaved edits (each
// of its answers), the question before a file is replaced; what "unsaved" means (the text
// differs from the file's), File > New, Open..., Save and Save As... on the page in front,
// the extension a saved name gets from the chooser's filter, and the title after New.
#include <filesystem>

#include "WindowTestSupport.h"

namespace {

// The answers to the question about unsaved changes (before quitting, before New): the
// action goes on or not, and the text is saved first or not.
struct SaveAnswer {
    const char* name;
    int response;
    bool goesOn;
    bool saves;
};
const SaveAnswer kSaveAnswers[] = {
    {"cancel", Gtk::RESPONSE_CANCEL, false, false},
    {"discard", Gtk::RESPONSE_REJECT, true, false},
    {"save", Gtk::RESPONSE_ACCEPT, true, true},
};

class EditorTest : public WindowTest {
protected:
    // A model file "module a [1];" opened and edited to "module b [1];", the answer to the
    // coming question queued; its path.
    std::string openEdited(const SaveAnswer& answer)
    {
        answerer->seen.clear();
        const std::string model = saved(std::string(answer.name) + ".mdl", "module a [1];\n");
        window->openFiles({model});
        window->setModelText("module b [1];\n");
        answerer->queueMessageResponse(answer.response);
        return model;
    }

    // A key press as the window receives it.
    bool press(guint keyval, guint state = 0)
    {
        GdkEventKey event{};
        event.type = GDK_KEY_PRESS;
        event.window = window->get_window() ? window->get_window()->gobj() : nullptr;
        event.keyval = keyval;
        event.state = state;
        return window->on_key_press_event(&event);
    }

    // Typing as the text view does it: one user action per character, at the cursor.
    void type(Gtk::TextView& view, const std::string& text)
    {
        Glib::RefPtr<Gtk::TextBuffer> buffer = view.get_buffer();
        for (char c : text) {
            buffer->begin_user_action();
            buffer->insert_at_cursor(std::string(1, c));
            buffer->end_user_action();
        }
    }

    // A window as it starts, with its own answerer, in place of the one before.
    void freshWindow()
    {
        answerer.reset();
        window.reset();
        settle();
        window.reset(new TestWindow);
        answerer.reset(new DialogAnswerer(*window));
    }

    std::string saved(const std::string& name, const std::string& text)
    {
        const std::string path = scratch.file(name);
        writeFile(path, text);
        return path;
    }
};

TEST_F(EditorTest, KeysRunTheActionsOfThePageInFront)
{
    const std::string model = saved("two.mdl", "module two [2];\n[0]->1.0 [1];\n[1]->2.0 [0];\n");
    window->openFiles({model});
    EXPECT_TRUE(press(GDK_F5));
    EXPECT_TRUE(window->busy());
    window->finishWork();
    EXPECT_TRUE(isSolvedStatus(window->lblStatus.get_text())) << window->lblStatus.get_text();

    window->setQueryText("select 2+3 as five from dual");
    EXPECT_TRUE(press(GDK_Return, GDK_CONTROL_MASK));
    window->finishWork();
    EXPECT_NE(std::string::npos, window->resultText().find("5"));

    // Ctrl+S saves the model under its name; the query, without a name yet, asks for one.
    window->notebook.set_current_page(0);
    window->setModelText("module two [2];\n[0]->3.0 [1];\n[1]->2.0 [0];\n");
    EXPECT_TRUE(press(GDK_s, GDK_CONTROL_MASK));
    EXPECT_EQ(window->modelText(), readFile(model));
    EXPECT_FALSE(window->modelDirty);
    window->notebook.set_current_page(1);
    answerer->seen.clear();
    answerer->queueChooserAnswer(scratch.file("five.ecta"));
    EXPECT_TRUE(press(GDK_s, GDK_CONTROL_MASK));
    ASSERT_EQ(1u, answerer->seen.size());
    EXPECT_EQ("Save Query As...", answerer->seen[0].title);
    EXPECT_EQ(window->queryText(), readFile(scratch.file("five.ecta")));

    // Ctrl+O opens on the page in front.
    answerer->seen.clear();
    EXPECT_TRUE(press(GDK_o, GDK_CONTROL_MASK));
    ASSERT_EQ(1u, answerer->seen.size());
    EXPECT_EQ("Open Query...", answerer->seen[0].title);
}

TEST_F(EditorTest, UndoAndRedoInBothEditors)
{
    window->notebook.set_current_page(0);
    type(window->txtModel, "module m [1];");
    EXPECT_EQ("module m [1];", window->modelText());
    // Typing is undone a run of letters and digits, or of other characters, at a time.
    press(GDK_z, GDK_CONTROL_MASK);
    EXPECT_EQ("module m [1", window->modelText());
    press(GDK_z, GDK_CONTROL_MASK);
    EXPECT_EQ("module m [", window->modelText());
    press(GDK_z, GDK_CONTROL_MASK);
    EXPECT_EQ("module m", window->modelText());
    press(GDK_z, GDK_CONTROL_MASK | GDK_SHIFT_MASK);
    EXPECT_EQ("module m [", window->modelText());

    // An inserted example is one step, in the query editor as well.
    window->notebook.set_current_page(1);
    type(window->txtQuery, "select");
    window->onBtnQueryExampleClicked();
    press(GDK_z, GDK_CONTROL_MASK);
    EXPECT_EQ("select", window->queryText());
    press(GDK_z, GDK_CONTROL_MASK | GDK_SHIFT_MASK);
    EXPECT_NE(std::string::npos, window->queryText().find("load \"bufferexample\""));
    // The model editor kept its own history.
    EXPECT_EQ("module m [", window->modelText());
}

TEST_F(EditorTest, QuitWithUnsavedEditsAsks)
{
    for (const SaveAnswer& c : kSaveAnswers) {
        SCOPED_TRACE(c.name);
        const std::string model = openEdited(c);
        window->show();
        window->onMnuQuitClicked();
        ASSERT_EQ(1u, answerer->seen.size());
        EXPECT_EQ("Save changes before quitting?", answerer->seen[0].primary);
        EXPECT_EQ("The model has unsaved changes.", answerer->seen[0].secondary);
        EXPECT_EQ(!c.goesOn, window->get_visible());
        EXPECT_EQ(c.saves ? "module b [1];\n" : "module a [1];\n", readFile(model));
    }
    // Without edits nothing is asked.
    window->openFiles({scratch.file("save.mdl")});
    window->show();
    answerer->seen.clear();
    window->onMnuQuitClicked();
    EXPECT_TRUE(answerer->seen.empty());
    EXPECT_FALSE(window->get_visible());
}

TEST_F(EditorTest, ClosingTheWindowWithUnsavedEditsAsks)
{
    window->setQueryText("select 1 from dual");
    window->show();
    answerer->queueMessageResponse(Gtk::RESPONSE_CANCEL);
    GdkEventAny event{};
    event.type = GDK_DELETE;
    EXPECT_TRUE(window->on_delete_event(&event));  // stays open
    ASSERT_EQ(1u, answerer->seen.size());
    EXPECT_EQ("The query has unsaved changes.", answerer->seen[0].secondary);
}

TEST_F(EditorTest, SaveAsAsksBeforeReplacingAFile)
{
    const std::string existing = saved("old.mdl", "module old [1];\n");
    window->setModelText("module new [1];\n");
    for (bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replace" : "cancel");
        answerer->seen.clear();
        answerer->queueChooserAnswer(existing);
        answerer->queueMessageResponse(replace ? Gtk::RESPONSE_OK : Gtk::RESPONSE_CANCEL);
        window->onBtnSaveModelAsClicked();
        ASSERT_EQ(2u, answerer->seen.size());
        EXPECT_EQ("Replace the existing file?", answerer->seen[1].primary);
        EXPECT_EQ(existing, answerer->seen[1].secondary);
        EXPECT_EQ(replace ? "module new [1];\n" : "module old [1];\n", readFile(existing));
        EXPECT_EQ(replace ? existing : std::string(), window->modelFileName);
    }
}

// Unsaved means that the text differs from the file's: an edit typed and deleted again, or
// undone, leaves the text saved, so F5 solves without a question and quitting asks nothing.
TEST_F(EditorTest, UnsavedMeansTheTextDiffersFromTheFile)
{
    const std::string model = saved("two.mdl", "module two [2];\n[0]->1.0 [1];\n[1]->2.0 [0];\n");
    const std::string query = saved("two.ecta", "select 1 from dual");
    window->openFiles({model, query});
    window->notebook.set_current_page(0);

    Glib::RefPtr<Gtk::TextBuffer> buffer = window->txtModel.get_buffer();
    buffer->place_cursor(buffer->end());
    type(window->txtModel, "x");
    EXPECT_TRUE(window->modelDirty);
    EXPECT_FALSE(window->modelSaved);
    Gtk::TextIter end = buffer->end();
    Gtk::TextIter last = end;
    last.backward_char();
    buffer->erase(last, end);
    EXPECT_FALSE(window->modelDirty);
    EXPECT_TRUE(window->modelSaved);
    EXPECT_TRUE(press(GDK_F5));
    window->finishWork();
    EXPECT_TRUE(answerer->seen.empty());
    EXPECT_TRUE(isSolvedStatus(window->lblStatus.get_text())) << window->lblStatus.get_text();

    // Undone is as good as deleted, in the query editor as well.
    type(window->txtModel, "y");
    EXPECT_FALSE(window->modelSaved);
    press(GDK_z, GDK_CONTROL_MASK);
    EXPECT_TRUE(window->modelSaved);
    window->notebook.set_current_page(1);
    type(window->txtQuery, "x");
    EXPECT_TRUE(window->queryDirty);
    press(GDK_z, GDK_CONTROL_MASK);
    EXPECT_EQ("select 1 from dual\n", window->queryText());
    EXPECT_FALSE(window->queryDirty);

    window->show();
    window->onMnuQuitClicked();
    EXPECT_TRUE(answerer->seen.empty());
    EXPECT_FALSE(window->get_visible());
}

// File > New (Ctrl+N) empties the editor of the page in front and forgets its file; with
// unsaved changes it asks first, and each answer does what it says.
TEST_F(EditorTest, NewAsksAboutUnsavedChangesThenEmptiesThePageInFront)
{
    for (const SaveAnswer& c : kSaveAnswers) {
        SCOPED_TRACE(c.name);
        const std::string model = openEdited(c);
        EXPECT_TRUE(press(GDK_n, GDK_CONTROL_MASK));
        ASSERT_EQ(1u, answerer->seen.size());
        EXPECT_EQ("Save changes before a new model?", answerer->seen[0].primary);
        EXPECT_EQ("The model has unsaved changes.", answerer->seen[0].secondary);
        EXPECT_EQ(c.goesOn ? "" : "module b [1];\n", window->modelText());
        EXPECT_EQ(c.goesOn ? "" : model, window->modelFileName);
        EXPECT_EQ(c.saves ? "module b [1];\n" : "module a [1];\n", readFile(model));
        EXPECT_FALSE(window->modelSaved);
        EXPECT_EQ(!c.goesOn, window->modelDirty);
    }
    EXPECT_EQ("Chainwell", window->get_title());
    // A new model is not saved: Solve refuses it.
    window->onBtnSolveModelClicked();
    ASSERT_FALSE(answerer->seen.empty());
    EXPECT_EQ("Model not saved.", answerer->seen.back().primary);

    // Saved text: no question. The menu item acts on the Query page when it is in front.
    answerer->seen.clear();
    window->show();  // menu accelerators act in a window on screen
    window->openFiles({saved("q.ecta", "select 1 from dual")});
    ASSERT_EQ(1, window->notebook.get_current_page());
    EXPECT_TRUE(gtk_accel_groups_activate(G_OBJECT(window->gobj()), GDK_n, GDK_CONTROL_MASK));
    EXPECT_TRUE(answerer->seen.empty());
    EXPECT_EQ("", window->queryText());
    EXPECT_EQ("", window->queryFileName);
    EXPECT_FALSE(window->queryDirty);

    // The Query Result page has no editor: New and Save do not apply there.
    window->setQueryText("select 2 from dual");
    window->notebook.set_current_page(2);
    EXPECT_FALSE(window->mniNew->is_sensitive());
    EXPECT_FALSE(window->mniSave->is_sensitive());
    press(GDK_n, GDK_CONTROL_MASK);
    EXPECT_EQ("select 2 from dual", window->queryText());
    window->notebook.set_current_page(1);
    EXPECT_TRUE(window->mniNew->is_sensitive());
    EXPECT_TRUE(window->mniSave->is_sensitive());
}

// File > Save writes the editor of the page in front to its file and marks it saved; a
// text without a file is saved as Save As does.
TEST_F(EditorTest, SaveWritesThePageInFrontOrAsksForAName)
{
    const std::string model = saved("m.mdl", "module a [1];\n");
    window->openFiles({model});
    window->setModelText("module b [1];\n");
    window->onMnuSaveClicked();
    EXPECT_EQ("module b [1];\n", readFile(model));
    EXPECT_TRUE(window->modelSaved);
    EXPECT_TRUE(answerer->seen.empty()) << answerer->seen[0].primary << answerer->seen[0].title;

    window->notebook.set_current_page(1);
    window->setQueryText("select 1 from dual");
    window->show();  // menu accelerators act in a window on screen
    answerer->queueChooserAnswer(scratch.file("new.ecta"));
    EXPECT_TRUE(gtk_accel_groups_activate(G_OBJECT(window->gobj()), GDK_s, GDK_CONTROL_MASK));
    ASSERT_EQ(1u, answerer->seen.size());
    EXPECT_EQ("Save Query As...", answerer->seen[0].title);
    EXPECT_EQ("select 1 from dual", readFile(scratch.file("new.ecta")));
    EXPECT_EQ(scratch.file("new.ecta"), window->queryFileName);
    EXPECT_FALSE(window->queryDirty);
    EXPECT_EQ("new.ecta - Chainwell", window->get_title());
}

// The file choosers of the editors filter by kind, their own kind shown first; the
// export's chooser has no such filters.
TEST_F(EditorTest, ChoosersFilterModelsAndQueries)
{
    const std::vector<std::string> modelsFirst{"Models (*.mdl)", "Queries (*.ecta)", "All files"};
    const std::vector<std::string> queriesFirst{"Queries (*.ecta)", "Models (*.mdl)", "All files"};
    const struct {
        const char* title;
        std::function<void()> action;
        std::vector<std::string> filters;
    } cases[] = {
        {"Open Model...", [this] { window->onBtnOpenModelClicked(); }, modelsFirst},
        {"Save Model As...", [this] { window->onBtnSaveModelAsClicked(); }, modelsFirst},
        {"Open Query...", [this] { window->onBtnOpenQueryClicked(); }, queriesFirst},
        {"Save Query As...", [this] { window->onBtnSaveQueryAsClicked(); }, queriesFirst},
        {"Export result as CSV...", [this] { window->exportText("Export result as CSV...", "", "a\n"); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        answerer->seen.clear();
        c.action();  // cancelled
        ASSERT_EQ(1u, answerer->seen.size());
        EXPECT_EQ(c.title, answerer->seen[0].title);
        EXPECT_EQ(c.filters, answerer->seen[0].filters);
        EXPECT_EQ(c.filters.empty() ? "" : c.filters[0], answerer->seen[0].filter);
    }
}

// Save As, and Save of a text without a file, give a name typed without an extension the
// extension of the filter chosen in the chooser, so that the same filter shows the file in
// Open; under "All files", or with an extension of its own, the name stays as typed.
TEST_F(EditorTest, SaveAsGivesANameWithoutExtensionThatOfTheChosenFilter)
{
    std::filesystem::create_directory(scratch.file("v1.2"));
    struct Case {
        int page;            // 0 the Model page, 1 the Query page
        bool menuSave;       // File > Save (else the page's Save As button)
        const char* filter;  // "" for the one the chooser shows first
        const char* typed;
        const char* written;
    };
    const Case cases[] = {
        {0, false, "", "a", "a.mdl"},
        {0, true, "", "b", "b.mdl"},
        {0, false, "Models (*.mdl)", "c", "c.mdl"},
        {0, false, "Models (*.mdl)", "d.txt", "d.txt"},
        {0, false, "Models (*.mdl)", "v1.2/e", "v1.2/e.mdl"},  // a dot in the folder only
        {0, false, "Models (*.mdl)", ".f", ".f.mdl"},
        {0, false, "Queries (*.ecta)", "g", "g.ecta"},
        {0, false, "All files", "h", "h"},
        {1, false, "", "i", "i.ecta"},
        {1, true, "", "j", "j.ecta"},
        {1, false, "Queries (*.ecta)", "k.mdl", "k.mdl"},
        {1, false, "Models (*.mdl)", "l", "l.mdl"},
        {1, true, "All files", "m", "m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.page == 0 ? "model " : "query ") + (c.menuSave ? "Save " : "Save As ") + c.filter +
                     " " + c.typed);
        freshWindow();
        window->notebook.set_current_page(c.page);
        const std::string text = c.page == 0 ? "module q [1];\n" : "select 1 from dual";
        c.page == 0 ? window->setModelText(text) : window->setQueryText(text);
        answerer->queueChooserAnswer(scratch.file(c.typed), c.filter);
        if (c.menuSave)
            window->onMnuSaveClicked();
        else if (c.page == 0)
            window->onBtnSaveModelAsClicked();
        else
            window->onBtnSaveQueryAsClicked();
        ASSERT_EQ(1u, answerer->seen.size());  // the chooser only: nothing to replace
        EXPECT_EQ(c.page == 0 ? "Save Model As..." : "Save Query As...", answerer->seen[0].title);
        const std::string written = scratch.file(c.written);
        EXPECT_EQ(text, readFile(written));
        EXPECT_EQ(written == scratch.file(c.typed), fileExists(scratch.file(c.typed)));
        EXPECT_EQ(written, c.page == 0 ? window->modelFileName : window->queryFileName);
        EXPECT_EQ(Glib::path_get_basename(written) + " - Chainwell", window->get_title());
    }
}

// The question before replacing a file is about the name the text goes to: "queue" typed
// under "Models (*.mdl)" asks about queue.mdl, and a file named "queue" is left alone.
TEST_F(EditorTest, ReplaceIsAskedAboutTheNameWithTheFiltersExtension)
{
    const std::string bare = saved("queue", "not a model\n");
    const std::string model = saved("queue.mdl", "module old [1];\n");
    window->setModelText("module new [1];\n");
    for (bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replace" : "cancel");
        answerer->seen.clear();
        answerer->queueChooserAnswer(bare);
        answerer->queueMessageResponse(replace ? Gtk::RESPONSE_OK : Gtk::RESPONSE_CANCEL);
        window->onBtnSaveModelAsClicked();
        ASSERT_EQ(2u, answerer->seen.size());
        EXPECT_EQ("Replace the existing file?", answerer->seen[1].primary);
        EXPECT_EQ(model, answerer->seen[1].secondary);
        EXPECT_EQ(replace ? "module new [1];\n" : "module old [1];\n", readFile(model));
        EXPECT_EQ("not a model\n", readFile(bare));
        EXPECT_EQ(replace ? model : std::string(), window->modelFileName);
    }
}

// The title names the file of the editor in front: after New that editor has none, and the
// title names no file, whatever the other editor holds. The Query Result page, without a
// file of its own, names the query's, else the model's.
TEST_F(EditorTest, TitleAfterNewNamesNoFileOfTheOtherEditor)
{
    const std::string model = saved("queue.mdl", "module queue [1];\n");
    const std::string query = saved("mean.ecta", "select 1 from dual");
    const struct {
        int page;
        const char* before;
        const char* other;   // the other editor's page, after New
        const char* result;  // the Query Result page, after New
    } cases[] = {
        {0, "queue.mdl - Chainwell", "mean.ecta - Chainwell", "mean.ecta - Chainwell"},
        {1, "mean.ecta - Chainwell", "queue.mdl - Chainwell", "queue.mdl - Chainwell"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        window->openFiles({model, query});
        window->notebook.set_current_page(c.page);
        EXPECT_EQ(c.before, window->get_title());
        window->onMnuNewClicked();
        EXPECT_TRUE(answerer->seen.empty());
        EXPECT_EQ("Chainwell", window->get_title());
        window->notebook.set_current_page(1 - c.page);
        EXPECT_EQ(c.other, window->get_title());
        window->notebook.set_current_page(2);
        EXPECT_EQ(c.result, window->get_title());
        window->notebook.set_current_page(c.page);
        EXPECT_EQ("Chainwell", window->get_title());
    }
}

// File > Open... (Ctrl+O) and Save As... are the buttons of the page in front; like New and
// Save they do not apply on the Query Result page.
TEST_F(EditorTest, OpenAndSaveAsInTheFileMenuActOnThePageInFront)
{
    window->show();  // menu accelerators act in a window on screen
    const struct {
        int page;
        const char* open;
        const char* saveAs;
    } cases[] = {{0, "Open Model...", "Save Model As..."}, {1, "Open Query...", "Save Query As..."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        window->notebook.set_current_page(c.page);
        answerer->seen.clear();
        EXPECT_TRUE(gtk_accel_groups_activate(G_OBJECT(window->gobj()), GDK_o, GDK_CONTROL_MASK));  // cancelled
        window->mniSaveAs->activate();
        ASSERT_EQ(2u, answerer->seen.size());
        EXPECT_EQ(c.open, answerer->seen[0].title);
        EXPECT_EQ(c.saveAs, answerer->seen[1].title);
        for (Gtk::MenuItem* item : {window->mniNew, window->mniOpen, window->mniSave, window->mniSaveAs})
            EXPECT_TRUE(item->is_sensitive());
    }

    window->notebook.set_current_page(2);
    for (Gtk::MenuItem* item : {window->mniNew, window->mniOpen, window->mniSave, window->mniSaveAs})
        EXPECT_FALSE(item->is_sensitive());
    answerer->seen.clear();
    press(GDK_o, GDK_CONTROL_MASK);
    window->onMnuSaveAsClicked();
    EXPECT_TRUE(answerer->seen.empty());
}

}  // namespace
