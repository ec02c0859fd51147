// TransientDialog: the start state and the times read from the entries, the transient run
// on its worker thread and the table it leaves.
#include "TransientDialog.h"

#include "DisplayText.h"
#include "core/FailureText.h"
#include "core/Sweep.h"

namespace {

// What the times entry holds for a model met for the first time.
const char* const kDefaultTimes = "0:10:1";

// A label of the inputs' table, on the left of its row.
Gtk::Label* rowLabel(const char* text)
{
    Gtk::Label* label = Gtk::manage(new Gtk::Label(text));
    label->set_alignment(0, 0.5);
    return label;
}

}  // namespace

// The job's first callback turns each progress event into the status line and bar; the second
// receives the finished outcome. The inputs' table has two rows and three columns of unequal
// widths.
TransientDialog::TransientDialog(Gtk::Window& parent, ExportFunction exportText)
    : TableRunDialog("Transient", parent, std::move(exportText), "Run Transient", {"Computing", "transient"}),
      tblInputs(2, 3, false),
      job([this](const ProgressEvent& event) { showProgress(event); },
          [this](chainwell::TransientOutcome& outcome) {
              // The buttons, bar and status return to rest before the outcome is shown, so any
              // status text set by showOutcome is the one that stays.
              workEnded();
              showOutcome(outcome);
          })
{
    // Each row has the label in column 0, the entry in column 1 (the only cell that expands) and a
    // hint in column 2, padded 3 across and 2 down.
    tblInputs.attach(*rowLabel("Start state"), 0, 1, 0, 1, Gtk::FILL, Gtk::FILL, 3, 2);
    tblInputs.attach(txtStart, 1, 2, 0, 1, Gtk::FILL | Gtk::EXPAND, Gtk::FILL, 3, 2);
    tblInputs.attach(*rowLabel("its coordinates: 0, or 0,3 for a model of two dimensions"), 2, 3, 0, 1, Gtk::FILL,
                     Gtk::FILL, 3, 2);
    tblInputs.attach(*rowLabel("Times"), 0, 1, 1, 2, Gtk::FILL, Gtk::FILL, 3, 2);
    tblInputs.attach(txtTimes, 1, 2, 1, 2, Gtk::FILL | Gtk::EXPAND, Gtk::FILL, 3, 2);
    tblInputs.attach(*rowLabel("FROM:TO:STEP, or a list T1,T2,..."), 2, 3, 1, 2, Gtk::FILL, Gtk::FILL, 3, 2);
    txtTimes.set_text(kDefaultTimes);
    // Enter in either entry runs.
    txtStart.signal_activate().connect(sigc::mem_fun(*this, &TransientDialog::onBtnRunClicked));
    txtTimes.signal_activate().connect(sigc::mem_fun(*this, &TransientDialog::onBtnRunClicked));
    // The table is the dialog's only input widget, packed once as packLayout requires.
    packLayout({&tblInputs});
}

TransientDialog::~TransientDialog()
{
    // The job's callbacks capture this, so the thread is stopped and waited for before the members
    // they touch are destroyed.
    stopWork();
}

bool TransientDialog::setTransient(const std::string& path, const std::string& query, const std::string& queryFile)
{
    if (job.running())
        return false;
    // Only a different model clears the inputs and status; reopening the same model keeps what was
    // typed.
    if (path != modelPath) {
        txtStart.set_text("");
        txtTimes.set_text(kDefaultTimes);
        lblStatus.set_text("");
    }
    setModel(path);
    queryText = query;
    loadFolders = chainwell::loadFoldersFor(queryFile, "");
    txtStart.grab_focus();  // typed first, then Tab to the times and Enter to run
    return true;
}

