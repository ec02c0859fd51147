// ModelPage: the layout of the Model page and its actions. Solving works on the file, not
// on the text: the page refuses to solve an unsaved model unless Autosave is on and a file
// name is known, and the solve runs on a worker thread while the window stays alive.
#include "ModelPage.h"

#include <algorithm>
#include <ctime>

#include "DisplayText.h"
#include "WindowDialogs.h"
#include "core/CoreApi.h"
#include "core/DiagnosticText.h"
#include "core/Transient.h"
#include "ecta/values/StringUtils.h"
#include "run/ErrorStorage.h"

namespace {

// The colour of warnings in the error list (a dark amber, readable on white).
const char* const kWarningColour = "#8a5300";

// The status line while a solve runs: "Solving model..." and what the work reports, e.g.
// "Solving model... writing 45 %" or "Solving model... iteration 120: residual 3e-09".
std::string solveStatusText(const ProgressEvent& event)
{
    std::string text = "Solving model...";
    if (event.fraction >= 0) {
        text += " " + event.phase + " " + std::to_string(static_cast<int>(event.fraction * 100)) + " %";
    } else if (!event.message.empty()) {
        std::string message = event.message;
        if (message[0] >= 'A' && message[0] <= 'Z' && !(message.size() > 1 && message[1] >= 'A' && message[1] <= 'Z')) {
            message[0] = static_cast<char>(message[0] - 'A' + 'a');
        }
        text += " " + message;
    } else if (!event.phase.empty()) {
        text += " " + event.phase;
    }
    return text;
}

// The request of a solve on the window's job: the Model page's options, the job's cancel
// flag and its progress.
chainwell::SolveRequest solveRequest(const SolveOptions& options, const std::atomic<bool>& cancel,
                                     const std::function<void(const ProgressEvent&)>& report)
{
    chainwell::SolveRequest request;
    request.options = options;
    request.cancel = &cancel;
    request.progress = report;
    return request;
}

}  // namespace

ModelPage::ModelPage(WindowDialogs& dialogs)
    : btnOpenModel("Open", Gtk::Stock::OPEN),
      btnSaveModelAs("Save As", Gtk::Stock::SAVE_AS),
      btnSolveModel("Solve Model", Gtk::Stock::EXECUTE),
      btnCancelSolve("Cancel", Gtk::Stock::CANCEL),
      chkAutosave("Autosave", false),
      chkDouble("Double precision", false),
      bbModel(Gtk::BUTTONBOX_START),
      boxModel(false, 0),
      lblStatus(""),
      modelFile(dialogs, txtModel, {"Open Model...", "Save Model As...", "Error saving file.", FileKind::Model}),
      dialogs(dialogs),
      solveJob([this](const ProgressEvent& event) { lblStatus.set_text(solveStatusText(event)); },
               [this](chainwell::SolveOutcome& outcome) {
                   if (solveFromStart(outcome))
                       return;  // the solve goes on from the start state
                   btnSolveModel.set_sensitive(true);
                   btnCancelSolve.set_sensitive(false);
                   showSolveOutcome(outcome);
               }),
      longRunJob([this](const ProgressEvent& event) { lblStatus.set_text(solveStatusText(event)); },
                 [this](chainwell::LongRunOutcome& outcome) { showLongRunOutcome(outcome); })
{
    btnSaveModelAs.signal_clicked().connect(sigc::mem_fun(*this, &ModelPage::onBtnSaveModelAsClicked));
    btnOpenModel.signal_clicked().connect(sigc::mem_fun(*this, &ModelPage::onBtnOpenModelClicked));
    btnSolveModel.signal_clicked().connect(sigc::mem_fun(*this, &ModelPage::onBtnSolveModelClicked));
    txtModel.get_buffer()->signal_changed().connect(sigc::mem_fun(*this, &ModelPage::onTxtModelChanged));
    btnCancelSolve.signal_clicked().connect(sigc::mem_fun(*this, &ModelPage::onBtnCancelSolveClicked));
    btnCancelSolve.set_sensitive(false);

    buildErrorList();
    boxModel.set_border_width(5);
    packWidgets();
    buildStartState();

    tagErrorLine = Gtk::TextTag::create("errorline");
    tagErrorLine->property_paragraph_background() = "#ffd8d8";
    txtModel.get_buffer()->get_tag_table()->add(tagErrorLine);
    modelFile.signalStored.connect([this] { modelSaved = modelFile.matchesFile(); });
    // The status and the errors of a solve belong to the text it solved.
    modelFile.signalReplaced.connect([this] {
        lblStatus.set_text("");
        showSyntaxErrors({}, {});
    });
}

