// ExperimentDialog: the layout, the ranges read from the entries, the sweep on its worker
// thread and the table it leaves.
#include "ExperimentDialog.h"

#include "DisplayText.h"
#include "core/FailureText.h"

namespace {

// Shown as the first entry of the second row's list only; readRanges skips a row whose choice has
// this text, so choosing it sweeps one constant alone.
const char* const kNoSecondRange = "(none)";

// Failures listed in the message after a sweep; the rest are counted.
constexpr std::size_t kFailuresShown = 10;

// What the message after a sweep says of one failed point of the model at modelPath.
std::string failureText(const std::string& modelPath, const chainwell::SweepFailure& failure)
{
    // A successful solve means the model solved at this point and the query failed on its result,
    // so the message carries the query's failure detail instead of the solver's.
    if (failure.solve.ok())
        return failure.values + ": Error running query...\n" +
               queryFailureDetail(failure.queryFailure, failure.queryPlace);
    return failure.values + ": Error solving model.\n" + chainwell::solveFailureText(modelPath, failure.solve);
}

}  // namespace

// The table has three rows of four columns: the headings, then one row per range. The job's end
// callback calls workEnded before showOutcome, so the dialog has left its running state before the
// outcome is reported.
ExperimentDialog::ExperimentDialog(Gtk::Window& parent, ExportFunction exportText)
    : TableRunDialog("Experiment", parent, std::move(exportText), "Run Sweep", {"Sweeping", "sweep"}),
      tblRanges(3, 4, false),
      job([this](const chainwell::SweepProgress& progress) { showProgress(progress); },
          [this](chainwell::SweepOutcome& outcome) {
              workEnded();
              showOutcome(outcome);
          })
{
    defineStore = Gtk::ListStore::create(defineColumns);
    tvDefines.set_model(defineStore);
    tvDefines.append_column("Constant", defineColumns.name);
    tvDefines.append_column("Value", defineColumns.value);
    swDefines.add(tvDefines);
    swDefines.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
    // Width -1 leaves the width to the layout; only the define list's height is fixed.
    swDefines.set_size_request(-1, 110);

    const char* const headings[4] = {"Vary", "From", "To", "Step"};
    for (int column = 0; column < 4; ++column) {
        Gtk::Label* heading = Gtk::manage(new Gtk::Label(headings[column]));
        heading->set_alignment(0, 0.5);
        // Row 0 of the table holds the headings; attach takes left, right, top and bottom cells,
        // so each heading fills column..column+1.
        tblRanges.attach(*heading, column, column + 1, 0, 1, Gtk::FILL, Gtk::FILL, 3, 2);
    }
    for (int row = 0; row < 2; ++row) {
        RangeRow& range = ranges[row];
        tblRanges.attach(range.cmbName, 0, 1, row + 1, row + 2, Gtk::FILL | Gtk::EXPAND, Gtk::FILL, 3, 2);
        tblRanges.attach(range.txtFrom, 1, 2, row + 1, row + 2, Gtk::FILL | Gtk::EXPAND, Gtk::FILL, 3, 2);
        tblRanges.attach(range.txtTo, 2, 3, row + 1, row + 2, Gtk::FILL | Gtk::EXPAND, Gtk::FILL, 3, 2);
        tblRanges.attach(range.txtStep, 3, 4, row + 1, row + 2, Gtk::FILL | Gtk::EXPAND, Gtk::FILL, 3, 2);
        // The row index is bound into the slot, so one handler serves both combos and knows which
        // row changed.
        range.cmbName.signal_changed().connect(
            sigc::bind(sigc::mem_fun(*this, &ExperimentDialog::onCmbNameChanged), row));
    }

    packLayout({&swDefines, &tblRanges});
}

ExperimentDialog::~ExperimentDialog()
{
    // The job's callbacks capture this, so the sweep must end before the dialog's members go.
    stopSweep();
}