bool TransientDialog::readRequest(chainwell::TransientRequest& request)
{
    const std::string start = entryTextWithoutBlanks(txtStart);
    std::string problem;
    // An empty entry is checked before parsing, so it gets its own message rather than the
    // parser's problem text.
    if (start.empty()) {
        showMessage("No start state.", "Give the coordinates of the state the chain starts in: 0, or 0,3 for a "
                                       "model of two dimensions.");
        txtStart.grab_focus();
        return false;
    }
    // On failure the parser leaves its reason in problem, which becomes the message's secondary
    // text.
    if (!chainwell::parseStateCoordinates(start, request.from, problem)) {
        showMessage("Bad start state.", problem);
        txtStart.grab_focus();
        return false;
    }
    const std::string times = entryTextWithoutBlanks(txtTimes);
    if (times.empty()) {
        showMessage("No times.", "Give the times: FROM:TO:STEP, or a list T1,T2,...");
        txtTimes.grab_focus();
        return false;
    }
    if (!chainwell::parseTransientTimes(times, request.times, problem, "Times")) {
        showMessage("Bad times.", problem);
        txtTimes.grab_focus();
        return false;
    }
    return true;
}

void TransientDialog::onBtnRunClicked()
{
    // Enter in either entry also lands here, so a run under way is never started twice.
    if (job.running())
        return;
    chainwell::TransientRequest request;
    if (!readRequest(request))
        return;
    request.loadFolders = loadFolders;
    request.doublePrecision = doublePrecision;
    runTimes = request.times.size();
    workStarted("Computing...");
    // The worker gets its own copies of the path and query, never the dialog's members.
    const std::string path = modelPath;
    const std::string query = queryText;
    job.start([path, query, request](const std::atomic<bool>& cancel,
                                     const std::function<void(const ProgressEvent&)>& report) {
        // Captures of a non-mutable lambda are const, so the request is copied to attach the job's
        // cancel flag and progress reporter.
        chainwell::TransientRequest run = request;
        run.cancel = &cancel;
        run.progress = report;
        return chainwell::runTransient(path, query, run);
    });
}

void TransientDialog::showProgress(const ProgressEvent& event)
{
    // A phase "solve" with message "x" reads "Computing... solve: x".
    std::string status = "Computing... " + event.phase;
    if (!event.message.empty())
        status += ": " + event.message;
    lblStatus.set_text(displayText(status));
    // A negative fraction leaves the bar as it was; 0.375 shows as "37 %", because the cast
    // truncates.
    if (event.fraction >= 0)
        showFraction(event.fraction, std::to_string(static_cast<int>(event.fraction * 100)) + " %");
}

void TransientDialog::showOutcome(chainwell::TransientOutcome& outcome)
{
    // Every failure branch leaves an empty status line behind its message box.
    lblStatus.set_text("");
    if (outcome.cancelled) {
        lblStatus.set_text("Transient cancelled.");
        return;  // the previous table and its exports stay
    }
    // The usage error and the error are joined into one secondary text; at most one is usually
    // set.
    if (!outcome.usageError.empty() || !outcome.error.empty()) {
        showMessage("Cannot run the transient analysis.", outcome.usageError + outcome.error);
        return;
    }
    if (!outcome.translation.ok()) {
        showMessage("Error solving model.", chainwell::solveFailureText(modelPath, outcome.translation));
        return;
    }
    if (!outcome.queryFailure.empty()) {
        showMessage("Error running query...", queryFailureDetail(outcome.queryFailure, outcome.queryPlace));
        return;
    }
    // Passing 0 means none of the leading columns is treated as a varied constant by the plot.
    showTable(outcome.columns, outcome.rows, 0);
    // One time and 40 products read "Transient done: 1 time, 40 matrix-vector products."
    std::string status = "Transient done: " + std::to_string(runTimes) + (runTimes == 1 ? " time, " : " times, ") +
                         std::to_string(outcome.products) + " matrix-vector products";
    if (outcome.denseProducts > 0)
        status += ", " + std::to_string(outcome.denseProducts) + " dense products (squaring)";
    // A negative steadyFrom means no steady state was reported.
    if (outcome.steadyFrom >= 0)
        status += "; the steady state from t = " + chainwell::sweepValueText(outcome.steadyFrom);
    lblStatus.set_text(status + ".");
}

void TransientDialog::stopWork()
{
    // job.stop drops the outcome, so its callback never runs; workEnded is called here in its
    // place.
    if (job.running()) {
        job.stop();
        workEnded();
    }
}
