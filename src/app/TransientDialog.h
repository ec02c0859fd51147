// TransientDialog: the distribution of the saved model's chain started in one state, at
// each of a range or list of times, with the Query page's query run on each (the core's
// runTransient) and the table gathered with the time in front, beside its plot and with
// its exports (TableRunDialog). The start state is typed as coordinates ("0", "0,3") and
// the times as FROM:TO:STEP or T1,T2,...; a start or times that are no such text are
// refused before anything runs, and a start the model does not have is refused with the
// core's reason. The run goes on a worker thread; Cancel and closing the dialog stop it.
#pragma once

#include <string>
#include <vector>

#include <gtkmm.h>

#include "BackgroundJob.h"
#include "TableRunDialog.h"
#include "core/Transient.h"

class TransientDialog : public TableRunDialog {
public:
    TransientDialog(Gtk::Window& parent, ExportFunction exportText);
    ~TransientDialog() override;

    // Takes the model file and the query text to run; not while a run goes on (false).
    // The query's loads look beside queryFile first (none: the text was never saved). A
    // model other than the last one starts with an empty start state.
    bool setTransient(const std::string& modelPath, const std::string& queryText, const std::string& queryFile = "");
    bool busy() const override { return job.running(); }
    // Whether the runs that start from now on read the model's numbers and keep its rates
    // in double precision (the Model page's choice).
    bool doublePrecision = false;
    void stopWork() override;

protected:
    void onBtnRunClicked() override;
    void cancelWork() override { job.requestCancel(); }

    // The start state and the times the entries give; false (reported, the entry at
    // fault focused) when one is no such text.
    bool readRequest(chainwell::TransientRequest& request);
    void showProgress(const ProgressEvent& event);
    void showOutcome(chainwell::TransientOutcome& outcome);

    Gtk::Table tblInputs;
    Gtk::Entry txtStart;
    Gtk::Entry txtTimes;

    std::string queryText;
    std::vector<std::string> loadFolders;

private:
    std::size_t runTimes = 0;  // of the run under way, or the last one
    BackgroundJob<chainwell::TransientOutcome, ProgressEvent> job;
};
