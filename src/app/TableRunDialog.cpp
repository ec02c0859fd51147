// TableRunDialog: the layout shared by the table dialogs, their buttons and progress, the
// table with its plot, and the exports.
#include "TableRunDialog.h"

#include "DisplayText.h"
#include "core/CoreApi.h"
#include "ecta/format/ResultFormat.h"
#include "platform/SameFile.h"
#include "plot/PlotColumns.h"

std::string queryFailureDetail(const std::string& failure, const std::string& place)
{
    return failure + "\n" + (place.empty() ? "" : place + "\n");
}

// The dialog is not modal. exportText is the owner's writer for every table export, and words
// supplies the names used in titles, status and proposed file names.
TableRunDialog::TableRunDialog(const Glib::ustring& title, Gtk::Window& parent, ExportFunction exportText,
                               const Glib::ustring& runLabel, Words words)
    : Gtk::Dialog(title, parent, false, true),
      bbRun(Gtk::BUTTONBOX_START),
      btnRun(runLabel, Gtk::Stock::EXECUTE),
      btnCancel("Cancel", Gtk::Stock::CANCEL),
      btnExportCsv("Export CSV", Gtk::Stock::SAVE_AS),
      btnExportGnuPlot("Export for Gnuplot", Gtk::Stock::SAVE_AS),
      words(words),
      exportText(std::move(exportText))
{
    set_default_size(900, 600);
    lblModel.set_alignment(0, 0.5);

    bbRun.set_spacing(3);
    bbRun.pack_start(btnRun, Gtk::PACK_EXPAND_WIDGET, 0);
    bbRun.pack_start(btnCancel, Gtk::PACK_EXPAND_WIDGET, 0);
    bbRun.pack_start(btnExportCsv, Gtk::PACK_EXPAND_WIDGET, 0);
    bbRun.pack_start(btnExportGnuPlot, Gtk::PACK_EXPAND_WIDGET, 0);
    btnRun.signal_clicked().connect(sigc::mem_fun(*this, &TableRunDialog::onBtnRunClicked));
    btnCancel.signal_clicked().connect(sigc::mem_fun(*this, &TableRunDialog::onBtnCancelClicked));
    btnExportCsv.signal_clicked().connect(sigc::mem_fun(*this, &TableRunDialog::onBtnExportCsvClicked));
    btnExportGnuPlot.signal_clicked().connect(sigc::mem_fun(*this, &TableRunDialog::onBtnExportGnuPlotClicked));
    // Nothing runs yet, so Cancel starts disabled.
    btnCancel.set_sensitive(false);

    txtResult.set_editable(false);
    // create_tag also adds the tag to the buffer's tag table.
    tagMonospace = txtResult.get_buffer()->create_tag("monospace");
    tagMonospace->property_family() = "monospace";
    swResult.add(txtResult);
    swResult.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
    // The plot's export proposes the model's name, as the table's exports do, and never
    // replaces the model.
    plotView.proposeExportName = [this] { return proposedName(".png"); };
    // The check uses modelPath, which setModel sets; until then it is empty.
    plotView.refuseExport = [this](const std::string& path) {
        return same_existing_file(path, modelPath) ? "This is the model file; choose another name for the export." : "";
    };
    panedResult.pack1(swResult, true, true);
    panedResult.pack2(plotView, true, true);
    // The divider starts 330 pixels from the left, giving the table that much width.
    panedResult.set_position(330);
    lblStatus.set_alignment(0, 0.5);
}

// A subclass calls this once, after building its inputs, which go between the model line and the
// buttons. show_all_children then shows everything, including the plot.
void TableRunDialog::packLayout(const std::vector<Gtk::Widget*>& inputs)
{
    Gtk::VBox* box = get_vbox();
    box->set_spacing(4);
    box->set_border_width(6);
    box->pack_start(lblModel, Gtk::PACK_SHRINK, 0);
    for (Gtk::Widget* input : inputs)
        box->pack_start(*input, Gtk::PACK_SHRINK, 0);
    box->pack_start(bbRun, Gtk::PACK_SHRINK, 0);
    box->pack_start(pbWork, Gtk::PACK_SHRINK, 0);
    box->pack_start(lblStatus, Gtk::PACK_SHRINK, 0);
    box->pack_start(panedResult, Gtk::PACK_EXPAND_WIDGET, 0);
    add_button(Gtk::Stock::CLOSE, Gtk::RESPONSE_CLOSE);
    show_all_children();
}

