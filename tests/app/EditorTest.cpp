// The editor conventions of the window: the keys (F5, Ctrl+Return, Ctrl+S, Ctrl+O,
// Ctrl+Z, Ctrl+Shift+Z) sent as key events to the window, undo and redo of typing and of
// an inserted example, the question before quitting or closing with unsaved edits (each
// of its answers), and the question before a file is replaced.
#include "WindowTestSupport.h"

namespace {

class EditorTest : public WindowTest {
protected:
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
    struct Case {
        const char* name;
        int response;
        bool quits;
        bool saves;
    };
    const Case cases[] = {
        {"cancel", Gtk::RESPONSE_CANCEL, false, false},
        {"discard", Gtk::RESPONSE_REJECT, true, false},
        {"save", Gtk::RESPONSE_ACCEPT, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answerer->seen.clear();
        const std::string model = saved(std::string(c.name) + ".mdl", "module a [1];\n");
        window->openFiles({model});
        window->setModelText("module b [1];\n");
        window->show();
        answerer->queueMessageResponse(c.response);
        window->onMnuQuitClicked();
        ASSERT_EQ(1u, answerer->seen.size());
        EXPECT_EQ("Save changes before quitting?", answerer->seen[0].primary);
        EXPECT_EQ("The model has unsaved changes.", answerer->seen[0].secondary);
        EXPECT_EQ(!c.quits, window->get_visible());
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

}  // namespace