void ModelPage::buildErrorList()
{
    errorStore = Gtk::ListStore::create(errorColumns);
    tvErrors.set_model(errorStore);
    tvErrors.append_column("Line", errorColumns.line);
    tvErrors.append_column("Column", errorColumns.column);
    const int messageColumns = tvErrors.append_column("Message", errorColumns.message);
    if (Gtk::TreeViewColumn* column = tvErrors.get_column(messageColumns - 1)) {
        if (auto* cell = dynamic_cast<Gtk::CellRendererText*>(column->get_first_cell_renderer())) {
            cell->property_foreground() = kWarningColour;
            column->add_attribute(cell->property_foreground_set(), errorColumns.warning);
        }
    }
    tvErrors.signal_row_activated().connect(sigc::mem_fun(*this, &ModelPage::onErrorRowActivated));
    // A single click on a row goes to the error as well.
    tvErrors.get_selection()->signal_changed().connect([this] {
        if (Gtk::TreeModel::iterator row = tvErrors.get_selection()->get_selected())
            onErrorRowActivated(errorStore->get_path(row), nullptr);
    });
}

void ModelPage::packWidgets()
{
    bbModel.set_spacing(3);
    bbModel.pack_start(btnOpenModel, Gtk::PACK_EXPAND_WIDGET, 0);
    bbModel.pack_start(btnSaveModelAs, Gtk::PACK_EXPAND_WIDGET, 0);
    bbModel.pack_start(btnSolveModel, Gtk::PACK_EXPAND_WIDGET, 0);
    bbModel.pack_start(btnCancelSolve, Gtk::PACK_EXPAND_WIDGET, 0);
    bbModel.pack_start(chkAutosave, Gtk::PACK_EXPAND_WIDGET, 0);
    bbModel.pack_start(chkDouble, Gtk::PACK_EXPAND_WIDGET, 0);
    boxModel.pack_start(bbModel, Gtk::PACK_SHRINK, 0);
    swModel.add(txtModel);
    swModel.set_border_width(5);
    swModel.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
    boxModel.pack_start(swModel, Gtk::PACK_EXPAND_WIDGET, 0);
    swErrors.add(tvErrors);
    swErrors.set_border_width(5);
    swErrors.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
    swErrors.set_size_request(-1, 110);
    boxModel.pack_start(swErrors, Gtk::PACK_SHRINK, 0);
    boxModel.pack_start(lblStatus, Gtk::PACK_SHRINK, 0);
}

void ModelPage::hideIdleParts()
{
    swErrors.hide();
}

void ModelPage::onBtnOpenModelClicked()
{
    modelFile.chooseAndOpen();
}

void ModelPage::onBtnSaveModelAsClicked()
{
    modelFile.saveAs();
}

void ModelPage::onTxtModelChanged()
{
    // Saved while the text is the file's: an edit undone by hand or by Undo is no edit.
    modelSaved = modelFile.matchesFile();
    Glib::RefPtr<Gtk::TextBuffer> buffer = txtModel.get_buffer();
    buffer->remove_tag(tagErrorLine, buffer->begin(), buffer->end());
}

