// MainWindow: construction of the frame (menus, notebook, About dialog, icon), the keys,
// the title, quitting, and the actions of the menus. The pages do the rest.
#include "MainWindow.h"

#include <gdk/gdkkeysyms.h>

#include <iostream>
#include <sstream>

#include "DisplayText.h"
#include "EditorFile.h"
#include "ecta/format/ResultFormat.h"
#include "platform/DataPaths.h"

namespace {

// A bare file name, so loadIcon's first try looks for it in the working directory.
const char* const kIconFile = "cw-sphere.png";

// Inserted by Example > Insert Model Example in place of the model editor's text; its #define
// lines give the Experiment dialog constants to vary.
const char* const kModelExample = "module bufferexample [200];\n"
                                  "#define size 200\n"
                                  "#define lambda 0.9\n"
                                  "#define mu 1.0 \n"
                                  "\n"
                                  "for (i ;0; size-2){\n"
                                  "    [i]->lambda [i+1];\n"
                                  "}\n"
                                  "\n"
                                  "for (i; 0; size-2){\n"
                                  "    [i+1]->mu [i];\n"
                                  "}\n";

// Inserted by Example > Insert Query Example; it loads the model under the name that the model
// example's module line uses.
const char* const kQueryExample = "load \"bufferexample\" as buf\n"
                                  "\n"
                                  "define size := 200;\n"
                                  "\n"
                                  "select sum(i*p[i]) as Lw from buf for i := 0 to size-1 group 1";

// The README installed with this executable (or the build tree's), as a file URI.
std::string documentationUri()
{
    // The README's path is taken from the data paths found next to the running executable.
    const std::string readme = data_paths_for(executable_path()).readme;
    // Glib::filename_to_uri throws for a path that is not absolute; the fallback then builds the
    // URI by prefixing the scheme to the path as it stands.
    try {
        return Glib::filename_to_uri(readme).raw();
    } catch (const Glib::Error&) {
        // Not an absolute path: the executable's own path could not be told.
        return "file://" + readme;
    }
}

}  // namespace

// Members are built in their declaration order, so modelPage comes after the two pages that are
// handed lambdas reading it. This is sound only because those lambdas read modelPage when called,
// not while the pages are being built. queryPage gets resultPage, which is already built.
MainWindow::MainWindow()
    : dialogs(*this),
      boxMain(false, 0),
      resultPage(dialogs, [this] { return modelPage.modelFile.name; }),
      queryPage(dialogs, resultPage, [this] { return modelPage.modelFile.name; }),
      modelPage(dialogs)
{
    set_title("Chainwell");
    // The icon is loaded before setUpAboutDialog, which takes the window's icon as the About logo.
    loadIcon();
    // Room for a typical model with its error list, and for a result table.
    set_default_size(900, 650);
    // The title is refreshed whenever either editor's signalStored fires, not only when the page
    // changes.
    modelPage.modelFile.signalStored.connect(sigc::mem_fun(*this, &MainWindow::updateTitle));
    queryPage.queryFile.signalStored.connect(sigc::mem_fun(*this, &MainWindow::updateTitle));

    add(boxMain);
    buildMenus();
    boxMain.pack_start(menuBar, Gtk::PACK_SHRINK, 0);
    boxMain.pack_start(notebook, Gtk::PACK_EXPAND_WIDGET, 0);
    notebook.set_border_width(5);
    notebook.append_page(modelPage.boxModel, "Model");
    notebook.append_page(queryPage.boxQuery, "Query");
    // The page order (0 Model, 1 Query, 2 Query Result) is what fileInFront, onMnuOpenClicked,
    // onMnuSaveAsClicked and openFiles rely on.
    notebook.append_page(resultPage.boxResult, "Query Result");

    setUpAboutDialog();
    // The connection is kept so the destructor can cut it before the pages, and the menu items it
    // touches, are destroyed.
    pageSwitched = notebook.signal_switch_page().connect([this](GtkNotebookPage*, guint) {
        updateTitle();
        updateFileCommands();
    });
    show_all_children();
    // hideIdleParts must follow show_all_children, which would otherwise show the parts it hides.
    modelPage.hideIdleParts();
    resultPage.hideIdleParts();
    // Pages appended while still hidden are not made current by the notebook itself.
    notebook.set_current_page(0);
}

MainWindow::~MainWindow()
{
    // The pages leave the notebook after the menus are gone.
    pageSwitched.disconnect();
    // Also runs after Quit or closing the window have stopped the work; a dialog whose work has
    // already stopped does nothing a second time.
    stopBackgroundWork();
}

