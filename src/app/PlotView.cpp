// PlotView: the controls are rebuilt from the table's columns, every change of the table
// or of the choice rebuilds the plot's data and queues a redraw, and the drawing area
// paints it with the core library's drawPlot. The export renders the plot file in memory
// and writes it with the platform's safe save, so that a failed export leaves any earlier
// file as it was.
#include "PlotView.h"

#include <memory>
#include <set>

#include "DisplayText.h"
#include "core/Sweep.h"
#include "platform/SafeSave.h"
#include "plot/Plot.h"

PlotView::PlotView()
    : Gtk::VBox(false, 3),
      lblX("x column:"),
      btnExportPlot("Export Plot...", Gtk::Stock::SAVE_AS),
      boxBody(false, 3),
      yStore(Gtk::ListStore::create(yColumns)),
      chkLogX("Logarithmic x"),
      chkLogY("Logarithmic y")
{
    boxControls.set_spacing(5);
    boxControls.pack_start(lblX, Gtk::PACK_SHRINK, 0);
    boxControls.pack_start(cbX, Gtk::PACK_SHRINK, 0);
    boxControls.pack_end(btnExportPlot, Gtk::PACK_SHRINK, 0);
    pack_start(boxControls, Gtk::PACK_SHRINK, 0);

    tvY.set_model(yStore);
    tvY.append_column_editable("Plot", yColumns.plotted);
    tvY.append_column("Column", yColumns.name);
    swY.add(tvY);
    swY.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
    swY.set_shadow_type(Gtk::SHADOW_IN);
    swY.set_size_request(140, -1);
    daPlot.set_size_request(200, 150);
    boxBody.pack_start(swY, Gtk::PACK_SHRINK, 0);
    boxBody.pack_start(daPlot, Gtk::PACK_EXPAND_WIDGET, 0);
    pack_start(boxBody, Gtk::PACK_EXPAND_WIDGET, 0);
    boxScale.set_spacing(10);
    boxScale.pack_start(chkLogX, Gtk::PACK_SHRINK, 0);
    boxScale.pack_start(chkLogY, Gtk::PACK_SHRINK, 0);
    lblNote.set_alignment(0, 0.5);
    lblNote.set_ellipsize(Pango::ELLIPSIZE_END);
    boxScale.pack_start(lblNote, Gtk::PACK_EXPAND_WIDGET, 0);
    pack_start(boxScale, Gtk::PACK_SHRINK, 0);

    cbX.signal_changed().connect(sigc::mem_fun(*this, &PlotView::update));
    yStore->signal_row_changed().connect(
        [this](const Gtk::TreeModel::Path&, const Gtk::TreeModel::iterator&) { update(); });
    chkLogX.signal_toggled().connect(sigc::mem_fun(*this, &PlotView::update));
    chkLogY.signal_toggled().connect(sigc::mem_fun(*this, &PlotView::update));
    daPlot.signal_expose_event().connect(sigc::mem_fun(*this, &PlotView::onExpose));
    btnExportPlot.signal_clicked().connect(sigc::mem_fun(*this, &PlotView::exportPlot));
}

// Keeps the x choice and the ticked columns only when the new column names equal the old ones
// exactly. A first table, with nothing before it, always gets the defaults, as does any table
// whose columns differ in name, number or order.
void PlotView::setTable(const std::vector<std::string>& columns, const chainwell::PlotRows& newRows, std::size_t varied)
{
    const bool sameColumns = !tableColumns.empty() && columns == tableColumns;
    const int x = sameColumns ? xColumn() : 0;
    const std::vector<std::size_t> previous = plottedColumns();
    const std::set<std::size_t> plotted(previous.begin(), previous.end());

    // While set, update returns at once, so the changed signals of cbX and yStore fired by the
    // rebuild below do not build the plot from a half-filled list. The single update call at the
    // end does it once.
    updating = true;
    tableColumns = columns;
    rows = newRows;
    variedColumns = varied;
    cbX.remove_all();
    yStore->clear();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const Glib::ustring name = displayText(columns[i]);
        cbX.append(name);
        Gtk::TreeModel::Row row = *yStore->append();
        // Default ticks: every column except the x column and the first `varied` ones. For
        // example, columns a,b,c,d with varied 2 and x 0 tick c and d. With the same columns, the
        // indices ticked before are restored.
        row[yColumns.plotted] = sameColumns ? plotted.count(i) > 0 : static_cast<int>(i) != x && i >= varied;
        row[yColumns.name] = name;
    }
    // With no columns no row is made active, so xColumn gives -1 and update draws an empty plot.
    if (!columns.empty())
        cbX.set_active(x);
    updating = false;
    update();
}

