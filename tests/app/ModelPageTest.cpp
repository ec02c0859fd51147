// Model page: open, save as, autosave and solve through the real file choosers and
// message boxes (answered from the main loop), with the translation driver of the core
// library. Checks the file contents, the saved state, the status line and every text a
// dialog showed.
#include <filesystem>

#include "WindowTestSupport.h"

namespace {

const char* const kTwoStateModel = "module two [2];\n"
                                   "[0]->1.0 [1];\n"
                                   "[1]->2.0 [0];\n";

void expectMessage(const SeenDialog& dialog, const std::string& primary, const std::string& secondary)
{
    EXPECT_EQ("message", dialog.kind);
    EXPECT_EQ(primary, dialog.primary);
    EXPECT_EQ(secondary, dialog.secondary);
    EXPECT_EQ(Gtk::MESSAGE_INFO, dialog.messageType);
    EXPECT_FALSE(dialog.markup);
    EXPECT_TRUE(dialog.transientForOwner);
    EXPECT_EQ(std::vector<std::string>{"gtk-ok=-5"}, dialog.buttons);
}

void expectChooser(const SeenDialog& dialog, const std::string& title, bool save)
{
    EXPECT_EQ("chooser", dialog.kind);
    EXPECT_EQ(title, dialog.title);
    EXPECT_EQ(save, dialog.save);
    EXPECT_TRUE(dialog.transientForOwner);
    const std::vector<std::string> buttons{"gtk-cancel=-6", save ? "gtk-save=-5" : "gtk-open=-5"};
    EXPECT_EQ(buttons, dialog.buttons);
}

}  // namespace

TEST_F(WindowTest, OpenModelLoadsTextAndMarksItSaved)
{
    struct Case {
        std::string content;
        std::string loaded;
    };
    const Case cases[] = {
        {"module m [1];\n", "module m [1];\n"},
        {"module m [1];", "module m [1];\n"},  // a line end is added to the last line
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        const std::string path = scratch.file("open.mdl");
        writeFile(path, c.content);
        window->setModelText("old text");
        answerer->queueChooserAnswer(path);
        window->onBtnOpenModelClicked();
        ASSERT_EQ(1u, answerer->seen.size());
        expectChooser(answerer->seen[0], "Open Model...", false);
        // No name to preselect: it opens on the working directory.
        EXPECT_EQ(Glib::get_current_dir(), answerer->seen[0].folder);
        EXPECT_EQ(c.loaded, window->modelText());
        EXPECT_EQ(path, window->modelFileName);
        EXPECT_TRUE(window->modelSaved);
        answerer->seen.clear();
    }
}

TEST_F(WindowTest, OpenModelCancelledOrUnreadableChangesNothing)
{
    window->setModelText("kept");
    window->onBtnOpenModelClicked();  // no answer queued: Cancel
    ASSERT_EQ(1u, answerer->seen.size());
    EXPECT_EQ("kept", window->modelText());
    EXPECT_EQ("", window->modelFileName);
    EXPECT_FALSE(window->modelSaved);

    // A link to nothing cannot be opened (as root, every existing file can).
    const std::string unreadable = scratch.file("dangling.mdl");
    std::filesystem::create_symlink(scratch.file("nowhere"), unreadable);
    answerer->queueChooserAnswer(unreadable);
    window->onBtnOpenModelClicked();
    ASSERT_EQ(3u, answerer->seen.size());
    expectMessage(answerer->seen[2], "Error opening file.", unreadable);
    EXPECT_EQ("kept", window->modelText());
    EXPECT_EQ("", window->modelFileName);
}

TEST_F(WindowTest, SaveModelAsWritesTextAndPreselectsCurrentName)
{
    const std::string first = scratch.file("first.mdl");
    window->setModelText(kTwoStateModel);
    answerer->queueChooserAnswer(first);
    window->onBtnSaveModelAsClicked();
    ASSERT_EQ(1u, answerer->seen.size());
    expectChooser(answerer->seen[0], "Save Model As...", true);
    EXPECT_EQ(kTwoStateModel, readFile(first));
    EXPECT_EQ(first, window->modelFileName);
    EXPECT_TRUE(window->modelSaved);

    // The next Save As offers the current file; Cancel keeps everything.
    window->onBtnSaveModelAsClicked();
    ASSERT_EQ(2u, answerer->seen.size());
    EXPECT_EQ(first, answerer->seen[1].preselected);
    EXPECT_EQ(first, window->modelFileName);
    EXPECT_TRUE(window->modelSaved);
}

