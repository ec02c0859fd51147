// QueryPage: the Query page of the main window. The query editor with its file (open,
// save as) and its highlighting, and the run of the query on a worker thread with its
// Cancel button. A successful run hands its result to the result page; a failed one is
// reported, and the token its error names is selected in the editor. Its widgets are
// public for the window that composes the pages, and for the window tests.
#pragma once

#include <functional>
#include <string>

#include <gtkmm.h>

#include "BackgroundJob.h"
#include "EditorFile.h"
#include "QueryHighlighter.h"
#include "SemiStockButton.h"
#include "core/CoreApi.h"

class ResultPage;
class WindowDialogs;

class QueryPage {
public:
    // modelFile tells the file of the Model page, beside which the query's loads look
    // after the query's own folder.
    QueryPage(WindowDialogs& dialogs, ResultPage& resultPage, std::function<std::string()> modelFile);
    QueryPage(const QueryPage&) = delete;
    QueryPage& operator=(const QueryPage&) = delete;

    // Handlers; none lets an exception out.
    void onBtnOpenQueryClicked();
    void onBtnSaveQueryAsClicked();
    void onBtnQueryClicked();
    void onBtnCancelQueryClicked();
    void onTxtQueryChanged();

    bool busy() const { return queryJob.running(); }
    // Cancels a running query and waits for its thread; its outcome is dropped.
    void stopWork() { queryJob.stop(); }

    SemiStockButton btnOpenQuery;
    SemiStockButton btnSaveQueryAs;
    SemiStockButton btnQuery;
    SemiStockButton btnCancelQuery;
    Gtk::ScrolledWindow swQuery;
    Gtk::TextView txtQuery;
    Gtk::HButtonBox bbQuery;
    Gtk::VBox boxQuery;
    QueryHighlighter highlighter;

    // The query's file: its name, unsaved edits, history, Open, Save As and Save.
    EditorFile queryFile;

private:
    void packWidgets();
    void showQueryOutcome(chainwell::QueryOutcome& outcome);
    // Selects, in the editor, the token that a failed run's error names.
    void selectQueryError(const chainwell::QueryOutcome& outcome);

    WindowDialogs& dialogs;
    ResultPage& resultPage;
    std::function<std::string()> modelFile;
    // The text of the query last started, where a failure's place is counted.
    std::string runText;
    BackgroundJob<chainwell::QueryOutcome> queryJob;
};
