// ExperimentDialog: the layout, the ranges read from the entries, the sweep on its worker
// thread and the table it leaves.
#include "ExperimentDialog.h"

#include <exception>

#include "DisplayText.h"
#include "core/DiagnosticText.h"
#include "ecta/format/ResultFormat.h"
#include "platform/SameFile.h"
#include "plot/PlotColumns.h"
#include "translator/translator.h"

namespace {

const char* const kNoSecondRange = "(none)";

// Failures listed in the message after a sweep; the rest are counted.
constexpr std::size_t kFailuresShown = 10;

// What the message after a sweep says of one failed point.
std::string failureText(const chainwell::SweepFailure& failure)
{
    std::string text = failure.values + ": ";
    if (failure.solve.ok())
        return text + "Error running query...\n" + failure.queryFailure + "\n" +
               (failure.queryPlace.empty() ? "" : failure.queryPlace + "\n");
    text += "Error solving model.\n" + failure.solve.distinctErrorText();
    for (const RepeatedSyntaxError& error : failure.solve.errorPlaces)
        text += "line " + std::to_string(error.at.row) + ", column " + std::to_string(error.at.col) + ": " +
                chainwell::syntaxErrorText(error) + "\n";
    return text;
}

}  // namespace

ExperimentDialog::ExperimentDialog(Gtk::Window& parent, ExportFunction exportText)
    : Gtk::Dialog("Experiment", parent, false, true),
      tblRanges(3, 4, false),
      bbSweep(Gtk::BUTTONBOX_START),
      btnRun("Run Sweep", Gtk::Stock::EXECUTE),
      btnCancel("Cancel", Gtk::Stock::CANCEL),
      btnExportCsv("Export CSV", Gtk::Stock::SAVE_AS),
      btnExportGnuPlot("Export for Gnuplot", Gtk::Stock::SAVE_AS),
      exportText(std::move(exportText)),
      job([this](const chainwell::SweepProgress& progress) { showProgress(progress); },
          [this](chainwell::SweepOutcome& outcome) {
              btnRun.set_sensitive(true);
              btnCancel.set_sensitive(false);
              showOutcome(outcome);
          })
{
    set_default_size(900, 600);
    lblModel.set_alignment(0, 0.5);

    defineStore = Gtk::ListStore::create(defineColumns);
    tvDefines.set_model(defineStore);
    tvDefines.append_column("Constant", defineColumns.name);
    tvDefines.append_column("Value", defineColumns.value);
    swDefines.add(tvDefines);
    swDefines.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
    swDefines.set_size_request(-1, 110);

    const char* const headings[4] = {"Vary", "From", "To", "Step"};
    for (int column = 0; column < 4; ++column) {
        Gtk::Label* heading = Gtk::manage(new Gtk::Label(headings[column]));
        heading->set_alignment(0, 0.5);
        tblRanges.attach(*heading, column, column + 1, 0, 1, Gtk::FILL, Gtk::FILL, 3, 2);
    }
    for (int row = 0; row < 2; ++row) {
        RangeRow& range = ranges[row];
        tblRanges.attach(range.cmbName, 0, 1, row + 1, row + 2, Gtk::FILL | Gtk::EXPAND, Gtk::FILL, 3, 2);
        tblRanges.attach(range.txtFrom, 1, 2, row + 1, row + 2, Gtk::FILL | Gtk::EXPAND, Gtk::FILL, 3, 2);
        tblRanges.attach(range.txtTo, 2, 3, row + 1, row + 2, Gtk::FILL | Gtk::EXPAND, Gtk::FILL, 3, 2);
        tblRanges.attach(range.txtStep, 3, 4, row + 1, row + 2, Gtk::FILL | Gtk::EXPAND, Gtk::FILL, 3, 2);
        range.cmbName.signal_changed().connect(
            sigc::bind(sigc::mem_fun(*this, &ExperimentDialog::onCmbNameChanged), row));
    }

    bbSweep.set_spacing(3);
    bbSweep.pack_start(btnRun, Gtk::PACK_EXPAND_WIDGET, 0);
    bbSweep.pack_start(btnCancel, Gtk::PACK_EXPAND_WIDGET, 0);
    bbSweep.pack_start(btnExportCsv, Gtk::PACK_EXPAND_WIDGET, 0);
    bbSweep.pack_start(btnExportGnuPlot, Gtk::PACK_EXPAND_WIDGET, 0);
    btnRun.signal_clicked().connect(sigc::mem_fun(*this, &ExperimentDialog::onBtnRunClicked));
    btnCancel.signal_clicked().connect(sigc::mem_fun(*this, &ExperimentDialog::onBtnCancelClicked));
    btnExportCsv.signal_clicked().connect(sigc::mem_fun(*this, &ExperimentDialog::onBtnExportCsvClicked));
    btnExportGnuPlot.signal_clicked().connect(sigc::mem_fun(*this, &ExperimentDialog::onBtnExportGnuPlotClicked));
    btnCancel.set_sensitive(false);

    txtResult.set_editable(false);
    tagMonospace = txtResult.get_buffer()->create_tag("monospace");
    tagMonospace->property_family() = "monospace";
    swResult.add(txtResult);
    swResult.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
    // The plot's export proposes the model's name, as the table's exports do, and never
    // replaces the model.
    plotView.proposeExportName = [this] {
        std::string stem;
        name_without_ext(stem, modelPath);
        return modelPath.empty() ? std::string() : stem + "-sweep.png";
    };
    plotView.refuseExport = [this](const std::string& path) {
        return same_existing_file(path, modelPath) ? "This is the model file; choose another name for the export." : "";
    };
    panedResult.pack1(swResult, true, true);
    panedResult.pack2(plotView, true, true);
    panedResult.set_position(330);
    lblStatus.set_alignment(0, 0.5);

    Gtk::VBox* box = get_vbox();
    box->set_spacing(4);
    box->set_border_width(6);
    box->pack_start(lblModel, Gtk::PACK_SHRINK, 0);
    box->pack_start(swDefines, Gtk::PACK_SHRINK, 0);
    box->pack_start(tblRanges, Gtk::PACK_SHRINK, 0);
    box->pack_start(bbSweep, Gtk::PACK_SHRINK, 0);
    box->pack_start(pbSweep, Gtk::PACK_SHRINK, 0);
    box->pack_start(lblStatus, Gtk::PACK_SHRINK, 0);
    box->pack_start(panedResult, Gtk::PACK_EXPAND_WIDGET, 0);
    add_button(Gtk::Stock::CLOSE, Gtk::RESPONSE_CLOSE);
    show_all_children();
}