TEST_F(WindowTest, SaveModelAsFailureReportsPathAndKeepsState)
{
    const std::string unwritable = scratch.file("model.mdl");
    window->setModelText(std::string(4096, ' ') + kTwoStateModel);
    answerer->queueChooserAnswer(unwritable);
    {
        FileSizeLimit full(16);
        window->onBtnSaveModelAsClicked();
    }
    ASSERT_EQ(2u, answerer->seen.size());
    expectMessage(answerer->seen[1], "Error saving file.", unwritable);
    EXPECT_EQ("", window->modelFileName);
    EXPECT_FALSE(window->modelSaved);

    // Still unsaved: the solve is refused.
    window->onBtnSolveModelClicked();
    window->finishWork();
    ASSERT_EQ(3u, answerer->seen.size());
    expectMessage(answerer->seen[2], "Model not saved.", "Model must be saved before solving.");
}

TEST_F(WindowTest, SolveRefusesUnsavedModel)
{
    struct Case {
        const char* name;
        bool haveFile;
        bool autosave;
    };
    const Case cases[] = {
        {"typed, autosave off", false, false},
        {"typed, autosave on", false, true},
        {"opened and edited, autosave off", true, false},
    };
    answerer.reset();  // each case brings its own window and answerer
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestWindow fresh;
        DialogAnswerer dialogs(fresh);
        const std::string path = scratch.file("refused.mdl");
        writeFile(path, kTwoStateModel);
        if (c.haveFile) {
            dialogs.queueChooserAnswer(path);
            fresh.onBtnOpenModelClicked();
            fresh.txtModel.get_buffer()->insert_at_cursor(" ");
        } else {
            fresh.setModelText(kTwoStateModel);
        }
        fresh.chkAutosave.set_active(c.autosave);
        fresh.lblStatus.set_text("Model solved in 0 s.");
        fresh.onBtnSolveModelClicked();
        fresh.finishWork();
        ASSERT_FALSE(dialogs.seen.empty());
        expectMessage(dialogs.seen.back(), "Model not saved.", "Model must be saved before solving.");
        EXPECT_EQ("", fresh.lblStatus.get_text());  // cleared first, even when refused
        EXPECT_FALSE(fileExists(scratch.file("refused.pbt")));
        EXPECT_EQ(kTwoStateModel, readFile(path));
    }
}

TEST_F(WindowTest, SolveSavedModelWritesGeneratedFiles)
{
    const std::string path = scratch.file("two.mdl");
    writeFile(path, kTwoStateModel);
    answerer->queueChooserAnswer(path);
    window->onBtnOpenModelClicked();
    const auto before = std::filesystem::last_write_time(path);

    window->onBtnSolveModelClicked();

    window->finishWork();
    EXPECT_EQ(1u, answerer->seen.size());  // the chooser only: no message box
    EXPECT_TRUE(isSolvedStatus(window->lblStatus.get_text())) << window->lblStatus.get_text();
    for (const char* ext : {".map", ".mtx", ".val", ".err", ".pbt"}) {
        EXPECT_TRUE(fileExists(scratch.file(std::string("two") + ext))) << ext;
    }
    // Opened and not edited: the model file itself was not rewritten.
    EXPECT_EQ(before, std::filesystem::last_write_time(path));
    EXPECT_TRUE(window->modelSaved);
}

TEST_F(WindowTest, AutosaveRewritesEditedModelBeforeSolving)
{
    const std::string path = scratch.file("auto.mdl");
    writeFile(path, "module auto [1];\n");
    answerer->queueChooserAnswer(path);
    window->onBtnOpenModelClicked();
    window->setModelText(kTwoStateModel);
    window->chkAutosave.set_active(true);

    window->onBtnSolveModelClicked();

    window->finishWork();
    EXPECT_EQ(kTwoStateModel, readFile(path));
    EXPECT_TRUE(isSolvedStatus(window->lblStatus.get_text())) << window->lblStatus.get_text();
    // An autosave is a save: the text is the file's now.
    EXPECT_TRUE(window->modelSaved);
    EXPECT_FALSE(window->modelDirty);
    EXPECT_TRUE(fileExists(scratch.file("auto.pbt")));

    // Autosave switched off, no edit in between: the file is the text, so it solves.
    window->chkAutosave.set_active(false);
    window->onBtnSolveModelClicked();
    window->finishWork();
    EXPECT_EQ(1u, answerer->seen.size());  // the chooser of Open only
    EXPECT_TRUE(isSolvedStatus(window->lblStatus.get_text())) << window->lblStatus.get_text();

    // Quitting after the autosaved solve asks nothing.
    window->show();
    window->onMnuQuitClicked();
    EXPECT_EQ(1u, answerer->seen.size());
    EXPECT_FALSE(window->get_visible());
}

