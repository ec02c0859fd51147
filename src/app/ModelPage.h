// ModelPage: the Model page of the main window. The model editor with its file (open,
// save as, the saved state that Solve needs, Autosave), the solve on a worker thread with
// its Cancel button and status line, and the list of the last translation's syntax errors
// and warnings, a click on which leads to the place in the editor. A start state under the
// buttons is used when the chain has absorbing states or several closed classes (codes 12
// and 18): the solve then goes on from that state (the core's solveFrom), and its result
// is the long run from there; left empty, the solve reports those codes as ever. Its
// widgets are public for the window that composes the pages, and for the window tests.
#pragma once

#include <string>
#include <vector>

#include <gtkmm.h>

#include "BackgroundJob.h"
#include "EditorFile.h"
#include "SemiStockButton.h"
#include "core/CoreApi.h"
#include "core/LongRun.h"

class WindowDialogs;

class ModelPage {
public:
    explicit ModelPage(WindowDialogs& dialogs);
    ModelPage(const ModelPage&) = delete;
    ModelPage& operator=(const ModelPage&) = delete;

    // Handlers; none lets an exception out.
    void onBtnOpenModelClicked();
    void onBtnSaveModelAsClicked();
    void onBtnSolveModelClicked();
    void onBtnCancelSolveClicked();
    void onTxtModelChanged();
    void onErrorRowActivated(const Gtk::TreeModel::Path& path, Gtk::TreeViewColumn* column);

    // Hides what has nothing to show yet (the error list), after the window showed all.
    void hideIdleParts();

    bool busy() const { return solveJob.running() || longRunJob.running(); }
    // What the solves and sweeps of the model ask for ("Double precision").
    SolveOptions solveOptions() const;
    // Cancels a running solve and waits for its thread; its outcome is dropped.
    void stopWork()
    {
        solveJob.stop();
        longRunJob.stop();
    }

    SemiStockButton btnOpenModel;
    SemiStockButton btnSaveModelAs;
    SemiStockButton btnSolveModel;
    SemiStockButton btnCancelSolve;
    Gtk::CheckButton chkAutosave;
    // "Double precision": the model's numbers read and its rates kept in double precision
    // by Solve and by the Experiment dialog. Kept, as Autosave is, for the window's session.
    Gtk::CheckButton chkDouble;
    Gtk::ScrolledWindow swModel;
    Gtk::TextView txtModel;
    Gtk::HButtonBox bbModel;
    Gtk::VBox boxModel;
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
    // The start state for chains without a single steady state: its coordinates ("0",
    // "0,3"), or nothing.
    Gtk::HBox boxStartState;
    Gtk::Entry txtStartState;

    // The model's file: its name, unsaved edits, history, Open, Save As and Save.
    EditorFile modelFile;
    // The text is the one last opened from or saved (autosave included) to the model's
    // file: Solve may use the file.
    bool modelSaved = false;

private:
    void buildErrorList();
    void packWidgets();
    void showSolveOutcome(const chainwell::SolveOutcome& outcome);
    // Each place once, with how often and for which loop counters it was met.
    void showSyntaxErrors(const std::vector<RepeatedSyntaxError>& errors, const std::vector<GroupingWarning>& warnings);

    // The start state: its row under the buttons, what the field holds (false, reported,
    // when it is no coordinates; `start` is empty when the field is), and the solve from
    // it that follows a solve ending in code 12 or 18 (true when it has started).
    void buildStartState();
    bool readStartState(std::vector<int>& start);
    bool solveFromStart(const chainwell::SolveOutcome& outcome);
    void showLongRunOutcome(const chainwell::LongRunOutcome& outcome);

    WindowDialogs& dialogs;
    BackgroundJob<chainwell::SolveOutcome, ProgressEvent> solveJob;
    // The model file and start state of the solve under way (or the last one).
    std::string solvePath;
    std::vector<int> startState;
    std::time_t solveStarted = 0;
    BackgroundJob<chainwell::LongRunOutcome, ProgressEvent> longRunJob;
};