ExperimentDialog::~ExperimentDialog()
{
    stopSweep();
}

bool ExperimentDialog::setExperiment(const std::string& path, const std::string& query, const std::string& queryFile)
{
    if (job.running())
        return false;
    std::string error;
    std::vector<chainwell::ModelDefine> found;
    if (!chainwell::readModelDefines(path, found, error)) {
        showMessage("Error opening file.", path);
        return false;
    }
    modelPath = path;
    queryText = query;
    loadFolders = chainwell::loadFoldersFor(queryFile, "");
    defines = found;
    lblModel.set_text(displayText("Model: " + path));
    defineStore->clear();
    for (const chainwell::ModelDefine& define : defines) {
        Gtk::TreeModel::Row row = *defineStore->append();
        row[defineColumns.name] = displayText(define.name);
        row[defineColumns.value] = displayText(chainwell::sweepValueText(define.value));
    }
    for (int r = 0; r < 2; ++r) {
        RangeRow& range = ranges[r];
        range.cmbName.remove_all();
        if (r == 1)
            range.cmbName.append_text(kNoSecondRange);
        for (const chainwell::ModelDefine& define : defines)
            range.cmbName.append_text(displayText(define.name));
        range.txtFrom.set_text("");
        range.txtTo.set_text("");
        range.txtStep.set_text("");
        range.cmbName.set_active(r == 0 && defines.empty() ? -1 : 0);
    }
    lblStatus.set_text(defines.empty() ? "The model has no #define constants to vary." : "");
    btnRun.set_sensitive(!defines.empty());
    return true;
}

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
    variedCount = sweepRanges.size();
    btnRun.set_sensitive(false);
    btnCancel.set_sensitive(true);
    pbSweep.set_fraction(0);
    pbSweep.set_text("");
    lblStatus.set_text("Sweeping...");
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
    if (progress.total == 0)
        return;
    pbSweep.set_fraction(double(progress.done) / double(progress.total));
    pbSweep.set_text(std::to_string(progress.done) + " of " + std::to_string(progress.total) + " points");
    if (!progress.point.empty())
        lblStatus.set_text(displayText("Sweeping: " + progress.point));
}