// A failed autosave must not solve the stale file that is still on disk.
TEST_F(WindowTest, FailedAutosaveStopsTheSolve)
{
    const std::string dir = scratch.file("gone");
    std::filesystem::create_directory(dir);
    const std::string path = dir + "/model.mdl";
    writeFile(path, kTwoStateModel);
    answerer->queueChooserAnswer(path);
    window->onBtnOpenModelClicked();
    window->setModelText(std::string(kTwoStateModel) + "\n");
    window->chkAutosave.set_active(true);
    std::filesystem::remove_all(dir);

    window->onBtnSolveModelClicked();

    window->finishWork();
    ASSERT_EQ(2u, answerer->seen.size());
    expectMessage(answerer->seen[1], "Error saving file.", path);
    EXPECT_EQ("", window->lblStatus.get_text());
    EXPECT_FALSE(fileExists(dir));
}

TEST_F(WindowTest, SolveFailureShowsCollectedErrorsThenStatus)
{
    const std::string path = scratch.file("broken.mdl");
    window->setModelText("module broken [2];\n[0]->1.0 [1]\n");
    answerer->queueChooserAnswer(path);
    window->onBtnSaveModelAsClicked();

    std::string statusWhileOpen;
    answerer->onDialog = [&] { statusWhileOpen = window->lblStatus.get_text(); };
    window->onBtnSolveModelClicked();
    window->finishWork();
    EXPECT_EQ("", statusWhileOpen);  // not "Solving model..." under the failure
    ASSERT_EQ(2u, answerer->seen.size());
    EXPECT_EQ("Error solving model.", answerer->seen[1].primary);
    EXPECT_NE("", answerer->seen[1].secondary);
    EXPECT_EQ("Error solving model, see 'err' file for details.", window->lblStatus.get_text());
    EXPECT_TRUE(fileExists(scratch.file("broken.err")));
}

// The status line and the error list tell of the text that was solved: opening another
// model or starting a new one clears them.
TEST_F(WindowTest, OpeningAnotherModelOrNewClearsTheStatusAndErrors)
{
    const std::string good = scratch.file("good.mdl");
    writeFile(good, kTwoStateModel);
    window->openFiles({good});
    window->onBtnSolveModelClicked();
    window->finishWork();
    ASSERT_TRUE(isSolvedStatus(window->lblStatus.get_text())) << window->lblStatus.get_text();
    const std::string broken = scratch.file("broken.mdl");
    writeFile(broken, "module broken [2];\n[0]->1.0 [1]\n");
    window->openFiles({broken});
    EXPECT_EQ("", window->lblStatus.get_text());

    window->onBtnSolveModelClicked();
    window->finishWork();
    ASSERT_EQ("Error solving model, see 'err' file for details.", window->lblStatus.get_text());
    ASSERT_TRUE(window->swErrors.get_visible());
    window->onMnuNewClicked();
    EXPECT_EQ("", window->lblStatus.get_text());
    EXPECT_FALSE(window->swErrors.get_visible());
    EXPECT_EQ(0, window->errorStore->children().size());

    // Saving keeps them: they still tell of this text.
    window->openFiles({broken});
    window->onBtnSolveModelClicked();
    window->finishWork();
    window->onMnuSaveClicked();
    EXPECT_EQ("Error solving model, see 'err' file for details.", window->lblStatus.get_text());
}