int PlotView::xColumn() const
{
    // -1 while no entry is active.
    return cbX.get_active_row_number();
}

std::vector<std::size_t> PlotView::plottedColumns() const
{
    std::vector<std::size_t> plotted;
    std::size_t i = 0;
    // The list rows were appended in table order, so a row's position is its column index.
    for (const Gtk::TreeModel::Row& row : yStore->children()) {
        if (row[yColumns.plotted])
            plotted.push_back(i);
        ++i;
    }
    return plotted;
}

void PlotView::chooseX(std::size_t column)
{
    cbX.set_active(static_cast<int>(column));
}

void PlotView::setPlotted(std::size_t column, bool plotted)
{
    Gtk::TreeModel::Children children = yStore->children();
    // A column past the list is ignored. Setting the value fires row_changed, which updates the
    // plot.
    if (column < children.size())
        (*std::next(children.begin(), static_cast<long>(column)))[yColumns.plotted] = plotted;
}

void PlotView::setLogAxes(bool x, bool y)
{
    chkLogX.set_active(x);
    chkLogY.set_active(y);
}

// Every control's change ends here: it rebuilds the plot data from the table and the choices,
// refreshes the note, and asks for a redraw. onExpose and exportPlot then use `data` as built
// here.
void PlotView::update()
{
    if (updating)
        return;
    const int x = xColumn();
    // Reset first, so that with no x column the old curves are not kept.
    data = chainwell::PlotData();
    if (x >= 0) {
        const std::size_t xc = static_cast<std::size_t>(x);
        const std::vector<std::size_t> y = plottedColumns();
        // The curve columns and the value text come from the sweep helpers, given the count of
        // varied columns, the x column and the ticked columns.
        data = chainwell::plotColumns(tableColumns, rows, xc, y,
                                      {chainwell::sweepCurveColumns(variedColumns, xc, y), chainwell::sweepValueText});
    }
    data.logX = chkLogX.get_active();
    data.logY = chkLogY.get_active();
    // The text of what logOmissions reports for the current data and axes. An empty text leaves
    // the note blank.
    const std::string omitted = chainwell::omissionText(chainwell::logOmissions(data));
    // A label resizes its box whenever its text is set: only when the note changes.
    const Glib::ustring note = omitted.empty() ? Glib::ustring() : displayText(omitted + ".");
    if (note != lblNote.get_text())
        lblNote.set_text(note);
    daPlot.queue_draw();
}

// Returns false before the area has a window. The clip limits painting to the exposed rectangle,
// while drawPlot is always given the full allocated size, so the plot's layout does not depend on
// which part is exposed.
bool PlotView::onExpose(GdkEventExpose* event)
{
    Glib::RefPtr<Gdk::Window> window = daPlot.get_window();
    if (!window)
        return false;
    Cairo::RefPtr<Cairo::Context> cr = window->create_cairo_context();
    cr->rectangle(event->area.x, event->area.y, event->area.width, event->area.height);
    cr->clip();
    const Gtk::Allocation size = daPlot.get_allocation();
    chainwell::drawPlot(cr->cobj(), size.get_width(), size.get_height(), data);
    return true;
}

Gtk::Window* PlotView::owner()
{
    // Null when the view is not inside a window, as get_toplevel then returns a non-window widget;
    // the dialogs below then open without a parent.
    return dynamic_cast<Gtk::Window*>(get_toplevel());
}

// Modal: run blocks until the message is dismissed, and the dialog is destroyed on return.
void PlotView::showMessage(const Glib::ustring& primary, const std::string& secondary)
{
    std::unique_ptr<Gtk::MessageDialog> dialog;
    if (Gtk::Window* window = owner())
        dialog.reset(new Gtk::MessageDialog(*window, primary, false, Gtk::MESSAGE_INFO, Gtk::BUTTONS_OK, false));
    else
        dialog.reset(new Gtk::MessageDialog(primary, false, Gtk::MESSAGE_INFO, Gtk::BUTTONS_OK, false));
    if (!secondary.empty())
        dialog->set_secondary_text(displayText(secondary), false);
    dialog->run();
}