void ExperimentDialog::showOutcome(chainwell::SweepOutcome& outcome)
{
    pbSweep.set_fraction(0);
    pbSweep.set_text("");
    if (!outcome.usageError.empty() || !outcome.error.empty()) {
        lblStatus.set_text("");
        showMessage("Cannot run the sweep.", outcome.usageError + outcome.error);
        return;
    }
    if (outcome.cancelled) {
        lblStatus.set_text("Sweep cancelled.");
        return;  // the previous table and its exports stay
    }
    resultColumns = outcome.columns;
    resultRows.reset(new ResultRows);
    resultRows->swap(outcome.rows);
    Glib::RefPtr<Gtk::TextBuffer> buffer = txtResult.get_buffer();
    buffer->set_text(displayText(formatQueryResult(resultColumns, resultRows.get())));
    buffer->apply_tag(tagMonospace, buffer->begin(), buffer->end());
    plotView.setTable(resultColumns, chainwell::plotRowsFromResult(resultRows.get()), variedCount);
    std::string status = "Sweep done: " + std::to_string(outcome.points) + " points";
    if (!outcome.failures.empty())
        status += ", " + std::to_string(outcome.failures.size()) + " failed";
    lblStatus.set_text(status + ".");
    if (outcome.failures.empty())
        return;
    std::string texts;
    for (std::size_t i = 0; i < outcome.failures.size() && i < kFailuresShown; ++i)
        texts += failureText(outcome.failures[i]);
    if (outcome.failures.size() > kFailuresShown)
        texts += " and " + std::to_string(outcome.failures.size() - kFailuresShown) + " more...";
    showMessage("Some points failed.", texts);
}

void ExperimentDialog::onBtnCancelClicked()
{
    if (job.running()) {
        job.requestCancel();
        btnCancel.set_sensitive(false);
        lblStatus.set_text("Sweeping... cancelling");
    }
}

void ExperimentDialog::stopSweep()
{
    if (job.running()) {
        job.stop();
        btnRun.set_sensitive(!defines.empty());
        btnCancel.set_sensitive(false);
    }
}

void ExperimentDialog::on_response(int)
{
    stopSweep();
    hide();
}

void ExperimentDialog::exportResult(const std::string& title, bool asCsv)
{
    if (!resultRows) {
        showMessage("Nothing to save.");
        return;
    }
    std::string stem;
    name_without_ext(stem, modelPath);
    const std::string content = asCsv ? formatQueryResultAsCVS(resultColumns, resultRows.get())
                                      : formatQueryResultAsGnuPlot(resultColumns, resultRows.get());
    exportText(title, stem + (asCsv ? "-sweep.csv" : "-sweep.dat"), content);
}

void ExperimentDialog::onBtnExportCsvClicked()
{
    exportResult("Export sweep as CSV...", true);
}

void ExperimentDialog::onBtnExportGnuPlotClicked()
{
    exportResult("Export sweep for GNU Plot...", false);
}

void ExperimentDialog::showMessage(const Glib::ustring& primary, const std::string& secondary)
{
    Gtk::MessageDialog dialog(*this, primary, false, Gtk::MESSAGE_INFO, Gtk::BUTTONS_OK, true);
    if (!secondary.empty())
        dialog.set_secondary_text(displayText(secondary), false);
    dialog.run();
}
