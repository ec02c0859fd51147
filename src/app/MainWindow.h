// MainWindow: the one top-level window of the desktop application. It keeps the frame:
// the menu bar, the notebook with its three pages (ModelPage, QueryPage, ResultPage, each
// owning its widgets and handlers), the keys of the editor conventions, the title, the
// About dialog and the Experiment and Transient dialogs; quitting asks first when there are unsaved
// edits and stops the background work. The handlers of the pages can be reached here
// under their own names as well.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtkmm.h>

#include "ExperimentDialog.h"
#include "ModelPage.h"
#include "QueryPage.h"
#include "ResultPage.h"
#include "TransientDialog.h"
#include "WindowDialogs.h"
#include "core/CoreApi.h"

class MainWindow : public Gtk::Window {
public:
    MainWindow();
    ~MainWindow() override;

    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Opens files given on the command line: a query file (".ecta") on the Query page,
    // any other file on the Model page; the page of the last one opened comes to front.
    void openFiles(const std::vector<std::string>& paths);

protected:
    // The window's own handlers, and the pages' under the same names; none lets an
    // exception out.
    virtual void onBtnOpenQueryClicked() { queryPage.onBtnOpenQueryClicked(); }
    virtual void onBtnSaveQueryAsClicked() { queryPage.onBtnSaveQueryAsClicked(); }
    virtual void onBtnQueryClicked() { queryPage.onBtnQueryClicked(); }
    virtual void onBtnOpenModelClicked() { modelPage.onBtnOpenModelClicked(); }
    virtual void onBtnSaveModelAsClicked() { modelPage.onBtnSaveModelAsClicked(); }
    virtual void onBtnSolveModelClicked() { modelPage.onBtnSolveModelClicked(); }
    virtual void onBtnExportResultClicked() { resultPage.onBtnExportResultClicked(); }
    virtual void onBtnExportResultGnuPlotClicked() { resultPage.onBtnExportResultGnuPlotClicked(); }
    virtual void onBtnTestClicked();
    virtual void onTxtQueryChanged() { queryPage.onTxtQueryChanged(); }
    virtual void onTxtModelChanged() { modelPage.onTxtModelChanged(); }
    virtual void onBtnModelExampleClicked();
    virtual void onBtnQueryExampleClicked();
    virtual void onMnuQuitClicked();
    virtual void onMnuAboutClicked();
    // Opens the Experiment dialog on the saved model and the Query page's text.
    virtual void onMnuExperimentClicked();
    // Opens the Transient dialog on the saved model and the Query page's text.
    virtual void onMnuTransientClicked();
    // File > New, Open..., Save and Save As..., for the editor of the page in front: New
    // asks first when its text has unsaved changes; Open and Save As are the page's
    // buttons; Save on a text without a file is Save As.
    virtual void onMnuNewClicked();
    virtual void onMnuOpenClicked();
    virtual void onMnuSaveClicked();
    virtual void onMnuSaveAsClicked();
    virtual void onBtnCancelSolveClicked() { modelPage.onBtnCancelSolveClicked(); }
    virtual void onBtnCancelQueryClicked() { queryPage.onBtnCancelQueryClicked(); }
    virtual void onErrorRowActivated(const Gtk::TreeModel::Path& path, Gtk::TreeViewColumn* column)
    {
        modelPage.onErrorRowActivated(path, column);
    }
    virtual void onBtnShowPlotToggled() { resultPage.onBtnShowPlotToggled(); }

    // "NAME - Chainwell" for the file of the editor in front, "Chainwell" while it has
    // none; on the Query Result page the query's file, else the model's.
    void updateTitle();

    // The editor of the page in front (the model's or the query's), which the file
    // commands act on; null on the Query Result page.
    EditorFile* fileInFront();
    // The file commands (New, Open, Save, Save As) apply to the page in front only where
    // it has an editor.
    void updateFileCommands();

    // Keys of the editor conventions: F5 solve, Ctrl+Return run the query, Ctrl+N new,
    // Ctrl+S save, Ctrl+O open on the page in front, Ctrl+Z / Ctrl+Shift+Z undo / redo.
    bool on_key_press_event(GdkEventKey* event) override;
    // Closing the window asks first when there are unsaved edits.
    bool on_delete_event(GdkEventAny* event) override;
    // With unsaved edits in either editor: asks to save, discard or cancel; true when
    // quitting may go on.
    bool confirmDiscard();
    // The question of confirmDiscard for the given editors (those with unsaved edits are
    // saved on Save), headed `question`; true when the action may go on.
    bool askToSave(const char* question, EditorFile* model, EditorFile* query);

    // Whether a solve or a query is running in the background.
    bool busy() const { return modelPage.busy() || queryPage.busy(); }
    // Cancels the background work and waits for its thread (Quit, closing the window).
    void stopBackgroundWork();

    // The aligned text table of a result (the core's format, shared with the CLI).
    std::string formatQueryResult(const std::vector<std::string>& columns, const ResultRows* rows) const;
    // The CSV export file: quoted header line, then one comma-separated line per row.
    std::string formatQueryResultAsCVS(const std::vector<std::string>& columns, const ResultRows* rows) const;
    // The Gnuplot data file: one blank-separated line per row, no header.
    std::string formatQueryResultAsGnuPlot(const std::vector<std::string>& columns, const ResultRows* rows) const;
    // The file helpers of the pages (EditorFile, WindowDialogs).
    bool saveToFile(const std::string& text, const std::string& path);
    bool readFromFile(std::string& text, const std::string& path);
    std::string getFileSelection(const std::string& fileName, const std::string& title, bool save);

    WindowDialogs dialogs;
    Gtk::Notebook notebook;
    Gtk::VBox boxMain;
    ResultPage resultPage;
    QueryPage queryPage;
    ModelPage modelPage;
    Gtk::MenuBar menuBar;
    Gtk::Menu mnuFile;
    Gtk::Menu mnuExample;
    Gtk::Menu mnuHelp;
    Gtk::AboutDialog aboutDialog;
    Gtk::MenuItem* mniNew = nullptr;
    Gtk::MenuItem* mniOpen = nullptr;
    Gtk::MenuItem* mniSave = nullptr;
    Gtk::MenuItem* mniSaveAs = nullptr;
    // Made on first use; each stops its work when it is closed or destroyed.
    std::unique_ptr<ExperimentDialog> experimentDialog;
    std::unique_ptr<TransientDialog> transientDialog;

private:
    // Brings `dialog` to front when its work is running (false); otherwise whether the
    // model is saved and the Query page holds a query (reported when not: `action` says
    // what needs the saved model, `each` where the query runs), with the query text.
    bool readyForTableRun(TableRunDialog* dialog, const char* action, const char* each, std::string& query);
    TableRunDialog::ExportFunction exportFunction();
    void loadIcon();
    void buildMenus();
    void setUpAboutDialog();

    sigc::connection pageSwitched;
};