void MainWindow::loadIcon()
{
    // The working directory first, as documented; then the copy installed with this
    // executable (or the build tree's, beside it), so that a window started from a
    // desktop menu has its icon too.
    const std::vector<std::string> candidates{kIconFile, data_paths_for(executable_path()).icon};
    // The first candidate that loads wins; if none loads, the window has no icon and a line goes
    // to standard output.
    for (const std::string& file : candidates) {
        try {
            set_icon(Gdk::Pixbuf::create_from_file(file));
            return;
        } catch (const Glib::Error&) {
            // Missing, unreadable or not an image: try the next place.
        }
    }
    std::cout << "Error loading icon" << std::endl;
}

void MainWindow::buildMenus()
{
    using namespace Gtk::Menu_Helpers;
    // The File menu uses the window's accelerator group, so its accelerators work while the window
    // has focus.
    mnuFile.set_accel_group(get_accel_group());
    // The file commands of the page in front; Ctrl+N, Ctrl+O and Ctrl+S are keys of their
    // own in on_key_press_event as well, the accelerators show them.
    mnuFile.items().push_back(
        MenuElem("_New", Gtk::AccelKey("<control>n"), sigc::mem_fun(*this, &MainWindow::onMnuNewClicked)));
    // The item just pushed is the last one; its pointer is kept for updateFileCommands, which
    // greys it out on the Query Result page.
    mniNew = &mnuFile.items().back();
    mnuFile.items().push_back(
        MenuElem("_Open...", Gtk::AccelKey("<control>o"), sigc::mem_fun(*this, &MainWindow::onMnuOpenClicked)));
    mniOpen = &mnuFile.items().back();
    mnuFile.items().push_back(
        MenuElem("_Save", Gtk::AccelKey("<control>s"), sigc::mem_fun(*this, &MainWindow::onMnuSaveClicked)));
    mniSave = &mnuFile.items().back();
    mnuFile.items().push_back(MenuElem("Save _As...", sigc::mem_fun(*this, &MainWindow::onMnuSaveAsClicked)));
    mniSaveAs = &mnuFile.items().back();
    mnuFile.items().push_back(SeparatorElem());
    mnuFile.items().push_back(MenuElem("Experiment...", sigc::mem_fun(*this, &MainWindow::onMnuExperimentClicked)));
    mnuFile.items().push_back(MenuElem("Transient...", sigc::mem_fun(*this, &MainWindow::onMnuTransientClicked)));
    mnuFile.items().push_back(SeparatorElem());
    mnuFile.items().push_back(MenuElem("Run Tests", sigc::mem_fun(*this, &MainWindow::onBtnTestClicked)));
    mnuFile.items().push_back(SeparatorElem());
    mnuFile.items().push_back(
        MenuElem("_Quit", Gtk::AccelKey("<control>q"), sigc::mem_fun(*this, &MainWindow::onMnuQuitClicked)));
    menuBar.items().push_back(MenuElem("_File", mnuFile));

    mnuExample.items().push_back(
        MenuElem("Insert Model Example", sigc::mem_fun(*this, &MainWindow::onBtnModelExampleClicked)));
    mnuExample.items().push_back(
        MenuElem("Insert Query Example", sigc::mem_fun(*this, &MainWindow::onBtnQueryExampleClicked)));
    menuBar.items().push_back(MenuElem("Example", mnuExample));

    mnuHelp.items().push_back(MenuElem("_About", sigc::mem_fun(*this, &MainWindow::onMnuAboutClicked)));
    menuBar.items().push_back(MenuElem("_Help", mnuHelp));
}

void MainWindow::setUpAboutDialog()
{
    aboutDialog.set_transient_for(*this);
    // A logo is set only when loadIcon found an icon.
    if (Glib::RefPtr<Gdk::Pixbuf> icon = get_icon()) {
        aboutDialog.set_logo(icon);
    }
    aboutDialog.set_program_name("Chainwell");
    aboutDialog.set_version("0.1.0");
    aboutDialog.set_comments("Application for creating and solving Markov models.");
    aboutDialog.set_license("MIT");
    aboutDialog.set_copyright("Copyright \302\251 The Chainwell developers");
    aboutDialog.set_website(documentationUri());
    aboutDialog.set_website_label("Chainwell documentation");
    std::vector<Glib::ustring> authors{"The Chainwell developers", "The Chainwell contributors"};
    aboutDialog.set_authors(authors);
    // Hidden again on Close, so that the same dialog can be shown any number of times.
    aboutDialog.signal_response().connect([this](int) { aboutDialog.hide(); });
}