// The driver gets the whole path, however long it is.
TEST_F(WindowTest, SolveHandsLongPathsToTheDriver)
{
    std::string dir = scratch.path();
    while (dir.size() < 1100) {
        dir += "/" + std::string(200, 'd');
        std::filesystem::create_directory(dir);
    }
    const std::string path = dir + "/long.mdl";
    ASSERT_GT(path.size(), 1024u);
    writeFile(path, kTwoStateModel);
    window->setModelText(kTwoStateModel);
    window->modelFileName = path;
    window->chkAutosave.set_active(true);

    window->onBtnSolveModelClicked();

    window->finishWork();
    EXPECT_TRUE(answerer->seen.empty());
    EXPECT_TRUE(isSolvedStatus(window->lblStatus.get_text())) << window->lblStatus.get_text();
    EXPECT_TRUE(fileExists(dir + "/long.pbt"));
}

TEST_F(WindowTest, ModelExampleLeavesModelUnsaved)
{
    const std::string path = scratch.file("example.mdl");
    writeFile(path, kTwoStateModel);
    answerer->queueChooserAnswer(path);
    window->onBtnOpenModelClicked();
    ASSERT_TRUE(window->modelSaved);
    window->onBtnModelExampleClicked();
    EXPECT_FALSE(window->modelSaved);
    window->onBtnSolveModelClicked();
    window->finishWork();
    ASSERT_EQ(2u, answerer->seen.size());
    expectMessage(answerer->seen[1], "Model not saved.", "Model must be saved before solving.");
}

// A mistake in a loop is listed once with its count and counters, and a second mistake
// after it is listed too; the message tells each collected text once with its count.
TEST_F(WindowTest, EachErrorPlaceIsListedOnceWithItsRepeats)
{
    window->setModelText("module mm1k [11];\n#define K 10\n\nfor (i; 0; K-1){\n    [i]->0.5 [i+1]\n}\n"
                         "for (i; 0; K-1){\n    [i+1]->mux [i];\n}\n");
    answerer->queueChooserAnswer(scratch.file("mm1k.mdl"));
    window->onBtnSaveModelAsClicked();
    answerer->seen.clear();
    window->onBtnSolveModelClicked();
    window->finishWork();
    ASSERT_EQ(1u, answerer->seen.size());
    EXPECT_EQ("Error solving model.", answerer->seen[0].primary);
    EXPECT_EQ("Error parsing file (x20)\n", answerer->seen[0].secondary);
    std::vector<std::string> rows;
    for (const Gtk::TreeModel::Row& row : window->errorStore->children())
        rows.push_back(std::to_string(int(row[window->errorColumns.line])) + ":" +
                       std::to_string(int(row[window->errorColumns.column])) + " " +
                       Glib::ustring(row[window->errorColumns.message]).raw());
    EXPECT_EQ((std::vector<std::string>{
                  "6:2 Ocekavan symbol ';' (expected symbol ';') (x10, i = 0..9)",
                  "8:15 Neznamy identifikator (unknown identifier) (x10, i = 0..9)",
              }),
              rows);
}

// "Double precision" beside Autosave, unchecked at start: rates of 1e-50 and 3e-50 are 0 as
// 32-bit floats (two closed classes, code 18) and a chain of its own in doubles. The box
// keeps its state when another model is opened.
TEST_F(WindowTest, DoublePrecisionBoxReadsTheModelInDoubles)
{
    EXPECT_EQ("Double precision", window->chkDouble.get_label());
    EXPECT_EQ(&window->bbModel, window->chkDouble.get_parent());
    EXPECT_FALSE(window->chkDouble.get_active());

    const std::string path = scratch.file("tiny.mdl");
    writeFile(path, "module tiny [2];\n[0]->1e-50 [1];\n[1]->3e-50 [0];\n");
    window->openFiles({path});
    window->onBtnSolveModelClicked();
    window->finishWork();
    ASSERT_EQ(1u, answerer->seen.size());
    EXPECT_EQ("Error solving model.", answerer->seen[0].primary);

    window->chkDouble.set_active(true);
    window->openFiles({path});
    EXPECT_TRUE(window->chkDouble.get_active());
    window->onBtnSolveModelClicked();
    window->finishWork();
    EXPECT_TRUE(isSolvedStatus(window->lblStatus.get_text())) << window->lblStatus.get_text();
    EXPECT_EQ("module tiny[2];\n0.75\n0.25\n", readFile(scratch.file("tiny.pbt")));
    EXPECT_EQ(1u, answerer->seen.size());
}
