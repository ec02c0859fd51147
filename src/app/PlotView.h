// PlotView: a plot of the columns of a table of numbers (a query result, the rows of an
// experiment), with the x column chosen in a combo box, the plotted columns in a check
// list and logarithmic axes in two check boxes under the plot, redrawn whenever the table
// or the choice changes; a note under the plot says what a logarithmic axis left out.
// "Export Plot..." writes it as a PNG or SVG file. It knows nothing of its owner but the
// two optional callbacks below.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtkmm.h>

#include "SemiStockButton.h"
#include "plot/PlotColumns.h"

class PlotView : public Gtk::VBox {
public:
    PlotView();

    PlotView(const PlotView&) = delete;
    PlotView& operator=(const PlotView&) = delete;

    // Replaces the table. A table with the same column names as before keeps the choice
    // of columns; any other starts with x = the first column and every other one plotted.
    // The first `varied` columns of a sweep's table are its constants: they start
    // unplotted, and those that are neither x nor plotted divide the rows into a family of
    // curves named by their values ("mu = 1.5").
    void setTable(const std::vector<std::string>& columns, const chainwell::PlotRows& rows, std::size_t varied = 0);

    const std::vector<std::string>& columns() const { return tableColumns; }
    // The chosen x column (-1 while the table has no columns) and the plotted columns.
    int xColumn() const;
    std::vector<std::size_t> plottedColumns() const;
    // The same choices as the controls make them.
    void chooseX(std::size_t column);
    void setPlotted(std::size_t column, bool plotted);
    void setLogAxes(bool x, bool y);

    // What is drawn: the chosen columns of the table.
    const chainwell::PlotData& plotData() const { return data; }

    // "Export Plot...": "Nothing to plot." without points; otherwise a file chooser, a
    // question before replacing a file, the file written in the format of its extension;
    // every failure in a message box "Error saving file." with the path.
    void exportPlot();

    // The path the export chooser proposes ("" for none: it opens in the working
    // directory).
    std::function<std::string()> proposeExportName;
    // Why a chosen path must not be written (the owner's own files), or "" when it may.
    std::function<std::string(const std::string& path)> refuseExport;

    // The controls, for owners that arrange them and for the window tests.
    Gtk::ComboBoxText& xChooser() { return cbX; }
    Gtk::TreeView& yChooser() { return tvY; }
    Gtk::DrawingArea& area() { return daPlot; }
    SemiStockButton& exportButton() { return btnExportPlot; }
    Gtk::CheckButton& logXButton() { return chkLogX; }
    Gtk::CheckButton& logYButton() { return chkLogY; }
    // What the logarithmic axes left out ("" when nothing).
    Glib::ustring note() const { return lblNote.get_text(); }

private:
    struct YColumns : Gtk::TreeModelColumnRecord {
        YColumns()
        {
            add(plotted);
            add(name);
        }
        Gtk::TreeModelColumn<bool> plotted;
        Gtk::TreeModelColumn<Glib::ustring> name;
    };

    void update();
    bool onExpose(GdkEventExpose* event);
    Gtk::Window* owner();
    void showMessage(const Glib::ustring& primary, const std::string& secondary);
    std::string chooseFile(const std::string& proposed);
    bool confirmReplace(const std::string& path);

    std::vector<std::string> tableColumns;
    chainwell::PlotRows rows;
    std::size_t variedColumns = 0;
    chainwell::PlotData data;
    bool updating = false;

    Gtk::HBox boxControls;
    Gtk::Label lblX;
    Gtk::ComboBoxText cbX;
    SemiStockButton btnExportPlot;
    Gtk::HBox boxBody;
    YColumns yColumns;
    Glib::RefPtr<Gtk::ListStore> yStore;
    Gtk::TreeView tvY;
    Gtk::ScrolledWindow swY;
    Gtk::DrawingArea daPlot;
    Gtk::HBox boxScale;
    Gtk::CheckButton chkLogX;
    Gtk::CheckButton chkLogY;
    Gtk::Label lblNote;
};
