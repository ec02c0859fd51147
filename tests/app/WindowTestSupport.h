// Support for the window tests: the toolkit started lazily (never at static
// initialisation, so that listing the tests needs no display), the check that skips a
// test when there is no display, a MainWindow whose handlers and widgets the tests may
// reach, a helper that answers the real dialogs from the main loop while a handler blocks
// in them, and a fixture with a window and a scratch directory.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "MainWindow.h"
#include "support/FileSizeLimit.h"
#include "support/Files.h"
#include "support/ScratchDir.h"

using testsupport::fileExists;
using testsupport::FileSizeLimit;
using testsupport::readFile;
using testsupport::ScratchDir;
using testsupport::writeFile;

// Whether an X display can be opened: DISPLAY is set and the server answers. Asked once
// per process, without starting the toolkit; the connection stays open.
bool displayAvailable();

// What a window test without a display reports as the reason it is skipped.
extern const char* const kNoDisplay;

// Sets the POSIX locale and creates the one Gtk::Main of the test process on first use.
// Needs a display (see displayAvailable).
void ensureToolkit();

// MainWindow with its handlers, helpers and members opened up for the tests; the widgets
// and the state of the pages under the names they have there.
class TestWindow : public MainWindow {
public:
    using MainWindow::busy;
    using MainWindow::on_delete_event;
    using MainWindow::on_key_press_event;
    using MainWindow::onBtnCancelQueryClicked;
    using MainWindow::onBtnCancelSolveClicked;
    using MainWindow::onBtnExportResultClicked;
    using MainWindow::onBtnExportResultGnuPlotClicked;
    using MainWindow::onBtnModelExampleClicked;
    using MainWindow::onBtnOpenModelClicked;
    using MainWindow::onBtnOpenQueryClicked;
    using MainWindow::onBtnQueryClicked;
    using MainWindow::onBtnQueryExampleClicked;
    using MainWindow::onBtnSaveModelAsClicked;
    using MainWindow::onBtnSaveQueryAsClicked;
    using MainWindow::onBtnSolveModelClicked;
    using MainWindow::onBtnTestClicked;
    using MainWindow::onErrorRowActivated;
    using MainWindow::onMnuAboutClicked;
    using MainWindow::onMnuExperimentClicked;
    using MainWindow::onMnuNewClicked;
    using MainWindow::onMnuOpenClicked;
    using MainWindow::onMnuQuitClicked;
    using MainWindow::onMnuSaveAsClicked;
    using MainWindow::onMnuSaveClicked;
    using MainWindow::onMnuTransientClicked;
    using MainWindow::readFromFile;
    using MainWindow::saveToFile;
    using MainWindow::stopBackgroundWork;

    using MainWindow::aboutDialog;
    using MainWindow::boxMain;
    using MainWindow::experimentDialog;
    using MainWindow::menuBar;
    using MainWindow::mniNew;
    using MainWindow::mniOpen;
    using MainWindow::mniSave;
    using MainWindow::mniSaveAs;
    using MainWindow::mnuExample;
    using MainWindow::mnuFile;
    using MainWindow::mnuHelp;
    using MainWindow::notebook;
    using MainWindow::transientDialog;

    void exportText(const std::string& title, const std::string& proposed, const std::string& content)
    {
        resultPage.exportText(title, proposed, content);
    }

    Gtk::HButtonBox& bbModel = modelPage.bbModel;
    Gtk::VBox& boxModel = modelPage.boxModel;
    SemiStockButton& btnCancelSolve = modelPage.btnCancelSolve;
    SemiStockButton& btnOpenModel = modelPage.btnOpenModel;
    SemiStockButton& btnSaveModelAs = modelPage.btnSaveModelAs;
    SemiStockButton& btnSolveModel = modelPage.btnSolveModel;
    Gtk::CheckButton& chkAutosave = modelPage.chkAutosave;
    Gtk::CheckButton& chkDouble = modelPage.chkDouble;
    ModelPage::ErrorColumns& errorColumns = modelPage.errorColumns;
    Glib::RefPtr<Gtk::ListStore>& errorStore = modelPage.errorStore;
    Gtk::Label& lblStatus = modelPage.lblStatus;
    std::string& modelFileName = modelPage.modelFile.name;
    bool& modelSaved = modelPage.modelSaved;
    bool& modelDirty = modelPage.modelFile.dirty;
    Gtk::ScrolledWindow& swErrors = modelPage.swErrors;
    Gtk::ScrolledWindow& swModel = modelPage.swModel;
    Glib::RefPtr<Gtk::TextTag>& tagErrorLine = modelPage.tagErrorLine;
    Gtk::TreeView& tvErrors = modelPage.tvErrors;
    Gtk::TextView& txtModel = modelPage.txtModel;
    Gtk::HBox& boxStartState = modelPage.boxStartState;
    Gtk::Entry& txtStartState = modelPage.txtStartState;