void ModelPage::onBtnSolveModelClicked()
{
    if (busy()) {
        return;  // one solve at a time; the button is insensitive meanwhile
    }
    lblStatus.set_text("");
    if (!readStartState(startState)) {
        return;
    }
    if (!modelSaved) {
        if (modelFile.name.empty() || !chkAutosave.get_active()) {
            dialogs.showMessage("Model not saved.", "Model must be saved before solving.");
            return;
        }
        // A save like any other (the text is saved from then on); a failed one stops
        // here, reported, as solving would silently use the stale file.
        if (!modelFile.save()) {
            return;
        }
    }
    g_errorStorage.clear();
    lblStatus.set_text("Solving model...");
    btnSolveModel.set_sensitive(false);
    btnCancelSolve.set_sensitive(true);
    const std::string path = modelFile.name;
    solvePath = path;
    const SolveOptions options = solveOptions();
    solveJob.start(
        [path, options](const std::atomic<bool>& cancel, const std::function<void(const ProgressEvent&)>& report) {
            return chainwell::solveModel(path, solveRequest(options, cancel, report));
        });
}

SolveOptions ModelPage::solveOptions() const
{
    SolveOptions options;
    options.doublePrecision = chkDouble.get_active();
    return options;
}

void ModelPage::showSolveOutcome(const chainwell::SolveOutcome& outcome)
{
    showSyntaxErrors(outcome.errorPlaces, outcome.warnings);
    if (outcome.cancelled()) {
        lblStatus.set_text("Solve cancelled.");
        return;
    }
    if (!outcome.ok()) {
        // "Solving model..." would be wrong while the failure is shown.
        lblStatus.set_text("");
        dialogs.showMessage("Error solving model.", outcome.distinctErrorText());
        lblStatus.set_text("Error solving model, see 'err' file for details.");
        return;
    }
    lblStatus.set_text("Model solved in " +
                       StringUtils::intToStr(static_cast<int>(outcome.finished - outcome.started)) + " s.");
}

void ModelPage::onBtnCancelSolveClicked()
{
    if (busy()) {
        solveJob.requestCancel();
        longRunJob.requestCancel();
        btnCancelSolve.set_sensitive(false);
        lblStatus.set_text("Solving model... cancelling");
    }
}

void ModelPage::showSyntaxErrors(const std::vector<RepeatedSyntaxError>& errors,
                                 const std::vector<GroupingWarning>& warnings)
{
    errorStore->clear();
    for (const RepeatedSyntaxError& error : errors) {
        Gtk::TreeModel::Row row = *errorStore->append();
        row[errorColumns.line] = error.at.row;
        row[errorColumns.column] = error.at.col;
        row[errorColumns.message] = chainwell::syntaxErrorText(error);
        row[errorColumns.warning] = false;
    }
    for (const GroupingWarning& warning : warnings) {
        Gtk::TreeModel::Row row = *errorStore->append();
        row[errorColumns.line] = warning.row;
        row[errorColumns.column] = warning.col;
        // The message quotes the model's own text, which may be in any encoding.
        row[errorColumns.message] = displayText("Warning: " + warning.message());
        row[errorColumns.warning] = true;
    }
    if (errors.empty() && warnings.empty()) {
        swErrors.hide();
    } else {
        swErrors.show();
    }
}

void ModelPage::onErrorRowActivated(const Gtk::TreeModel::Path& path, Gtk::TreeViewColumn*)
{
    Gtk::TreeModel::iterator it = errorStore->get_iter(path);
    if (!it) {
        return;
    }
    const int line = (*it)[errorColumns.line];
    const int column = (*it)[errorColumns.column];
    Glib::RefPtr<Gtk::TextBuffer> buffer = txtModel.get_buffer();
    const int lines = buffer->get_line_count();
    const int lineIndex = std::max(0, std::min(line - 1, lines - 1));
    Gtk::TextIter lineStart = buffer->get_iter_at_line(lineIndex);
    Gtk::TextIter lineEnd = lineStart;
    if (!lineEnd.ends_line()) {
        lineEnd.forward_to_line_end();
    }
    // The err file counts columns in bytes from 1; the cursor goes there (within the line).
    Gtk::TextIter cursor = lineStart;
    int bytes = std::max(0, column - 1);
    while (bytes > 0 && cursor.compare(lineEnd) < 0) {
        bytes -= static_cast<int>(Glib::ustring(1, cursor.get_char()).bytes());
        cursor.forward_char();
    }
    // The whole line is marked (a selection would move the cursor to one of its ends);
    // the cursor stands at the error's column.
    buffer->remove_tag(tagErrorLine, buffer->begin(), buffer->end());
    Gtk::TextIter nextLine = lineEnd;
    nextLine.forward_line();
    buffer->apply_tag(tagErrorLine, lineStart, nextLine);
    buffer->place_cursor(cursor);
    bringToFront(boxModel);
    txtModel.grab_focus();
    txtModel.scroll_to(buffer->get_insert());
}