void TableRunDialog::setModel(const std::string& path)
{
    // modelPath is what the proposed names and the plot's refusal use.
    modelPath = path;
    lblModel.set_text(displayText("Model: " + path));
}

void TableRunDialog::workStarted(const std::string& status)
{
    btnRun.set_sensitive(false);
    btnCancel.set_sensitive(true);
    // The progress bar starts empty, and the status replaces the previous one.
    pbWork.set_fraction(0);
    pbWork.set_text("");
    lblStatus.set_text(displayText(status));
}

void TableRunDialog::workEnded()
{
    // Run is enabled again only if canRun() allows it.
    btnRun.set_sensitive(canRun());
    btnCancel.set_sensitive(false);
    pbWork.set_fraction(0);
    pbWork.set_text("");
}

void TableRunDialog::showFraction(double fraction, const std::string& text)
{
    // The fraction is clamped to [0, 1]; for example, -0.2 shows as 0 and 1.5 as 1.
    pbWork.set_fraction(fraction < 0 ? 0 : fraction > 1 ? 1 : fraction);
    pbWork.set_text(displayText(text));
}

void TableRunDialog::showTable(std::vector<std::string> columns, ResultRows& rows, std::size_t varied)
{
    resultColumns = std::move(columns);
    // Swapping with a fresh container takes the rows without copying them, and leaves the caller's
    // rows empty.
    resultRows.reset(new ResultRows);
    resultRows->swap(rows);
    Glib::RefPtr<Gtk::TextBuffer> buffer = txtResult.get_buffer();
    buffer->set_text(displayText(formatQueryResult(resultColumns, resultRows.get())));
    buffer->apply_tag(tagMonospace, buffer->begin(), buffer->end());
    // varied tells the plot how many of the first columns are constants. They start unplotted and
    // can split the rows into curves.
    plotView.setTable(resultColumns, chainwell::plotRowsFromResult(resultRows.get()), varied);
}

void TableRunDialog::onBtnCancelClicked()
{
    // Nothing happens unless work is running. The status keeps saying it is cancelling until
    // workEnded or a new status replaces it.
    if (busy()) {
        cancelWork();
        btnCancel.set_sensitive(false);
        lblStatus.set_text(std::string(words.running) + "... cancelling");
    }
}

void TableRunDialog::on_response(int)
{
    // Any response, whether Close or closing the window, stops the work before the dialog hides.
    stopWork();
    hide();
}

std::string TableRunDialog::proposedName(const std::string& extension) const
{
    if (modelPath.empty())
        return "";
    // The proposal is the model's stem, a dash, words.work and the extension; with no model it is
    // "", as the plot export expects.
    return chainwell::modelStem(modelPath) + "-" + words.work + extension;
}

void TableRunDialog::exportResult(const std::string& title, bool asCsv)
{
    if (!resultRows) {
        showMessage("Nothing to save.");
        return;
    }
    const std::string content = asCsv ? formatQueryResultAsCVS(resultColumns, resultRows.get())
                                      : formatQueryResultAsGnuPlot(resultColumns, resultRows.get());
    // Writing goes through the owner's exportText, so the chooser, the model-file refusal and the
    // replace question come from the owner.
    exportText(title, proposedName(asCsv ? ".csv" : ".dat"), content);
}

void TableRunDialog::onBtnExportCsvClicked()
{
    exportResult(std::string("Export ") + words.work + " as CSV...", true);
}

void TableRunDialog::onBtnExportGnuPlotClicked()
{
    exportResult(std::string("Export ") + words.work + " for GNU Plot...", false);
}

void TableRunDialog::showMessage(const Glib::ustring& primary, const std::string& secondary)
{
    // The box is modal over this dialog, and run() returns only after OK is pressed.
    Gtk::MessageDialog dialog(*this, primary, false, Gtk::MESSAGE_INFO, Gtk::BUTTONS_OK, true);
    // An empty secondary text leaves only the primary line.
    if (!secondary.empty())
        dialog.set_secondary_text(displayText(secondary), false);
    dialog.run();
}
