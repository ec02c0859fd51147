// ResultPage: the layout of the Query Result page, the table shown, and the exports.
#include "ResultPage.h"

#include "DisplayText.h"
#include "EditorFile.h"
#include "WindowDialogs.h"
#include "core/CoreApi.h"
#include "ecta/format/ResultFormat.h"
#include "platform/SameFile.h"

namespace {

// This refusal text is shared by the plot export and the table exports.
const char* const kModelFileRefusal = "This is the model file; choose another name for the export.";

}  // namespace

ResultPage::ResultPage(WindowDialogs& dialogs, std::function<std::string()> modelFile)
    : btnExportResult("Export CSV", Gtk::Stock::SAVE_AS),
      btnExportResultGnuPlot("Export for Gnuplot", Gtk::Stock::SAVE_AS),
      bbResult(Gtk::BUTTONBOX_START),
      boxResult(false, 0),
      btnShowPlot("Plot"),
      dialogs(dialogs),
      modelFile(std::move(modelFile))
{
    btnExportResult.signal_clicked().connect(sigc::mem_fun(*this, &ResultPage::onBtnExportResultClicked));
    btnExportResultGnuPlot.signal_clicked().connect(sigc::mem_fun(*this, &ResultPage::onBtnExportResultGnuPlotClicked));
    btnShowPlot.signal_toggled().connect(sigc::mem_fun(*this, &ResultPage::onBtnShowPlotToggled));
    // A plot export proposes the model's name, like the other exports, and never
    // replaces the model source.
    plotView.proposeExportName = [this] {
        const std::string model = this->modelFile();
        return model.empty() ? "" : chainwell::modelStem(model) + ".png";
    };
    // Returning "" lets the plot export write the path; the refusal is returned only when the path
    // and the model file are the same existing file.
    plotView.refuseExport = [this](const std::string& path) {
        return same_existing_file(path, this->modelFile()) ? kModelFileRefusal : "";
    };

    boxResult.set_border_width(5);
    packWidgets();

    // One monospace red tag covers the whole result text. showResult clears all tags and reapplies
    // it after each set_text.
    resultTags = txtResult.get_buffer()->get_tag_table();
    tagMonospace = Gtk::TextTag::create("monospace");
    tagMonospace->property_family() = "monospace";
    tagMonospace->property_foreground() = "red";
    resultTags->add(tagMonospace);
}

void ResultPage::packWidgets()
{
    bbResult.set_spacing(3);
    bbResult.pack_start(btnExportResult, Gtk::PACK_EXPAND_WIDGET, 0);
    bbResult.pack_start(btnExportResultGnuPlot, Gtk::PACK_EXPAND_WIDGET, 0);
    bbResult.pack_start(btnShowPlot, Gtk::PACK_EXPAND_WIDGET, 0);
    boxResult.pack_start(bbResult, Gtk::PACK_SHRINK, 0);
    swResult.add(txtResult);
    swResult.set_border_width(5);
    swResult.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
    // Both panes resize and shrink with the divider.
    panedResult.pack1(swResult, true, true);
    panedResult.pack2(plotView, true, true);
    boxResult.pack_start(panedResult, Gtk::PACK_EXPAND_WIDGET, 0);
}

void ResultPage::hideIdleParts()
{
    // Only the plot is hidden; the toggle shows it again.
    plotView.hide();
}

void ResultPage::showResult(chainwell::QueryOutcome& outcome)
{
    // The table is formatted before anything changes, so a throw here leaves the old text, rows
    // and plot in place.
    const Glib::ustring table = displayText(formatQueryResult(outcome.columns, outcome.rows.get()));
    Glib::RefPtr<Gtk::TextBuffer> buffer = txtResult.get_buffer();
    buffer->set_text(table);
    buffer->remove_all_tags(buffer->begin(), buffer->end());
    buffer->apply_tag(tagMonospace, buffer->begin(), buffer->end());
    bringToFront(boxResult);
    // The rows are moved out only after their text has been shown; the plot then reads its rows
    // from the kept copy, not from the outcome.
    resultRows = std::move(outcome.rows);
    resultColumns = std::move(outcome.columns);
    // A query result has no varied columns, so every column but x starts plotted.
    plotView.setTable(resultColumns, chainwell::plotRowsFromResult(resultRows.get()));
}

void ResultPage::exportResult(const std::string& title, bool asCsv)
{
    // resultRows stays null until the first successful run, so an export before then only shows
    // this message.
    if (!resultRows) {
        dialogs.showMessage("Nothing to save.");
        return;
    }
    // The chooser proposes the model's name with the export's own extension.
    const std::string model = modelFile();
    // The extension follows the format: ".csv" for CSV and ".dat" for Gnuplot.
    const std::string proposed =
        model.empty() ? std::string() : chainwell::modelStem(model) + (asCsv ? ".csv" : ".dat");
    exportText(title, proposed,
               asCsv ? formatQueryResultAsCVS(resultColumns, resultRows.get())
                     : formatQueryResultAsGnuPlot(resultColumns, resultRows.get()));
}

void ResultPage::exportText(const std::string& title, const std::string& proposed, const std::string& content)
{
    const std::string name = dialogs.getFileSelection(proposed, title, true);
    // An empty name means the chooser was closed without choosing a file.
    if (name.empty()) {
        return;
    }
    // An export must never replace the model source.
    if (same_existing_file(name, modelFile())) {
        dialogs.showMessage("Error saving file.", name + "\n" + kModelFileRefusal);
        return;
    }
    if (!dialogs.confirmReplace(name)) {
        return;
    }
    // A failed write is reported with the path, and the kept result is left as it is.
    if (!saveToFile(content, name)) {
        dialogs.showMessage("Error saving file.", name);
    }
}

void ResultPage::onBtnExportResultClicked()
{
    exportResult("Export result as CSV...", true);
}

void ResultPage::onBtnExportResultGnuPlotClicked()
{
    exportResult("Export result for GNU Plot...", false);
}

void ResultPage::onBtnShowPlotToggled()
{
    // Releasing the button hides the plot but leaves the divider where it was.
    if (!btnShowPlot.get_active()) {
        plotView.hide();
        return;
    }
    // The plot takes half of the page when it first shows.
    if (!panedResult.property_position_set())
        panedResult.set_position(panedResult.get_allocation().get_width() / 2);
    plotView.show();
}