// Paths are opened in order; each successful open brings its page to front, so the last success
// decides the page, and a failed open leaves the page as it was.
void MainWindow::openFiles(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) {
        // Only the last five characters are compared: "runs.ecta" goes to the Query page; "ecta",
        // shorter than five, and "x.ECTA", whose case differs, go to the Model page.
        const bool query = path.size() >= 5 && path.compare(path.size() - 5, 5, ".ecta") == 0;
        if (query ? queryPage.queryFile.open(path) : modelPage.modelFile.open(path)) {
            notebook.set_current_page(query ? 1 : 0);
        }
    }
}

void MainWindow::updateTitle()
{
    // An editor's page shows its own file only: after New there is none, whatever the
    // other editor holds. The Query Result page, without a file of its own, shows the
    // query's (which made the result), else the model's.
    const std::string& query = queryPage.queryFile.name;
    const EditorFile* file = fileInFront();
    // On the Model or Query page this is that editor's name, even if empty. On the Query Result
    // page the query's name is used; if it is empty, the model's. Only the base name appears in
    // the title: a model at /home/u/m.txt seen from the result page with no query file gives
    // "m.txt" before the application name.
    const std::string& shown = file ? file->name : query.empty() ? modelPage.modelFile.name : query;
    if (shown.empty()) {
        set_title("Chainwell");
    } else {
        set_title(displayText(Glib::path_get_basename(shown)) + " - Chainwell");
    }
}

void MainWindow::stopBackgroundWork()
{
    // The pages' work is stopped first, then each dialog that exists stops its work and is hidden.
    modelPage.stopWork();
    queryPage.stopWork();
    if (experimentDialog) {
        experimentDialog->stopSweep();
        experimentDialog->hide();
    }
    if (transientDialog) {
        transientDialog->stopWork();
        transientDialog->hide();
    }
}

std::string MainWindow::formatQueryResult(const std::vector<std::string>& columns, const ResultRows* rows) const
{
    // The leading :: reaches the free function of the same name, which this member would otherwise
    // hide; each wrapper below does the same.
    return ::formatQueryResult(columns, rows);
}

std::string MainWindow::formatQueryResultAsCVS(const std::vector<std::string>& columns, const ResultRows* rows) const
{
    return ::formatQueryResultAsCVS(columns, rows);
}

std::string MainWindow::formatQueryResultAsGnuPlot(const std::vector<std::string>& columns,
                                                   const ResultRows* rows) const
{
    return ::formatQueryResultAsGnuPlot(columns, rows);
}

bool MainWindow::saveToFile(const std::string& text, const std::string& path)
{
    return ::saveToFile(text, path);
}

bool MainWindow::readFromFile(std::string& text, const std::string& path)
{
    return ::readFromFile(text, path);
}

std::string MainWindow::getFileSelection(const std::string& fileName, const std::string& title, bool save)
{
    return dialogs.getFileSelection(fileName, title, save);
}

void MainWindow::onBtnTestClicked()
{
    std::ostringstream report;
    // The report is gathered in memory once, then written to standard output and shown in the
    // dialog.
    chainwell::runSelfcheck(report);
    std::cout << report.str() << std::flush;
    // The message box keeps its texts; the report itself shows below them.
    Gtk::MessageDialog dialog(*this, "Tested", false, Gtk::MESSAGE_INFO, Gtk::BUTTONS_OK, false);
    dialog.set_secondary_text("Results of the tests were sent to standard output.", false);
    Gtk::TextView view;
    view.get_buffer()->set_text(displayText(report.str()));
    view.set_editable(false);
    view.modify_font(Pango::FontDescription("monospace"));
    Gtk::ScrolledWindow scroll;
    scroll.add(view);
    scroll.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
    scroll.set_size_request(420, 260);
    scroll.set_name("test-report");
    dialog.get_vbox()->pack_start(scroll, Gtk::PACK_EXPAND_WIDGET, 0);
    // The dialog's run shows the dialog but not this child packed into it, so the scroll and its
    // view are shown here.
    scroll.show_all();
    // Runs modally; the view and scroll are locals, destroyed after the dialog closes.
    dialog.run();
}

