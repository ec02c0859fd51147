// MainWindow: the one top-level window of the desktop application. Three notebook pages
// (Model, Query, Query Result), the menu bar, the status line, the text tags of the query
// highlighting and of the result table, and the About dialog; its handlers are thin front
// ends over the core library (translation driver, query interpreter, result formats,
// self-check suite).
#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtkmm.h>

#include "BackgroundJob.h"
#include "EditHistory.h"
#include "ExperimentDialog.h"
#include "PlotView.h"
#include "SemiStockButton.h"
#include "core/CoreApi.h"
#include "ecta/values/Variant.h"

// Rows of a query result, each a vector of values, in the interpreter's order.
using ResultRows = std::list<std::vector<Variant>>;

class MainWindow : public Gtk::Window {
public:
    MainWindow();
    ~MainWindow() override;

    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

protected:
    // Handlers, each connected once in the constructor; none lets an exception out.
    virtual void onBtnOpenQueryClicked();
    virtual void onBtnSaveQueryAsClicked();
    virtual void onBtnQueryClicked();
    virtual void onBtnOpenModelClicked();
    virtual void onBtnSaveModelAsClicked();
    virtual void onBtnSolveModelClicked();
    virtual void onBtnExportResultClicked();
    virtual void onBtnExportResultGnuPlotClicked();
    virtual void onBtnTestClicked();
    virtual void onTxtQueryChanged();
    virtual void onTxtModelChanged();
    virtual void onBtnModelExampleClicked();
    virtual void onBtnQueryExampleClicked();
    virtual void onMnuQuitClicked();
    virtual void onMnuAboutClicked();
    // Opens the Experiment dialog on the saved model and the Query page's text.
    virtual void onMnuExperimentClicked();
    virtual void onBtnCancelSolveClicked();
    virtual void onBtnCancelQueryClicked();
    virtual void onErrorRowActivated(const Gtk::TreeModel::Path& path, Gtk::TreeViewColumn* column);
    // Shows or hides the plot beside the result text.
    virtual void onBtnShowPlotToggled();

    // Opens files given on the command line: a query file (".ecta") on the Query page,
    // any other file on the Model page; the page of the last one opened comes to front.
public:
    void openFiles(const std::vector<std::string>& paths);

protected:
    // Reads the file into the view and starts its edit history afresh; false (reported)
    // when it cannot be read.
    bool loadFile(const std::string& path, Gtk::TextView& view, EditHistory& history);
    bool openModel(const std::string& path);
    bool openQuery(const std::string& path);
    // "NAME - Chainwell" for the file of the page in front, "Chainwell" with none open.
    void updateTitle();

    // Keys of the editor conventions: F5 solve, Ctrl+Return run the query, Ctrl+S save,
    // Ctrl+O open on the page in front, Ctrl+Z / Ctrl+Shift+Z undo / redo.
    bool on_key_press_event(GdkEventKey* event) override;
    // Closing the window asks first when there are unsaved edits.
    bool on_delete_event(GdkEventAny* event) override;
    // Saves the page's text under its file name, or asks for one (Save As) when it has
    // none; false when nothing was saved.
    bool saveModel();
    bool saveQuery();
    // With unsaved edits in either editor: asks to save, discard or cancel; true when
    // quitting may go on.
    bool confirmDiscard();
    // For a chosen file that exists already: asks whether to replace it.
    bool confirmReplace(const std::string& path);

    // Whether a solve or a query is running in the background.
    bool busy() const { return solveJob != nullptr || queryJob != nullptr; }
    // Cancels the background work and waits for its thread (Quit, closing the window).
    void stopBackgroundWork();

    // The aligned text table of a result (the core's format, shared with the CLI).
    std::string formatQueryResult(const std::vector<std::string>& columns, const ResultRows* rows) const;
    // The CSV export file: quoted header line, then one comma-separated line per row.
    std::string formatQueryResultAsCVS(const std::vector<std::string>& columns, const ResultRows* rows) const;
    // The Gnuplot data file: one blank-separated line per row, no header.
    std::string formatQueryResultAsGnuPlot(const std::vector<std::string>& columns, const ResultRows* rows) const;

    // Writes text to path without ever truncating the old file first: the text goes to a
    // new temporary file beside the target, which is then renamed over it. Returns false
    // (and leaves any existing file untouched) when any step fails.
    bool saveToFile(const std::string& text, const std::string& path);
    // Appends the file's lines, each followed by "\n", to text. False when the file
    // cannot be opened; text is then unchanged.
    bool readFromFile(std::string& text, const std::string& path);
    // Runs a file chooser (save or open) with fileName preselected; the chosen path, or
    // "" when the user cancelled or closed it.
    std::string getFileSelection(const std::string& fileName, const std::string& title, bool save);