bool ExperimentDialog::setExperiment(const std::string& path, const std::string& query, const std::string& queryFile)
{
    // Returns false without a message; MainWindow's readyForTableRun already brings a busy dialog
    // to front before calling this.
    if (job.running())
        return false;
    std::string error;
    std::vector<chainwell::ModelDefine> found;
    // The defines are read into a local list first, so a model that cannot be read leaves the
    // previous model, query, lists and table as they were.
    if (!chainwell::readModelDefines(path, found, error)) {
        showMessage("Error opening file.", path);
        return false;
    }
    setModel(path);
    queryText = query;
    loadFolders = chainwell::loadFoldersFor(queryFile, "");
    defines = found;
    defineStore->clear();
    for (const chainwell::ModelDefine& define : defines) {
        Gtk::TreeModel::Row row = *defineStore->append();
        row[defineColumns.name] = displayText(define.name);
        // The value is shown with sweepValueText, the same text onCmbNameChanged puts into the
        // entries.
        row[defineColumns.value] = displayText(chainwell::sweepValueText(define.value));
    }
    for (int r = 0; r < 2; ++r) {
        RangeRow& range = ranges[r];
        // Clearing the combo and then set_active below fire signal_changed, so onCmbNameChanged
        // fills the entries. With constants, row 0 selects the first and gets its value in From
        // and To and 1 in Step; row 1 selects "(none)" and stays empty.
        range.cmbName.remove_all();
        if (r == 1)
            range.cmbName.append_text(kNoSecondRange);
        for (const chainwell::ModelDefine& define : defines)
            range.cmbName.append_text(displayText(define.name));
        range.txtFrom.set_text("");
        range.txtTo.set_text("");
        range.txtStep.set_text("");
        // With no constants, row 0 is left with no selection (-1), which readRanges skips because
        // its name is empty.
        range.cmbName.set_active(r == 0 && defines.empty() ? -1 : 0);
    }
    lblStatus.set_text(defines.empty() ? "The model has no #define constants to vary." : "");
    btnRun.set_sensitive(!defines.empty());
    return true;
}

// The combo's text is matched against the defines by raw name; "(none)", or no selection, matches
// nothing and falls through to clearing the entries.
void ExperimentDialog::onCmbNameChanged(int row)
{
    // A constant chosen afresh starts from its own value.
    RangeRow& range = ranges[row];
    const Glib::ustring name = range.cmbName.get_active_text();
    for (const chainwell::ModelDefine& define : defines)
        if (define.name == name.raw()) {
            const Glib::ustring value = chainwell::sweepValueText(define.value);
            range.txtFrom.set_text(value);
            range.txtTo.set_text(value);
            range.txtStep.set_text("1");
            return;
        }
    range.txtFrom.set_text("");
    range.txtTo.set_text("");
    range.txtStep.set_text("");
}

// Appends to result without clearing it. Rows with no selection or "(none)" are skipped. The small
// table of references ties each entry to its word for the message and to the SweepRange field it
// fills. The first entry that is not a number stops the read: for To holding "abc" with lambda
// chosen, the message ends "To of lambda is not a number: abc" and the entry takes the focus;
// ranges already appended stay in result.
bool ExperimentDialog::readRanges(std::vector<chainwell::SweepRange>& result)
{
    for (int r = 0; r < 2; ++r) {
        RangeRow& range = ranges[r];
        const std::string name = range.cmbName.get_active_text().raw();
        if (name.empty() || name == kNoSecondRange)
            continue;
        chainwell::SweepRange sweep;
        sweep.name = name;
        const struct {
            const char* word;
            Gtk::Entry& entry;
            double& value;
        } fields[3] = {
            {"From", range.txtFrom, sweep.from}, {"To", range.txtTo, sweep.to}, {"Step", range.txtStep, sweep.step}};
        for (const auto& field : fields) {
            const std::string text = field.entry.get_text().raw();
            if (!chainwell::parseSweepNumber(text, field.value)) {
                showMessage("Bad range.", std::string(field.word) + " of " + name + " is not a number: " + text);
                field.entry.grab_focus();
                return false;
            }
        }
        result.push_back(sweep);
    }
    return true;
}