void ModelPage::buildStartState()
{
    Gtk::Label* label = Gtk::manage(new Gtk::Label("Start state:"));
    Gtk::Label* hint = Gtk::manage(new Gtk::Label("for a chain with absorbing states or several closed classes"));
    // Never wider than the window would be without it.
    hint->set_ellipsize(Pango::ELLIPSIZE_END);
    hint->set_alignment(0, 0.5);
    hint->set_sensitive(false);
    txtStartState.set_width_chars(12);
    txtStartState.set_tooltip_text("With a start state, a chain without a single steady state is solved for its "
                                   "long run from that state; empty, such a chain is an error.");
    boxStartState.set_spacing(6);
    boxStartState.set_border_width(2);
    boxStartState.pack_start(*label, Gtk::PACK_SHRINK, 0);
    boxStartState.pack_start(txtStartState, Gtk::PACK_SHRINK, 0);
    boxStartState.pack_start(*hint, Gtk::PACK_EXPAND_WIDGET, 0);
    boxModel.pack_start(boxStartState, Gtk::PACK_SHRINK, 0);
    boxModel.reorder_child(boxStartState, 1);  // under the buttons
}

bool ModelPage::readStartState(std::vector<int>& start)
{
    const std::string text = entryTextWithoutBlanks(txtStartState);
    start.clear();
    std::string problem;
    if (text.empty() || chainwell::parseStateCoordinates(text, start, problem)) {
        return true;
    }
    dialogs.showMessage("Bad start state.", problem);
    txtStartState.grab_focus();
    return false;
}

bool ModelPage::solveFromStart(const chainwell::SolveOutcome& outcome)
{
    // A solve cancelled as it ended stays cancelled.
    if (startState.empty() || solveJob.cancelling() ||
        (outcome.code != chainwell::kAbsorbingStateCode && outcome.code != chainwell::kNotSolvedCode)) {
        return false;
    }
    solveStarted = outcome.started;
    lblStatus.set_text("Solving model from [" + chainwell::coordinatesText(startState) + "]...");
    const std::string path = solvePath;
    const std::vector<int> start = startState;
    const SolveOptions options = solveOptions();
    longRunJob.start([path, start, options](const std::atomic<bool>& cancel,
                                            const std::function<void(const ProgressEvent&)>& report) {
        return chainwell::solveFrom(path, start, solveRequest(options, cancel, report));
    });
    return true;
}

void ModelPage::showLongRunOutcome(const chainwell::LongRunOutcome& outcome)
{
    btnSolveModel.set_sensitive(true);
    btnCancelSolve.set_sensitive(false);
    const chainwell::SolveOutcome& translation = outcome.translation;
    showSyntaxErrors(translation.errorPlaces, translation.warnings);
    if (outcome.cancelled) {
        lblStatus.set_text("Solve cancelled.");
        return;
    }
    if (!translation.ok()) {
        showSolveOutcome(translation);  // as the solve's own
        return;
    }
    const std::string from = "[" + chainwell::coordinatesText(startState) + "]";
    if (!outcome.usageError.empty() || !outcome.error.empty()) {
        lblStatus.set_text("");
        dialogs.showMessage(outcome.usageError.empty() ? "Error solving model." : "Bad start state.",
                            outcome.usageError + outcome.error);
        lblStatus.set_text("Error solving model from " + from + ".");
        return;
    }
    lblStatus.set_text("Model solved from " + from + " in " +
                       StringUtils::intToStr(static_cast<int>(std::time(nullptr) - solveStarted)) + " s. " +
                       StringUtils::intToStr(static_cast<int>(outcome.closedClasses)) +
                       (outcome.closedClasses == 1 ? " closed class" : " closed classes") +
                       "; mean time before one is entered " + StringUtils::doubleToStr(outcome.meanTime) + ".");
}