    Gtk::HButtonBox& bbQuery = queryPage.bbQuery;
    Gtk::VBox& boxQuery = queryPage.boxQuery;
    SemiStockButton& btnCancelQuery = queryPage.btnCancelQuery;
    SemiStockButton& btnOpenQuery = queryPage.btnOpenQuery;
    SemiStockButton& btnQuery = queryPage.btnQuery;
    SemiStockButton& btnSaveQueryAs = queryPage.btnSaveQueryAs;
    std::string& queryFileName = queryPage.queryFile.name;
    bool& queryDirty = queryPage.queryFile.dirty;
    Glib::RefPtr<Gtk::TextTagTable>& queryTags = queryPage.highlighter.queryTags;
    Gtk::ScrolledWindow& swQuery = queryPage.swQuery;
    Gtk::TextView& txtQuery = queryPage.txtQuery;

    Gtk::HButtonBox& bbResult = resultPage.bbResult;
    Gtk::VBox& boxResult = resultPage.boxResult;
    SemiStockButton& btnExportResult = resultPage.btnExportResult;
    SemiStockButton& btnExportResultGnuPlot = resultPage.btnExportResultGnuPlot;
    Gtk::ToggleButton& btnShowPlot = resultPage.btnShowPlot;
    Gtk::HPaned& panedResult = resultPage.panedResult;
    PlotView& plotView = resultPage.plotView;
    std::vector<std::string>& resultColumns = resultPage.resultColumns;
    std::unique_ptr<ResultRows>& resultRows = resultPage.resultRows;
    Glib::RefPtr<Gtk::TextTagTable>& resultTags = resultPage.resultTags;
    Gtk::ScrolledWindow& swResult = resultPage.swResult;
    Glib::RefPtr<Gtk::TextTag>& tagMonospace = resultPage.tagMonospace;
    Gtk::TextView& txtResult = resultPage.txtResult;

    // Runs the main loop until the background solve or query has ended and its outcome
    // has been shown (dialogs included).
    void finishWork()
    {
        while (busy())
            Gtk::Main::iteration();
    }

    std::string modelText() { return txtModel.get_buffer()->get_text(true).raw(); }
    std::string queryText() { return txtQuery.get_buffer()->get_text(true).raw(); }
    std::string resultText() { return txtResult.get_buffer()->get_text(true).raw(); }
    void setModelText(const std::string& text) { txtModel.get_buffer()->set_text(text); }
    void setQueryText(const std::string& text) { txtQuery.get_buffer()->set_text(text); }
};

// What a test saw of one dialog.
struct SeenDialog {
    std::string kind;  // "message" or "chooser"
    std::string title;
    std::string primary;    // message box: primary text
    std::string secondary;  // message box: secondary text ("" when none)
    bool markup = false;
    Gtk::MessageType messageType = Gtk::MESSAGE_OTHER;
    bool save = false;                 // chooser: save action (else open)
    std::string preselected;           // chooser: the file name it showed first
    std::string folder;                // chooser: the folder it showed first
    std::vector<std::string> filters;  // chooser: the names of its filters, in order
    std::string filter;                // chooser: the name of the filter it showed
    std::vector<std::string> buttons;  // stock ids or labels, in order
    bool transientForOwner = false;
};

// While alive, polls the toplevel windows from the main loop (a timeout, so it also runs
// inside Gtk::Dialog::run) and answers every dialog that a handler shows: message boxes
// with OK, file choosers with the next queued path (or Cancel when none is queued or the
// queued path is empty), typed under the queued filter. Records what each dialog showed.
class DialogAnswerer {
public:
    explicit DialogAnswerer(Gtk::Window& owner);
    ~DialogAnswerer();
    DialogAnswerer(const DialogAnswerer&) = delete;
    DialogAnswerer& operator=(const DialogAnswerer&) = delete;