void MainWindow::onBtnModelExampleClicked()
{
    modelPage.modelFile.replaceText(kModelExample);
}

void MainWindow::onBtnQueryExampleClicked()
{
    queryPage.queryFile.replaceText(kQueryExample);
}

void MainWindow::onMnuQuitClicked()
{
    // Nothing stops or hides while the user cancels or a save fails.
    if (!confirmDiscard()) {
        return;
    }
    stopBackgroundWork();
    hide();
}

bool MainWindow::on_delete_event(GdkEventAny* event)
{
    if (!confirmDiscard()) {
        // Returning true from the delete event keeps the window open; the base handler lets the
        // close go on.
        return true;  // the window stays
    }
    stopBackgroundWork();
    return Gtk::Window::on_delete_event(event);
}

bool MainWindow::confirmDiscard()
{
    return askToSave("Save changes before quitting?", &modelPage.modelFile, &queryPage.queryFile);
}

bool MainWindow::askToSave(const char* question, EditorFile* model, EditorFile* query)
{
    // A null editor counts as clean, which lets onMnuNewClicked ask about one editor only.
    const bool modelDirty = model && model->dirty;
    const bool queryDirty = query && query->dirty;
    // With nothing unsaved, no question is asked and the action goes on.
    if (!modelDirty && !queryDirty) {
        return true;
    }
    Gtk::MessageDialog dialog(*this, question, false, Gtk::MESSAGE_QUESTION, Gtk::BUTTONS_NONE, false);
    const char* which = modelDirty && queryDirty ? "The model and the query have unsaved changes."
                        : modelDirty             ? "The model has unsaved changes."
                                                 : "The query has unsaved changes.";
    dialog.set_secondary_text(which, false);
    dialog.add_button("_Discard", Gtk::RESPONSE_REJECT);
    dialog.add_button(Gtk::Stock::CANCEL, Gtk::RESPONSE_CANCEL);
    dialog.add_button(Gtk::Stock::SAVE, Gtk::RESPONSE_ACCEPT);
    dialog.set_default_response(Gtk::RESPONSE_ACCEPT);
    const int response = dialog.run();
    dialog.hide();
    if (response == Gtk::RESPONSE_REJECT) {
        return true;
    }
    if (response != Gtk::RESPONSE_ACCEPT) {
        return false;  // Cancel, or the dialog closed: nothing is lost
    }
    // Saves run in order and stop at the first failure: if the model's save fails, the query is
    // not saved and the action does not go on.
    return (!modelDirty || model->save()) && (!queryDirty || query->save());
}

EditorFile* MainWindow::fileInFront()
{
    // Page indices follow the order of the pages appended in the constructor.
    switch (notebook.get_current_page()) {
    case 0:
        return &modelPage.modelFile;
    case 1:
        return &queryPage.queryFile;
    default:
        return nullptr;
    }
}

void MainWindow::updateFileCommands()
{
    const bool editor = fileInFront() != nullptr;
    for (Gtk::MenuItem* item : {mniNew, mniOpen, mniSave, mniSaveAs}) {
        // Guards against pointers not yet set by buildMenus.
        if (item)
            item->set_sensitive(editor);
    }
}

void MainWindow::onMnuNewClicked()
{
    EditorFile* file = fileInFront();
    if (!file) {
        return;
    }
    const bool model = file == &modelPage.modelFile;
    // Only the editor in front is passed, so New on the Model page asks about the model alone,
    // whatever the query holds.
    if (!askToSave(model ? "Save changes before a new model?" : "Save changes before a new query?",
                   model ? file : nullptr, model ? nullptr : file)) {
        return;
    }
    file->clear();
}

void MainWindow::onMnuOpenClicked()
{
    switch (notebook.get_current_page()) {
    case 0:
        onBtnOpenModelClicked();
        break;
    case 1:
        onBtnOpenQueryClicked();
        break;
    // On the Query Result page Open does nothing; Save As below does the same.
    default:
        break;
    }
}

void MainWindow::onMnuSaveClicked()
{
    if (EditorFile* file = fileInFront()) {
        file->save();
    }
}

void MainWindow::onMnuSaveAsClicked()
{
    switch (notebook.get_current_page()) {
    case 0:
        onBtnSaveModelAsClicked();
        break;
    case 1:
        onBtnSaveQueryAsClicked();
        break;
    default:
        break;
    }
}