    SemiStockButton btnOpenModel;
    SemiStockButton btnSaveModelAs;
    SemiStockButton btnOpenQuery;
    SemiStockButton btnSaveQueryAs;
    SemiStockButton btnSolveModel;
    SemiStockButton btnQuery;
    SemiStockButton btnExportResult;
    SemiStockButton btnExportResultGnuPlot;
    SemiStockButton btnCancelSolve;
    SemiStockButton btnCancelQuery;
    Gtk::CheckButton chkAutosave;
    Gtk::ScrolledWindow swModel;
    Gtk::ScrolledWindow swQuery;
    Gtk::ScrolledWindow swResult;
    Gtk::TextView txtModel;
    Gtk::TextView txtQuery;
    Gtk::TextView txtResult;
    Gtk::HButtonBox bbModel;
    Gtk::HButtonBox bbQuery;
    Gtk::HButtonBox bbResult;
    Gtk::Notebook notebook;
    Gtk::VBox boxMain;
    Gtk::VBox boxModel;
    Gtk::VBox boxQuery;
    Gtk::VBox boxResult;
    Glib::RefPtr<Gtk::TextTagTable> queryTags;
    Glib::RefPtr<Gtk::TextTagTable> resultTags;
    Glib::RefPtr<Gtk::TextTag> tagString;
    Glib::RefPtr<Gtk::TextTag> tagKeyword;
    Glib::RefPtr<Gtk::TextTag> tagFunction;
    Glib::RefPtr<Gtk::TextTag> tagMonospace;
    Glib::RefPtr<Gtk::TextTag> tagSpecIdent;
    Glib::RefPtr<Gtk::TextTag> tagErrorLine;
    Gtk::Label lblStatus;
    // The syntax errors of the last translation, under the model editor (hidden when
    // there are none): line, column and message; then its warnings, their message
    // starting with "Warning: " and drawn in another colour.
    struct ErrorColumns : Gtk::TreeModelColumnRecord {
        ErrorColumns()
        {
            add(line);
            add(column);
            add(message);
            add(warning);
        }
        Gtk::TreeModelColumn<int> line;
        Gtk::TreeModelColumn<int> column;
        Gtk::TreeModelColumn<Glib::ustring> message;
        Gtk::TreeModelColumn<bool> warning;  // not shown as a column
    };
    ErrorColumns errorColumns;
    Glib::RefPtr<Gtk::ListStore> errorStore;
    Gtk::TreeView tvErrors;
    Gtk::ScrolledWindow swErrors;
    Gtk::MenuBar menuBar;
    Gtk::Menu mnuFile;
    Gtk::Menu mnuExample;
    Gtk::Menu mnuHelp;
    Gtk::AboutDialog aboutDialog;
    // The plot of the kept result, beside the result text while "Plot" is pressed.
    Gtk::ToggleButton btnShowPlot;
    Gtk::HPaned panedResult;
    PlotView plotView;
    std::string modelFileName;
    std::string queryFileName;
    bool modelSaved;
    // Edits not yet saved to a file (the model's modelSaved also says whether Solve may
    // use the file; these only guard against losing text).
    bool modelDirty = false;
    bool queryDirty = false;
    std::unique_ptr<EditHistory> modelHistory;
    std::unique_ptr<EditHistory> queryHistory;
    std::unique_ptr<ResultRows> resultRows;
    std::vector<std::string> resultColumns;
    // Made on first use; stops its sweep when it is closed or destroyed.
    std::unique_ptr<ExperimentDialog> experimentDialog;
    // The chooser (proposing `proposed`), the refusal to replace the model file, the
    // question before replacing another file, and the write of `content`: every export.
    void exportText(const std::string& title, const std::string& proposed, const std::string& content);

private:
    void loadIcon();
    void buildMenus();
    void packWidgets();
    void createTags();
    void setUpAboutDialog();
    // A message box: info type, one OK button, no markup, transient for this window;
    // blocks in the dialog's own loop until it is answered.
    void showMessage(const Glib::ustring& primary);
    void showMessage(const Glib::ustring& primary, const std::string& secondary);
    // The common part of both exports: "Nothing to save.", the chooser, the write.
    void exportResult(const std::string& title, bool asCsv);

    // A solve or a query on a worker thread. The worker hands progress and its end to
    // the main loop through the dispatcher and never touches a widget.
    using SolveJob = BackgroundJob<chainwell::SolveOutcome, ProgressEvent>;
    struct QueryJob {
        std::thread worker;
        std::atomic<bool> cancel{false};
        std::atomic<bool> done{false};
        chainwell::QueryOutcome outcome;  // written by the worker before done
    };
    std::unique_ptr<SolveJob> solveJob;
    std::unique_ptr<QueryJob> queryJob;
    Glib::Dispatcher solveDispatcher;
    Glib::Dispatcher queryDispatcher;
    void onSolveDispatch();
    void onQueryDispatch();
    void showSolveOutcome(const chainwell::SolveOutcome& outcome);
    void showQueryOutcome(chainwell::QueryOutcome& outcome);
    void showSyntaxErrors(const std::vector<SyntaxErrorAt>& errors, const std::vector<GroupingWarning>& warnings);
    // Selects, in the query editor, the token that a query error names by its position.
    void selectQueryError(const std::string& errorText);
};