    // The next chooser's answer; with `filter`, the filter of that name is chosen first
    // (else the chooser keeps the one it shows).
    void queueChooserAnswer(const std::string& path, const std::string& filter = "");
    // The response for the next message box instead of OK (e.g. Gtk::RESPONSE_CANCEL for
    // a question's Cancel button).
    void queueMessageResponse(int response) { messageResponses.push_back(response); }

    std::vector<SeenDialog> seen;
    // Called when a message box is found, before it is answered.
    std::function<void()> onDialog;

private:
    bool poll();
    void answerChooser(Gtk::FileChooserDialog& chooser);

    Gtk::Window& owner;
    struct ChooserAnswer {
        std::string path;
        std::string filter;
    };
    std::deque<ChooserAnswer> chooserAnswers;
    std::deque<int> messageResponses;
    sigc::connection timer;
    Gtk::FileChooserDialog* observedChooser = nullptr;  // waiting for its preselection
    int observedPolls = 0;
    Gtk::FileChooserDialog* pendingChooser = nullptr;
    std::string pendingPath;
    int pendingPolls = 0;
};

// Runs the main loop until nothing is pending, so that queued redraws and signals settle.
void settle();

// A fresh window per test, with a scratch directory and a dialog answerer bound to it.
// Without a display the test is skipped (a fixture that extends SetUp returns when
// IsSkipped()).
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!displayAvailable()) {
            GTEST_SKIP() << kNoDisplay;
        }
        ensureToolkit();
        window.reset(new TestWindow);
        answerer.reset(new DialogAnswerer(*window));
    }
    void TearDown() override
    {
        if (!window) {
            return;  // skipped: no toolkit to settle
        }
        answerer.reset();
        window.reset();
        settle();
    }

    ScratchDir scratch;
    std::unique_ptr<TestWindow> window;
    std::unique_ptr<DialogAnswerer> answerer;
};

// A window test that works in its scratch directory, with the system's temporary
// directory (TMPDIR) at scratch/tmp, so that it can tell that the scratch directories of
// the core's runs are gone; both come back when it ends.
class ScratchWorkTest : public WindowTest {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    std::string previousDir;
    std::string previousTmp;
    bool hadTmp = false;
};

// A model whose translation runs for minutes (an empty loop of n passes): work on it ends
// only when it is stopped.
extern const char* const kEndlessModel;

// For the table dialogs, through a test class that opens up their handlers and widgets:
// the work that Run starts on kEndlessModel stops on Cancel (the status reads `cancelling`
// until it has, then `cancelled`; nothing is asked and Run may start again) and on
// closing the dialog, and its scratch directories in `tmp` are gone.
template <typename Dialog>
void expectCancelAndCloseEndTheWork(Dialog& dialog, const std::string& cancelling, const std::string& cancelled,
                                    const std::string& tmp, const DialogAnswerer& answerer)
{
    dialog.onBtnRunClicked();
    ASSERT_TRUE(dialog.busy());
    dialog.onBtnCancelClicked();
    EXPECT_FALSE(dialog.btnCancel.get_sensitive());
    EXPECT_EQ(dialog.lblStatus.get_text(), cancelling);
    while (dialog.busy())
        Gtk::Main::iteration();
    EXPECT_EQ(dialog.lblStatus.get_text(), cancelled);
    EXPECT_TRUE(dialog.btnRun.get_sensitive());
    EXPECT_TRUE(answerer.seen.empty());

    dialog.onBtnRunClicked();
    ASSERT_TRUE(dialog.busy());
    dialog.on_response(Gtk::RESPONSE_CLOSE);
    EXPECT_FALSE(dialog.busy());
    EXPECT_FALSE(dialog.is_visible());
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
}

// While alive, the process works in `dir` (the choosers start there); the directory
// before comes back when it goes.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::string& dir);
    ~WorkingDirectory();
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    std::string previous;
};

// "Model solved in N s." with N whole seconds (the clock may tick during a short solve).
bool isSolvedStatus(const Glib::ustring& status);