// A second click while a sweep runs is ignored.
void ExperimentDialog::onBtnRunClicked()
{
    if (job.running())
        return;
    std::vector<chainwell::SweepRange> sweepRanges;
    if (!readRanges(sweepRanges))
        return;
    if (sweepRanges.empty()) {
        showMessage("Nothing to vary.", "Choose a constant of the model and its range.");
        return;
    }
    // Set before the start so that showOutcome, on the main loop, passes the sweep's own count of
    // varied columns to showTable.
    variedCount = sweepRanges.size();
    workStarted("Sweeping...");
    // The model path, query, folders and precision are copied into locals and captured by value,
    // so the worker thread never reads members that a later setExperiment or a change of
    // doublePrecision may rewrite.
    const std::string path = modelPath;
    const std::string query = queryText;
    const std::vector<std::string> folders = loadFolders;
    const bool useDouble = doublePrecision;
    job.start([path, query, folders, sweepRanges, useDouble](
                  const std::atomic<bool>& cancel, const std::function<void(const chainwell::SweepProgress&)>& report) {
        chainwell::SweepRequest request;
        request.doublePrecision = useDouble;
        request.cancel = &cancel;
        request.progress = report;
        request.loadFolders = folders;
        return chainwell::runSweep(path, query, sweepRanges, request);
    });
}

void ExperimentDialog::showProgress(const chainwell::SweepProgress& progress)
{
    // A total of zero would divide by zero, so such a report is dropped. With done 3 and total 12,
    // the bar shows 0.25 and "3 of 12 points".
    if (progress.total == 0)
        return;
    showFraction(double(progress.done) / double(progress.total),
                 std::to_string(progress.done) + " of " + std::to_string(progress.total) + " points");
    if (!progress.point.empty())
        lblStatus.set_text(displayText("Sweeping: " + progress.point));
}

void ExperimentDialog::showOutcome(chainwell::SweepOutcome& outcome)
{
    // The two error texts are joined as they are; in practice only one of them is expected to be
    // set.
    if (!outcome.usageError.empty() || !outcome.error.empty()) {
        lblStatus.set_text("");
        showMessage("Cannot run the sweep.", outcome.usageError + outcome.error);
        return;
    }
    if (!outcome.queryFailure.empty()) {
        // The query fails whatever the point: the previous table and its exports stay.
        lblStatus.set_text("");
        showMessage("Error running query...", queryFailureDetail(outcome.queryFailure, outcome.queryPlace));
        return;
    }
    if (outcome.cancelled) {
        lblStatus.set_text("Sweep cancelled.");
        return;  // the previous table and its exports stay
    }
    // Only a sweep that ran to its end replaces the table; each earlier return keeps the previous
    // one.
    showTable(outcome.columns, outcome.rows, variedCount);
    std::string status = "Sweep done: " + std::to_string(outcome.points) + " points";
    if (!outcome.failures.empty())
        status += ", " + std::to_string(outcome.failures.size()) + " failed";
    lblStatus.set_text(status + ".");
    if (outcome.failures.empty())
        return;
    std::string texts;
    // At most kFailuresShown texts are listed: with 13 failures, the first 10 are listed, followed
    // by " and 3 more...".
    for (std::size_t i = 0; i < outcome.failures.size() && i < kFailuresShown; ++i)
        texts += failureText(modelPath, outcome.failures[i]);
    if (outcome.failures.size() > kFailuresShown)
        texts += " and " + std::to_string(outcome.failures.size() - kFailuresShown) + " more...";
    showMessage("Some points failed.", texts);
}

void ExperimentDialog::stopWork()
{
    // Only a running job is stopped and marked ended, so calling this again, as the destructor
    // does after a close, does nothing. cancelWork, by contrast, only asks the job to cancel.
    if (job.running()) {
        job.stop();
        workEnded();
    }
}