std::string PlotView::chooseFile(const std::string& name)
{
    // A relative name (a model opened from the command line) is taken from the working
    // directory, where the chooser would not look for it.
    const std::string proposed =
        name.empty() || Glib::path_is_absolute(name) ? name : Glib::build_filename(Glib::get_current_dir(), name);
    Gtk::FileChooserDialog dialog("Export plot as PNG or SVG...", Gtk::FILE_CHOOSER_ACTION_SAVE);
    if (Gtk::Window* window = owner())
        dialog.set_transient_for(*window);
    if (!proposed.empty() && !Glib::file_test(proposed, Glib::FILE_TEST_EXISTS)) {
        // Only existing files can be selected; a new name goes into the name entry.
        dialog.set_current_name(proposed);
    } else if (!proposed.empty()) {
        dialog.set_filename(proposed);
    } else {
        // With no name proposed, the chooser starts in the working directory.
        dialog.set_current_folder(Glib::get_current_dir());
    }
    dialog.add_button(Gtk::Stock::CANCEL, Gtk::RESPONSE_CANCEL);
    dialog.add_button(Gtk::Stock::SAVE, Gtk::RESPONSE_OK);
    if (dialog.run() != Gtk::RESPONSE_OK)
        return std::string();
    // An empty name on any response but Save means the export is dropped.
    return dialog.get_filename();
}

bool PlotView::confirmReplace(const std::string& path)
{
    // A new file needs no question.
    if (!Glib::file_test(path, Glib::FILE_TEST_EXISTS))
        return true;
    std::unique_ptr<Gtk::MessageDialog> dialog;
    const Glib::ustring primary = "Replace the existing file?";
    if (Gtk::Window* window = owner())
        dialog.reset(new Gtk::MessageDialog(*window, primary, false, Gtk::MESSAGE_QUESTION, Gtk::BUTTONS_NONE, false));
    else
        dialog.reset(new Gtk::MessageDialog(primary, false, Gtk::MESSAGE_QUESTION, Gtk::BUTTONS_NONE, false));
    dialog->set_secondary_text(displayText(path), false);
    dialog->add_button(Gtk::Stock::CANCEL, Gtk::RESPONSE_CANCEL);
    dialog->add_button("_Replace", Gtk::RESPONSE_OK);
    // Enter replaces the file.
    dialog->set_default_response(Gtk::RESPONSE_OK);
    const int response = dialog->run();
    dialog->hide();
    return response == Gtk::RESPONSE_OK;
}

// The checks run in this order: points to draw, a chosen name, the refuseExport hook, a format
// known from the name, then the replace question. A name that would be refused is therefore never
// asked about. The file is only written after rendering succeeded.
void PlotView::exportPlot()
{
    if (!chainwell::hasPoints(data)) {
        showMessage("Nothing to plot.", "");
        return;
    }
    // proposeExportName is optional; without it the chooser proposes nothing.
    const std::string name = chooseFile(proposeExportName ? proposeExportName() : std::string());
    if (name.empty())
        return;
    // refuseExport is optional; a non-empty text it returns is the reason shown and stops the
    // export.
    const std::string refused = refuseExport ? refuseExport(name) : std::string();
    if (!refused.empty()) {
        showMessage("Error saving file.", name + "\n" + refused);
        return;
    }
    chainwell::PlotFormat format;
    std::string error;
    if (!chainwell::plotFormatFor(name, format, error)) {
        showMessage("Error saving file.", name + "\n" + error);
        return;
    }
    if (!confirmReplace(name))
        return;
    std::string bytes;
    // Rendered at the fixed export size, not the size of the area on screen, into memory first, so
    // a failed render writes nothing.
    if (!chainwell::renderPlot(data, format, chainwell::kPlotWidth, chainwell::kPlotHeight, bytes, error)) {
        showMessage("Error saving file.", name + "\n" + error);
        return;
    }
    // The file that a link names is replaced, not the link.
    if (!save_file_safely(name, bytes))
        showMessage("Error saving file.", name);
}