bool MainWindow::on_key_press_event(GdkEventKey* event)
{
    // Only Ctrl, Shift and Alt are compared, so Caps Lock or Num Lock being on does not stop a
    // shortcut.
    const guint modifiers = event->state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK);
    // Lowering the key lets Ctrl+Shift+Z, which arrives as a capital Z, match GDK_z; F5 and Return
    // are compared on the raw keyval.
    const guint key = gdk_keyval_to_lower(event->keyval);
    EditorFile* file = fileInFront();
    // F5 and Ctrl+Return work on every page, including the Query Result page.
    if (modifiers == 0 && event->keyval == GDK_F5) {
        onBtnSolveModelClicked();
        return true;
    }
    if (modifiers == GDK_CONTROL_MASK && (event->keyval == GDK_Return || event->keyval == GDK_KP_Enter)) {
        onBtnQueryClicked();
        return true;
    }
    // The Ctrl shortcuts below act only with an editor in front; on the Query Result page they
    // fall through to the base handler.
    if (file && modifiers == GDK_CONTROL_MASK && key == GDK_s) {
        // Handled here and returned true, so the base handler does not also fire the menu
        // accelerator of the same key.
        onMnuSaveClicked();
        return true;
    }
    if (file && modifiers == GDK_CONTROL_MASK && key == GDK_n) {
        onMnuNewClicked();
        return true;
    }
    if (file && modifiers == GDK_CONTROL_MASK && key == GDK_o) {
        onMnuOpenClicked();
        return true;
    }
    if (file && modifiers == GDK_CONTROL_MASK && key == GDK_z) {
        file->history.undo();
        return true;
    }
    // Needs both Ctrl and Shift exactly, so it never clashes with the plain Ctrl+Z above.
    if (file && modifiers == (GDK_CONTROL_MASK | GDK_SHIFT_MASK) && key == GDK_z) {
        file->history.redo();
        return true;
    }
    // Other keys go to the base handler, which delivers mnemonics, accelerators and the focused
    // widget's keys.
    return Gtk::Window::on_key_press_event(event);
}

bool MainWindow::readyForTableRun(TableRunDialog* dialog, const char* action, const char* each, std::string& query)
{
    if (dialog && dialog->busy()) {
        dialog->present();
        return false;
    }
    // The work reads the model file, as a solve does.
    if (modelPage.modelFile.name.empty() || !modelPage.modelSaved) {
        // An empty name, or a model with edits not yet saved, is refused, since the run would read
        // the file on disk.
        dialogs.showMessage("Model not saved.", std::string("Model must be saved before ") + action + ".");
        return false;
    }
    // Every run would fail on an empty query.
    query = bufferText(queryPage.txtQuery);
    // A query of only spaces, tabs and line breaks counts as empty.
    if (query.find_first_not_of(" \t\r\n") == std::string::npos) {
        dialogs.showMessage("No query.",
                            std::string("Write or open on the Query page the query to run at ") + each + ".");
        return false;
    }
    return true;
}

TableRunDialog::ExportFunction MainWindow::exportFunction()
{
    // The lambda captures the window, which owns the dialogs that hold it, so it outlives none of
    // them.
    return [this](const std::string& title, const std::string& proposed, const std::string& content) {
        resultPage.exportText(title, proposed, content);
    };
}

void MainWindow::onMnuExperimentClicked()
{
    std::string query;
    if (!readyForTableRun(experimentDialog.get(), "an experiment", "each point", query))
        return;
    if (!experimentDialog)
        experimentDialog.reset(new ExperimentDialog(*this, exportFunction()));
    // The precision is copied on each opening, so a change on the Model page applies to the sweeps
    // started after the next opening.
    experimentDialog->doublePrecision = modelPage.solveOptions().doublePrecision;
    if (experimentDialog->setExperiment(modelPage.modelFile.name, query, queryPage.queryFile.name)) {
        experimentDialog->present();
    }
}

void MainWindow::onMnuTransientClicked()
{
    std::string query;
    if (!readyForTableRun(transientDialog.get(), "a transient analysis", "each time", query))
        return;
    if (!transientDialog)
        transientDialog.reset(new TransientDialog(*this, exportFunction()));
    transientDialog->doublePrecision = modelPage.solveOptions().doublePrecision;
    if (transientDialog->setTransient(modelPage.modelFile.name, query, queryPage.queryFile.name)) {
        transientDialog->present();
    }
}

void MainWindow::onMnuAboutClicked()
{
    // present after show also raises the dialog when it is already showing behind the window.
    aboutDialog.show();
    aboutDialog.present();
}
