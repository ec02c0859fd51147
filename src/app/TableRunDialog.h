// TableRunDialog: the frame shared by the dialogs that run long work on the saved model
// and the Query page's query in the background and show the table it gathers (the
// Experiment's sweep, the transient analysis): the model's name on top, the inputs of the
// dialog under it, the Run, Cancel and export buttons, a progress bar and a status line,
// and the table beside its plot (PlotView) with its exports. A derived dialog packs its
// inputs, owns its BackgroundJob and says how to cancel and stop it; closing the dialog
// stops the work.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtkmm.h>

#include "PlotView.h"
#include "SemiStockButton.h"
#include "core/CoreApi.h"

// What they say of a failed query after "Error running query...": the failure and the
// line for people under it (when there is one), a line each.
std::string queryFailureDetail(const std::string& failure, const std::string& place);

class TableRunDialog : public Gtk::Dialog {
public:
    // Saves an export: asks for the file (proposing `proposed`) under `title` and writes
    // `content` there, reporting failures itself.
    using ExportFunction =
        std::function<void(const std::string& title, const std::string& proposed, const std::string& content)>;

    // What the dialog calls its work, in the texts it shows: "Sweeping" in the status line
    // while it runs, "sweep" in the export titles ("Export sweep as CSV...") and in the
    // names they propose ("mm1k-sweep.csv").
    struct Words {
        const char* running;
        const char* work;
    };

    TableRunDialog(const Glib::ustring& title, Gtk::Window& parent, ExportFunction exportText,
                   const Glib::ustring& runLabel, Words words);
    TableRunDialog(const TableRunDialog&) = delete;
    TableRunDialog& operator=(const TableRunDialog&) = delete;

    // Whether the work is running.
    virtual bool busy() const = 0;

protected:
    virtual void onBtnRunClicked() = 0;
    virtual void onBtnCancelClicked();
    virtual void onBtnExportCsvClicked();
    virtual void onBtnExportGnuPlotClicked();
    void on_response(int response) override;

    // Asks the work to stop (its outcome still arrives), and stops it and waits for its
    // thread (its outcome is dropped).
    virtual void cancelWork() = 0;
    virtual void stopWork() = 0;
    // Whether Run may start work once the last one has ended.
    virtual bool canRun() const { return true; }

    // Packs the model's line, `inputs` in order, the buttons, the progress, the status
    // line and the table with its plot; for the derived constructor, once.
    void packLayout(const std::vector<Gtk::Widget*>& inputs);
    // Shows the model the dialog works on; an empty table takes the place of the last.
    void setModel(const std::string& path);
    // The buttons, the progress bar and the status line while work starts and ends.
    void workStarted(const std::string& status);
    void workEnded();
    void showFraction(double fraction, const std::string& text);
    // Replaces the table shown (and kept for the exports) and its plot; the first `varied`
    // columns are values the work varied (PlotView::setTable).
    void showTable(std::vector<std::string> columns, ResultRows& rows, std::size_t varied);
    void showMessage(const Glib::ustring& primary, const std::string& secondary = "");

    Gtk::Label lblModel;
    Gtk::HButtonBox bbRun;
    SemiStockButton btnRun;
    SemiStockButton btnCancel;
    SemiStockButton btnExportCsv;
    SemiStockButton btnExportGnuPlot;
    Gtk::ProgressBar pbWork;
    Gtk::Label lblStatus;
    Gtk::TextView txtResult;
    Gtk::ScrolledWindow swResult;
    Gtk::HPaned panedResult;
    PlotView plotView;
    Glib::RefPtr<Gtk::TextTag> tagMonospace;

    std::string modelPath;
    // The table shown, kept for the exports.
    std::vector<std::string> resultColumns;
    std::unique_ptr<ResultRows> resultRows;

private:
    void exportResult(const std::string& title, bool asCsv);
    // The model's name without its extension, then "-" and the work's word and `extension`.
    std::string proposedName(const std::string& extension) const;

    Words words;
    ExportFunction exportText;
};
