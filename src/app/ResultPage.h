// ResultPage: the Query Result page of the main window. The table of the last successful
// query, the rows and column names kept for its CSV and Gnuplot exports, and its plot
// beside the table while "Plot" is pressed. Exports propose the model's name and never
// replace the model file. Its widgets are public for the window that composes the pages,
// and for the window tests.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtkmm.h>

#include "PlotView.h"
#include "SemiStockButton.h"
#include "core/CoreApi.h"

class WindowDialogs;

class ResultPage {
public:
    // `modelFile` tells the path of the model file (or "" while there is none).
    ResultPage(WindowDialogs& dialogs, std::function<std::string()> modelFile);
    ResultPage(const ResultPage&) = delete;
    ResultPage& operator=(const ResultPage&) = delete;

    // Handlers; none lets an exception out.
    void onBtnExportResultClicked();
    void onBtnExportResultGnuPlotClicked();
    // Shows or hides the plot beside the result text.
    void onBtnShowPlotToggled();

    // Shows the result of a successful run and keeps it for the exports (its rows and
    // columns are taken from the outcome); the page comes to the front. Changes nothing
    // when it throws.
    void showResult(chainwell::QueryOutcome& outcome);
    // The chooser (proposing `proposed`), the refusal to replace the model file, the
    // question before replacing another file, and the write of `content`: every export.
    void exportText(const std::string& title, const std::string& proposed, const std::string& content);
    // Hides what is not to be shown yet (the plot), after the window showed all.
    void hideIdleParts();

    SemiStockButton btnExportResult;
    SemiStockButton btnExportResultGnuPlot;
    Gtk::ScrolledWindow swResult;
    Gtk::TextView txtResult;
    Gtk::HButtonBox bbResult;
    Gtk::VBox boxResult;
    Glib::RefPtr<Gtk::TextTagTable> resultTags;
    Glib::RefPtr<Gtk::TextTag> tagMonospace;
    // The plot of the kept result, beside the result text while "Plot" is pressed.
    Gtk::ToggleButton btnShowPlot;
    Gtk::HPaned panedResult;
    PlotView plotView;

    // The result of the last successful query; null until there is one.
    std::unique_ptr<ResultRows> resultRows;
    std::vector<std::string> resultColumns;

private:
    void packWidgets();
    // The common part of both exports: "Nothing to save.", the chooser, the write.
    void exportResult(const std::string& title, bool asCsv);

    WindowDialogs& dialogs;
    std::function<std::string()> modelFile;
};
