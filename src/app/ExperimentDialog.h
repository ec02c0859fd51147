// ExperimentDialog: sweeps the saved model over a range of one or two of its #define
// constants, runs the Query page's query at every point and shows the gathered table, with
// its CSV and Gnuplot exports and its plot (TableRunDialog). The sweep runs on a worker
// thread (the core's runSweep), which hands its progress and its end to the main loop
// through a dispatcher and never touches a widget; Cancel stops it, and so does closing
// the dialog.
#pragma once

#include <string>
#include <vector>

#include <gtkmm.h>

#include "BackgroundJob.h"
#include "TableRunDialog.h"
#include "core/Sweep.h"

class ExperimentDialog : public TableRunDialog {
public:
    ExperimentDialog(Gtk::Window& parent, ExportFunction exportText);
    ~ExperimentDialog() override;

    // Takes the model file and the query text to sweep with, and lists the model's
    // #define constants; false (reported) when the model cannot be read. Not while a sweep
    // runs. The query's loads look beside queryFile first (none: the text was never saved).
    bool setExperiment(const std::string& modelPath, const std::string& queryText, const std::string& queryFile = "");
    // Whether a sweep is running.
    bool busy() const override { return job.running(); }
    // Whether the sweeps that start from now on read the model's numbers and keep its
    // rates in double precision (the Model page's choice).
    bool doublePrecision = false;
    // Stops the sweep, if one runs, and waits for its thread; the table shown stays.
    void stopSweep() { stopWork(); }

protected:
    void onBtnRunClicked() override;
    virtual void onCmbNameChanged(int range);
    void cancelWork() override { job.requestCancel(); }
    void stopWork() override;
    bool canRun() const override { return !defines.empty(); }

    // The ranges the entries give; false (reported) when one of them is no number.
    bool readRanges(std::vector<chainwell::SweepRange>& ranges);
    void showOutcome(chainwell::SweepOutcome& outcome);

    // One row of the range table: the constant's name (the second row may be "(none)"),
    // from, to and step.
    struct RangeRow {
        Gtk::ComboBoxText cmbName;
        Gtk::Entry txtFrom;
        Gtk::Entry txtTo;
        Gtk::Entry txtStep;
    };

    struct DefineColumns : Gtk::TreeModelColumnRecord {
        DefineColumns()
        {
            add(name);
            add(value);
        }
        Gtk::TreeModelColumn<Glib::ustring> name;
        Gtk::TreeModelColumn<Glib::ustring> value;
    };

    DefineColumns defineColumns;
    Glib::RefPtr<Gtk::ListStore> defineStore;
    Gtk::TreeView tvDefines;
    Gtk::ScrolledWindow swDefines;
    Gtk::Table tblRanges;
    RangeRow ranges[2];

    std::string queryText;
    std::vector<std::string> loadFolders;
    std::vector<chainwell::ModelDefine> defines;

private:
    void showProgress(const chainwell::SweepProgress& progress);
    // The constants that the sweep under way (or the last one) varies: the first columns of
    // its table, which the plot draws as a family of curves.
    std::size_t variedCount = 0;
    BackgroundJob<chainwell::SweepOutcome, chainwell::SweepProgress> job;
};
