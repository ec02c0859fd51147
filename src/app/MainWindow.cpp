// MainWindow: construction of the window (widget tree, menus, tags, About dialog) and its
// actions. The handlers only check preconditions, read the widgets, call one function of
// the core library and show the outcome; the file helpers below are the only code here
// that touches the file system.
#include "MainWindow.h"

#include <fcntl.h>
#include <gdk/gdkkeysyms.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>
#include <typeinfo>

#include "core/CoreApi.h"
#include "ecta/format/ResultFormat.h"
#include "ecta/lexer/LexicalAnalyzer.h"
#include "ecta/lexer/Token.h"
#include "ecta/values/Exceptions.h"
#include "ecta/values/StringUtils.h"
#include "platform/DataPaths.h"
#include "run/ErrorStorage.h"
#include "solver/solver.h"
#include "translator/translator.h"

namespace {

const char* const kIconFile = "cw-sphere.png";
// The colour of warnings in the error list (a dark amber, readable on white).
const char* const kWarningColour = "#8a5300";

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

const char* const kQueryExample = "load \"bufferexample\" as buf\n"
                                  "\n"
                                  "define size := 200;\n"
                                  "\n"
                                  "select sum(i*p[i]) as Lw from buf for i := 0 to size-1 group 1";

// The whole text of a view's buffer, hidden characters included, as bytes.
std::string bufferText(Gtk::TextView& view)
{
    return view.get_buffer()->get_text(true).raw();
}

// Bytes as text the toolkit accepts: invalid UTF-8 sequences become U+FFFD instead of
// tripping the toolkit's checks (paths and messages are shown, never parsed back).
Glib::ustring displayText(const std::string& bytes)
{
    if (g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr)) {
        return Glib::ustring(bytes);
    }
    gchar* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
    Glib::ustring text(valid);
    g_free(valid);
    return text;
}

// The run-time type name of a class, which for a class of the global namespace is its
// name in length-prefixed form ("15ParserException").
std::string typeName(const std::type_info& type)
{
    return type.name();
}

bool writeAll(int fd, const std::string& text)
{
    const char* data = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

// The file a save to path really replaces: the target of a symbolic link (so that the
// link survives the rename), otherwise path itself.
std::string saveTarget(const std::string& path)
{
    struct stat info;
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        if (char* resolved = ::realpath(path.c_str(), nullptr)) {
            std::string target(resolved);
            std::free(resolved);
            return target;
        }
    }
    return path;
}

// Permission bits for the replacement file: those of the file it replaces, or what a
// newly created file would get under the process's umask.
mode_t replacementMode(const std::string& target)
{
    struct stat info;
    if (::stat(target.c_str(), &info) == 0) {
        return info.st_mode & 07777;
    }
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Whether both paths name the same existing file (also through links or other spellings).
bool sameExistingFile(const std::string& a, const std::string& b)
{
    struct stat sa;
    struct stat sb;
    return !a.empty() && !b.empty() && stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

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

}  // namespace

MainWindow::MainWindow()
    : btnOpenModel("Open", Gtk::Stock::OPEN),
      btnSaveModelAs("Save As", Gtk::Stock::SAVE_AS),
      btnOpenQuery("Open", Gtk::Stock::OPEN),
      btnSaveQueryAs("Save As", Gtk::Stock::SAVE_AS),
      btnSolveModel("Solve Model", Gtk::Stock::EXECUTE),
      btnQuery("Run Query", Gtk::Stock::MEDIA_PLAY),
      btnExportResult("Export CSV", Gtk::Stock::SAVE_AS),
      btnExportResultGnuPlot("Export for Gnuplot", Gtk::Stock::SAVE_AS),
      btnCancelSolve("Cancel", Gtk::Stock::CANCEL),
      btnCancelQuery("Cancel", Gtk::Stock::CANCEL),
      chkAutosave("Autosave", false),
      bbModel(Gtk::BUTTONBOX_START),
      bbQuery(Gtk::BUTTONBOX_START),
      bbResult(Gtk::BUTTONBOX_START),
      boxMain(false, 0),
      boxModel(false, 0),
      boxQuery(false, 0),
      boxResult(false, 0),
      lblStatus(""),
      btnShowPlot("Plot"),
      modelSaved(false)
{
    set_title("Chainwell");
    loadIcon();
    // Room for a typical model with its error list, and for a result table.
    set_default_size(900, 650);

    btnSaveModelAs.signal_clicked().connect(sigc::mem_fun(*this, &MainWindow::onBtnSaveModelAsClicked));
    btnOpenModel.signal_clicked().connect(sigc::mem_fun(*this, &MainWindow::onBtnOpenModelClicked));
    btnSolveModel.signal_clicked().connect(sigc::mem_fun(*this, &MainWindow::onBtnSolveModelClicked));
    btnOpenQuery.signal_clicked().connect(sigc::mem_fun(*this, &MainWindow::onBtnOpenQueryClicked));
    btnSaveQueryAs.signal_clicked().connect(sigc::mem_fun(*this, &MainWindow::onBtnSaveQueryAsClicked));
    btnExportResult.signal_clicked().connect(sigc::mem_fun(*this, &MainWindow::onBtnExportResultClicked));
    btnExportResultGnuPlot.signal_clicked().connect(sigc::mem_fun(*this, &MainWindow::onBtnExportResultGnuPlotClicked));
    btnQuery.signal_clicked().connect(sigc::mem_fun(*this, &MainWindow::onBtnQueryClicked));
    txtQuery.get_buffer()->signal_changed().connect(sigc::mem_fun(*this, &MainWindow::onTxtQueryChanged));
    txtModel.get_buffer()->signal_changed().connect(sigc::mem_fun(*this, &MainWindow::onTxtModelChanged));
    btnCancelSolve.signal_clicked().connect(sigc::mem_fun(*this, &MainWindow::onBtnCancelSolveClicked));
    btnCancelQuery.signal_clicked().connect(sigc::mem_fun(*this, &MainWindow::onBtnCancelQueryClicked));
    solveDispatcher.connect(sigc::mem_fun(*this, &MainWindow::onSolveDispatch));
    queryDispatcher.connect(sigc::mem_fun(*this, &MainWindow::onQueryDispatch));
    btnCancelSolve.set_sensitive(false);
    btnCancelQuery.set_sensitive(false);
    btnShowPlot.signal_toggled().connect(sigc::mem_fun(*this, &MainWindow::onBtnShowPlotToggled));
    // A plot export proposes the model's name, like the other exports, and never
    // replaces the model source.
    plotView.proposeExportName = [this] { return modelFileName.empty() ? "" : path_stem(modelFileName) + ".png"; };
    plotView.refuseExport = [this](const std::string& path) {
        return sameExistingFile(path, modelFileName) ? "This is the model file; choose another name for the export."
                                                     : "";
    };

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
    tvErrors.signal_row_activated().connect(sigc::mem_fun(*this, &MainWindow::onErrorRowActivated));
    // A single click on a row goes to the error as well.
    tvErrors.get_selection()->signal_changed().connect([this] {
        if (Gtk::TreeModel::iterator row = tvErrors.get_selection()->get_selected())
            onErrorRowActivated(errorStore->get_path(row), nullptr);
    });

    add(boxMain);
    boxModel.set_border_width(5);
    boxQuery.set_border_width(5);
    boxResult.set_border_width(5);

    buildMenus();
    packWidgets();

    notebook.set_border_width(5);
    notebook.append_page(boxModel, "Model");
    notebook.append_page(boxQuery, "Query");
    notebook.append_page(boxResult, "Query Result");

    createTags();
    setUpAboutDialog();
    modelHistory.reset(new EditHistory(txtModel.get_buffer()));
    queryHistory.reset(new EditHistory(txtQuery.get_buffer()));
    notebook.signal_switch_page().connect([this](GtkNotebookPage*, guint) { updateTitle(); });
    show_all_children();
    swErrors.hide();
    plotView.hide();
    // Pages appended while still hidden are not made current by the notebook itself.
    notebook.set_current_page(0);
}

MainWindow::~MainWindow()
{
    stopBackgroundWork();
}

void MainWindow::loadIcon()
{
    // The working directory first, as documented; then the copy installed with this
    // executable (or the build tree's, beside it), so that a window started from a
    // desktop menu has its icon too.
    const std::vector<std::string> candidates{kIconFile, data_paths_for(executable_path()).icon};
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
    mnuFile.set_accel_group(get_accel_group());
    mnuFile.items().push_back(
        MenuElem("_Quit", Gtk::AccelKey("<control>q"), sigc::mem_fun(*this, &MainWindow::onMnuQuitClicked)));
    mnuFile.items().push_back(MenuElem("Run Tests", sigc::mem_fun(*this, &MainWindow::onBtnTestClicked)));
    mnuFile.items().push_back(MenuElem("Experiment...", sigc::mem_fun(*this, &MainWindow::onMnuExperimentClicked)));
    menuBar.items().push_back(MenuElem("_File", mnuFile));

    mnuExample.items().push_back(
        MenuElem("Insert Model Example", sigc::mem_fun(*this, &MainWindow::onBtnModelExampleClicked)));
    mnuExample.items().push_back(
        MenuElem("Insert Query Example", sigc::mem_fun(*this, &MainWindow::onBtnQueryExampleClicked)));
    menuBar.items().push_back(MenuElem("Example", mnuExample));

    mnuHelp.items().push_back(MenuElem("_About", sigc::mem_fun(*this, &MainWindow::onMnuAboutClicked)));
    menuBar.items().push_back(MenuElem("_Help", mnuHelp));
}

void MainWindow::packWidgets()
{
    boxMain.pack_start(menuBar, Gtk::PACK_SHRINK, 0);
    boxMain.pack_start(notebook, Gtk::PACK_EXPAND_WIDGET, 0);

    bbModel.set_spacing(3);
    bbModel.pack_start(btnOpenModel, Gtk::PACK_EXPAND_WIDGET, 0);
    bbModel.pack_start(btnSaveModelAs, Gtk::PACK_EXPAND_WIDGET, 0);
    bbModel.pack_start(btnSolveModel, Gtk::PACK_EXPAND_WIDGET, 0);
    bbModel.pack_start(btnCancelSolve, Gtk::PACK_EXPAND_WIDGET, 0);
    bbModel.pack_start(chkAutosave, Gtk::PACK_EXPAND_WIDGET, 0);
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

    bbQuery.set_spacing(3);
    bbQuery.pack_start(btnOpenQuery, Gtk::PACK_EXPAND_WIDGET, 0);
    bbQuery.pack_start(btnSaveQueryAs, Gtk::PACK_EXPAND_WIDGET, 0);
    bbQuery.pack_start(btnQuery, Gtk::PACK_EXPAND_WIDGET, 0);
    bbQuery.pack_start(btnCancelQuery, Gtk::PACK_EXPAND_WIDGET, 0);
    boxQuery.pack_start(bbQuery, Gtk::PACK_SHRINK, 0);
    swQuery.add(txtQuery);
    swQuery.set_border_width(5);
    swQuery.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
    boxQuery.pack_start(swQuery, Gtk::PACK_EXPAND_WIDGET, 0);

    bbResult.set_spacing(3);
    bbResult.pack_start(btnExportResult, Gtk::PACK_EXPAND_WIDGET, 0);
    bbResult.pack_start(btnExportResultGnuPlot, Gtk::PACK_EXPAND_WIDGET, 0);
    bbResult.pack_start(btnShowPlot, Gtk::PACK_EXPAND_WIDGET, 0);
    boxResult.pack_start(bbResult, Gtk::PACK_SHRINK, 0);
    swResult.add(txtResult);
    swResult.set_border_width(5);
    swResult.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
    panedResult.pack1(swResult, true, true);
    panedResult.pack2(plotView, true, true);
    boxResult.pack_start(panedResult, Gtk::PACK_EXPAND_WIDGET, 0);
}

void MainWindow::createTags()
{
    queryTags = txtQuery.get_buffer()->get_tag_table();
    tagKeyword = Gtk::TextTag::create("keyword");
    tagKeyword->property_weight() = 700;
    queryTags->add(tagKeyword);
    tagString = Gtk::TextTag::create("string");
    tagString->property_foreground() = "blue";
    queryTags->add(tagString);
    tagFunction = Gtk::TextTag::create("function");
    tagFunction->property_style() = Pango::STYLE_ITALIC;
    queryTags->add(tagFunction);
    tagSpecIdent = Gtk::TextTag::create("specident");
    tagSpecIdent->property_foreground() = "dark red";
    queryTags->add(tagSpecIdent);

    tagErrorLine = Gtk::TextTag::create("errorline");
    tagErrorLine->property_paragraph_background() = "#ffd8d8";
    txtModel.get_buffer()->get_tag_table()->add(tagErrorLine);

    resultTags = txtResult.get_buffer()->get_tag_table();
    tagMonospace = Gtk::TextTag::create("monospace");
    tagMonospace->property_family() = "monospace";
    tagMonospace->property_foreground() = "red";
    resultTags->add(tagMonospace);
}

namespace {

// The README installed with this executable (or the build tree's), as a file URI.
std::string documentationUri()
{
    const std::string readme = data_paths_for(executable_path()).readme;
    try {
        return Glib::filename_to_uri(readme).raw();
    } catch (const Glib::Error&) {
        // Not an absolute path: the executable's own path could not be told.
        return "file://" + readme;
    }
}

}  // namespace

void MainWindow::setUpAboutDialog()
{
    aboutDialog.set_transient_for(*this);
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

void MainWindow::showMessage(const Glib::ustring& primary)
{
    Gtk::MessageDialog dialog(*this, primary, false, Gtk::MESSAGE_INFO, Gtk::BUTTONS_OK, false);
    dialog.run();
}

void MainWindow::showMessage(const Glib::ustring& primary, const std::string& secondary)
{
    Gtk::MessageDialog dialog(*this, primary, false, Gtk::MESSAGE_INFO, Gtk::BUTTONS_OK, false);
    dialog.set_secondary_text(displayText(secondary), false);
    dialog.run();
}

std::string MainWindow::getFileSelection(const std::string& fileName, const std::string& title, bool save)
{
    Gtk::FileChooserDialog dialog(*this, title, save ? Gtk::FILE_CHOOSER_ACTION_SAVE : Gtk::FILE_CHOOSER_ACTION_OPEN);
    if (save && !fileName.empty() && !Glib::file_test(fileName, Glib::FILE_TEST_EXISTS)) {
        // The toolkit selects only files that exist; a new name goes into the name
        // entry, where a full path is accepted as it is.
        dialog.set_current_name(fileName);
    } else if (!fileName.empty()) {
        dialog.set_filename(fileName);
    } else {
        // Without a name the toolkit would start in its recent-files list, where a typed
        // name cannot be saved; start in the working directory, against which the
        // query's model names are resolved as well.
        dialog.set_current_folder(Glib::get_current_dir());
    }
    dialog.add_button(Gtk::Stock::CANCEL, Gtk::RESPONSE_CANCEL);
    dialog.add_button(save ? Gtk::Stock::SAVE : Gtk::Stock::OPEN, Gtk::RESPONSE_OK);
    if (dialog.run() != Gtk::RESPONSE_OK) {
        return std::string();
    }
    return dialog.get_filename();
}

bool MainWindow::saveToFile(const std::string& text, const std::string& path)
{
    if (path.empty()) {
        return false;
    }
    const std::string target = saveTarget(path);
    std::string temporary = Glib::path_get_dirname(target) + "/.chainwell-save-XXXXXX";
    int fd = ::mkstemp(&temporary[0]);
    if (fd < 0) {
        return false;
    }
    bool ok = ::fchmod(fd, replacementMode(target)) == 0 && writeAll(fd, text) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
    }
    return ok;
}

bool MainWindow::readFromFile(std::string& text, const std::string& path)
{
    struct stat info;
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        text += line;
        text += '\n';
    }
    return true;
}

void MainWindow::onBtnOpenModelClicked()
{
    const std::string name = getFileSelection("", "Open Model...", false);
    if (name.empty()) {
        return;
    }
    openModel(name);
}

bool MainWindow::loadFile(const std::string& path, Gtk::TextView& view, EditHistory& history)
{
    std::string text;
    if (!readFromFile(text, path)) {
        showMessage("Error opening file.", path);
        return false;
    }
    view.get_buffer()->set_text(displayText(text));
    history.clear();
    return true;
}

bool MainWindow::openModel(const std::string& name)
{
    if (!loadFile(name, txtModel, *modelHistory)) {
        return false;
    }
    modelFileName = name;
    modelSaved = true;
    modelDirty = false;
    updateTitle();
    return true;
}

bool MainWindow::openQuery(const std::string& name)
{
    if (!loadFile(name, txtQuery, *queryHistory)) {
        return false;
    }
    queryFileName = name;
    queryDirty = false;
    updateTitle();
    return true;
}

void MainWindow::openFiles(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) {
        const bool query = path.size() >= 5 && path.compare(path.size() - 5, 5, ".ecta") == 0;
        if (query ? openQuery(path) : openModel(path)) {
            notebook.set_current_page(query ? 1 : 0);
        }
    }
}

void MainWindow::updateTitle()
{
    // The file of the page in front, else the other one; "Chainwell" alone with none.
    const bool modelInFront = notebook.get_current_page() <= 0;
    const std::string& first = modelInFront ? modelFileName : queryFileName;
    const std::string& second = modelInFront ? queryFileName : modelFileName;
    const std::string& shown = first.empty() ? second : first;
    if (shown.empty()) {
        set_title("Chainwell");
    } else {
        set_title(displayText(Glib::path_get_basename(shown)) + " - Chainwell");
    }
}

void MainWindow::onBtnSaveModelAsClicked()
{
    const std::string name = getFileSelection(modelFileName, "Save Model As...", true);
    if (name.empty() || !confirmReplace(name)) {
        return;
    }
    if (!saveToFile(bufferText(txtModel), name)) {
        showMessage("Error saving file.", name);
        return;
    }
    modelFileName = name;
    modelSaved = true;
    modelDirty = false;
    updateTitle();
}

void MainWindow::onTxtModelChanged()
{
    modelSaved = false;
    modelDirty = true;
    Glib::RefPtr<Gtk::TextBuffer> buffer = txtModel.get_buffer();
    buffer->remove_tag(tagErrorLine, buffer->begin(), buffer->end());
}

void MainWindow::onBtnSolveModelClicked()
{
    if (solveJob) {
        return;  // one solve at a time; the button is insensitive meanwhile
    }
    lblStatus.set_text("");
    if (!modelSaved) {
        if (modelFileName.empty() || !chkAutosave.get_active()) {
            showMessage("Model not saved.", "Model must be saved before solving.");
            return;
        }
        // A failed autosave stops here: solving would silently use the stale file.
        if (!saveToFile(bufferText(txtModel), modelFileName)) {
            showMessage("Error saving file.", modelFileName);
            return;
        }
    }
    g_errorStorage.clear();
    lblStatus.set_text("Solving model...");
    btnSolveModel.set_sensitive(false);
    btnCancelSolve.set_sensitive(true);
    solveJob.reset(new SolveJob);
    SolveJob* job = solveJob.get();
    const std::string path = modelFileName;
    job->worker = std::thread([this, job, path] {
        chainwell::SolveRequest request;
        request.cancel = &job->cancel;
        request.progress = [this, job](const ProgressEvent& event) {
            job->report(event);
            solveDispatcher.emit();
        };
        job->outcome = chainwell::solveModel(path, request);
        job->done = true;
        solveDispatcher.emit();
    });
}

void MainWindow::onSolveDispatch()
{
    SolveJob* job = solveJob.get();
    if (!job) {
        return;  // a late report of work already finished
    }
    if (job->done) {
        job->worker.join();
        std::unique_ptr<SolveJob> finished = std::move(solveJob);
        btnSolveModel.set_sensitive(true);
        btnCancelSolve.set_sensitive(false);
        showSolveOutcome(finished->outcome);
        return;
    }
    ProgressEvent event;
    if (!job->takeProgress(event)) {
        return;
    }
    if (!job->cancel) {
        lblStatus.set_text(solveStatusText(event));
    }
}

void MainWindow::showSolveOutcome(const chainwell::SolveOutcome& outcome)
{
    showSyntaxErrors(outcome.figures.syntaxErrors, outcome.warnings);
    if (outcome.cancelled()) {
        lblStatus.set_text("Solve cancelled.");
        return;
    }
    if (!outcome.ok()) {
        showMessage("Error solving model.", outcome.errorText);
        lblStatus.set_text("Error solving model, see 'err' file for details.");
        return;
    }
    lblStatus.set_text("Model solved in " +
                       StringUtils::intToStr(static_cast<int>(outcome.finished - outcome.started)) + " s.");
}

void MainWindow::onBtnCancelSolveClicked()
{
    if (solveJob) {
        solveJob->cancel = true;
        btnCancelSolve.set_sensitive(false);
        lblStatus.set_text("Solving model... cancelling");
    }
}

void MainWindow::showSyntaxErrors(const std::vector<SyntaxErrorAt>& errors,
                                  const std::vector<GroupingWarning>& warnings)
{
    errorStore->clear();
    for (const SyntaxErrorAt& error : errors) {
        Gtk::TreeModel::Row row = *errorStore->append();
        row[errorColumns.line] = error.row;
        row[errorColumns.column] = error.col;
        row[errorColumns.message] =
            std::string(syntax_message(error.code)) + " (" + syntax_message_english(error.code) + ")";
        row[errorColumns.warning] = false;
    }
    for (const GroupingWarning& warning : warnings) {
        Gtk::TreeModel::Row row = *errorStore->append();
        row[errorColumns.line] = warning.row;
        row[errorColumns.column] = warning.col;
        row[errorColumns.message] = "Warning: " + warning.message();
        row[errorColumns.warning] = true;
    }
    if (errors.empty() && warnings.empty()) {
        swErrors.hide();
    } else {
        swErrors.show();
    }
}

void MainWindow::onErrorRowActivated(const Gtk::TreeModel::Path& path, Gtk::TreeViewColumn*)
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
    notebook.set_current_page(0);
    txtModel.grab_focus();
    txtModel.scroll_to(buffer->get_insert());
}

void MainWindow::onBtnOpenQueryClicked()
{
    const std::string name = getFileSelection("", "Open Query...", false);
    if (name.empty()) {
        return;
    }
    openQuery(name);
}

void MainWindow::onBtnSaveQueryAsClicked()
{
    const std::string name = getFileSelection(queryFileName, "Save Query As...", true);
    if (name.empty() || !confirmReplace(name)) {
        return;
    }
    if (!saveToFile(bufferText(txtQuery), name)) {
        showMessage("Error opening file.", name);
        return;
    }
    queryFileName = name;
    queryDirty = false;
    updateTitle();
}

void MainWindow::onBtnQueryClicked()
{
    if (queryJob) {
        return;
    }
    std::string text;
    try {
        text = bufferText(txtQuery);
    } catch (const std::exception& e) {
        showMessage("Error running query...", typeName(typeid(e)) + ":\n  " + e.what());
        return;
    }
    btnQuery.set_sensitive(false);
    btnCancelQuery.set_sensitive(true);
    queryJob.reset(new QueryJob);
    QueryJob* job = queryJob.get();
    job->worker = std::thread([this, job, text] {
        chainwell::QueryRequest request;
        request.cancel = &job->cancel;
        job->outcome = chainwell::runQuery(text, request);
        job->done = true;
        queryDispatcher.emit();
    });
}

void MainWindow::onQueryDispatch()
{
    if (!queryJob || !queryJob->done) {
        return;
    }
    queryJob->worker.join();
    std::unique_ptr<QueryJob> finished = std::move(queryJob);
    btnQuery.set_sensitive(true);
    btnCancelQuery.set_sensitive(false);
    if (finished->cancel || finished->outcome.cancelled) {
        return;  // cancelled: the previous result, page and export stay
    }
    showQueryOutcome(finished->outcome);
}

void MainWindow::showQueryOutcome(chainwell::QueryOutcome& outcome)
{
    // The window changes only after the whole run succeeded, so a failed run leaves the
    // previous result, page and export intact.
    try {
        if (!outcome.ok) {
            showMessage("Error running query...", outcome.failure());
            selectQueryError(outcome.errorText);
            return;
        }
        const Glib::ustring table = displayText(formatQueryResult(outcome.columns, outcome.rows.get()));
        Glib::RefPtr<Gtk::TextBuffer> buffer = txtResult.get_buffer();
        buffer->set_text(table);
        buffer->remove_all_tags(buffer->begin(), buffer->end());
        buffer->apply_tag(tagMonospace, buffer->begin(), buffer->end());
        notebook.set_current_page(2);
        resultRows = std::move(outcome.rows);
        resultColumns = std::move(outcome.columns);
        plotView.setTable(resultColumns, chainwell::plotRowsFromResult(resultRows.get()));
    } catch (const std::exception& e) {
        showMessage("Error running query...", typeName(typeid(e)) + ":\n  " + e.what());
    }
}

void MainWindow::selectQueryError(const std::string& errorText)
{
    // A token described in the text carries its position: ", pos N" (a byte offset).
    const size_t at = errorText.rfind(", pos ");
    if (at == std::string::npos) {
        return;
    }
    const long position = std::strtol(errorText.c_str() + at + 6, nullptr, 10);
    const std::string text = bufferText(txtQuery);
    if (position < 0 || static_cast<size_t>(position) >= text.size()) {
        return;
    }
    // The token that starts there, as the tokenizer sees it; else the one character.
    long last = position;
    LexicalAnalyzer lexer(text);
    while (std::unique_ptr<Token> token{lexer.getToken()}) {
        if (token->getFirst() == position) {
            last = token->getLast();
            break;
        }
        if (token->getFirst() > position) {
            break;
        }
    }
    auto toChar = [&text](long byte) {
        return static_cast<int>(g_utf8_pointer_to_offset(text.data(), text.data() + byte));
    };
    Glib::RefPtr<Gtk::TextBuffer> buffer = txtQuery.get_buffer();
    buffer->select_range(buffer->get_iter_at_offset(toChar(position)), buffer->get_iter_at_offset(toChar(last + 1)));
    notebook.set_current_page(1);
    txtQuery.grab_focus();
    txtQuery.scroll_to(buffer->get_insert());
}

void MainWindow::onBtnCancelQueryClicked()
{
    if (queryJob) {
        queryJob->cancel = true;
        btnCancelQuery.set_sensitive(false);
    }
}

void MainWindow::stopBackgroundWork()
{
    if (solveJob) {
        solveJob->cancel = true;
        solveJob->worker.join();
        solveJob.reset();
    }
    if (queryJob) {
        queryJob->cancel = true;
        queryJob->worker.join();
        queryJob.reset();
    }
    if (experimentDialog) {
        experimentDialog->stopSweep();
        experimentDialog->hide();
    }
}

std::string MainWindow::formatQueryResult(const std::vector<std::string>& columns, const ResultRows* rows) const
{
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

void MainWindow::exportResult(const std::string& title, bool asCsv)
{
    if (!resultRows) {
        showMessage("Nothing to save.");
        return;
    }
    // The chooser proposes the model's name with the export's own extension.
    const std::string proposed =
        modelFileName.empty() ? std::string() : path_stem(modelFileName) + (asCsv ? ".csv" : ".dat");
    exportText(title, proposed,
               asCsv ? formatQueryResultAsCVS(resultColumns, resultRows.get())
                     : formatQueryResultAsGnuPlot(resultColumns, resultRows.get()));
}

void MainWindow::exportText(const std::string& title, const std::string& proposed, const std::string& content)
{
    const std::string name = getFileSelection(proposed, title, true);
    if (name.empty()) {
        return;
    }
    // An export must never replace the model source.
    if (sameExistingFile(name, modelFileName)) {
        showMessage("Error saving file.", name + "\nThis is the model file; choose another name for the export.");
        return;
    }
    if (!confirmReplace(name)) {
        return;
    }
    if (!saveToFile(content, name)) {
        showMessage("Error saving file.", name);
    }
}

void MainWindow::onBtnExportResultClicked()
{
    exportResult("Export result as CSV...", true);
}

void MainWindow::onBtnExportResultGnuPlotClicked()
{
    exportResult("Export result for GNU Plot...", false);
}

void MainWindow::onBtnShowPlotToggled()
{
    if (!btnShowPlot.get_active()) {
        plotView.hide();
        return;
    }
    // The plot takes half of the page when it first shows.
    if (!panedResult.property_position_set())
        panedResult.set_position(panedResult.get_allocation().get_width() / 2);
    plotView.show();
}

void MainWindow::onTxtQueryChanged()
{
    queryDirty = true;
    Glib::RefPtr<Gtk::TextBuffer> buffer = txtQuery.get_buffer();
    buffer->remove_all_tags(buffer->begin(), buffer->end());
    const std::string text = bufferText(txtQuery);

    // The tokenizer counts bytes, the buffer characters: charOffset[b] is the character
    // that byte b belongs to, charOffset[size] the number of characters.
    std::vector<int> charOffset(text.size() + 1);
    int characters = 0;
    for (size_t b = 0; b < text.size(); ++b) {
        const bool continuation = (static_cast<unsigned char>(text[b]) & 0xC0) == 0x80;
        charOffset[b] = continuation && characters > 0 ? characters - 1 : characters++;
    }
    charOffset[text.size()] = characters;
    auto toChar = [&](int byte) {
        if (byte < 0) {
            return 0;
        }
        return charOffset[std::min(static_cast<size_t>(byte), text.size())];
    };

    LexicalAnalyzer lexer(text);
    while (true) {
        std::unique_ptr<Token> token(lexer.getToken());
        if (!token) {
            break;
        }
        Glib::RefPtr<Gtk::TextTag> tag;
        switch (token->getType()) {
        case TT_KEYWORD:
        case TT_AND:
        case TT_OR:
        case TT_NOT:
            tag = tagKeyword;
            break;
        case TT_UNARY_FUNCTION:
        case TT_BINARY_FUNCTION:
            tag = tagFunction;
            break;
        case TT_STRING:
            tag = tagString;
            break;
        case TT_IDENTIFIER: {
            const std::string value = token->getValue();
            if (value == "p" || value == "val" || value == "dual" || value == "pi" || value == "e") {
                tag = tagSpecIdent;
            }
            break;
        }
        default:
            break;
        }
        if (tag) {
            buffer->apply_tag(tag, buffer->get_iter_at_offset(toChar(token->getFirst())),
                              buffer->get_iter_at_offset(toChar(token->getLast() + 1)));
        }
    }
}

void MainWindow::onBtnTestClicked()
{
    std::ostringstream report;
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
    scroll.show_all();
    dialog.run();
}

void MainWindow::onBtnModelExampleClicked()
{
    // One step for undo.
    txtModel.get_buffer()->begin_user_action();
    txtModel.get_buffer()->set_text(kModelExample);
    txtModel.get_buffer()->end_user_action();
}

void MainWindow::onBtnQueryExampleClicked()
{
    txtQuery.get_buffer()->begin_user_action();
    txtQuery.get_buffer()->set_text(kQueryExample);
    txtQuery.get_buffer()->end_user_action();
}

void MainWindow::onMnuQuitClicked()
{
    if (!confirmDiscard()) {
        return;
    }
    stopBackgroundWork();
    hide();
}

bool MainWindow::on_delete_event(GdkEventAny* event)
{
    if (!confirmDiscard()) {
        return true;  // the window stays
    }
    stopBackgroundWork();
    return Gtk::Window::on_delete_event(event);
}

bool MainWindow::saveModel()
{
    if (modelFileName.empty()) {
        onBtnSaveModelAsClicked();
        return !modelDirty;
    }
    if (!saveToFile(bufferText(txtModel), modelFileName)) {
        showMessage("Error saving file.", modelFileName);
        return false;
    }
    modelSaved = true;
    modelDirty = false;
    return true;
}

bool MainWindow::saveQuery()
{
    if (queryFileName.empty()) {
        onBtnSaveQueryAsClicked();
        return !queryDirty;
    }
    if (!saveToFile(bufferText(txtQuery), queryFileName)) {
        showMessage("Error opening file.", queryFileName);
        return false;
    }
    queryDirty = false;
    return true;
}

bool MainWindow::confirmDiscard()
{
    if (!modelDirty && !queryDirty) {
        return true;
    }
    Gtk::MessageDialog dialog(*this, "Save changes before quitting?", false, Gtk::MESSAGE_QUESTION, Gtk::BUTTONS_NONE,
                              false);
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
    return (!modelDirty || saveModel()) && (!queryDirty || saveQuery());
}

bool MainWindow::confirmReplace(const std::string& path)
{
    if (!Glib::file_test(path, Glib::FILE_TEST_EXISTS)) {
        return true;
    }
    Gtk::MessageDialog dialog(*this, "Replace the existing file?", false, Gtk::MESSAGE_QUESTION, Gtk::BUTTONS_NONE,
                              false);
    dialog.set_secondary_text(displayText(path), false);
    dialog.add_button(Gtk::Stock::CANCEL, Gtk::RESPONSE_CANCEL);
    dialog.add_button("_Replace", Gtk::RESPONSE_OK);
    dialog.set_default_response(Gtk::RESPONSE_OK);
    const int response = dialog.run();
    dialog.hide();
    return response == Gtk::RESPONSE_OK;
}

bool MainWindow::on_key_press_event(GdkEventKey* event)
{
    const guint modifiers = event->state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK);
    const guint key = gdk_keyval_to_lower(event->keyval);
    const int page = notebook.get_current_page();
    EditHistory* history = page == 0 ? modelHistory.get() : page == 1 ? queryHistory.get() : nullptr;
    if (modifiers == 0 && event->keyval == GDK_F5) {
        onBtnSolveModelClicked();
        return true;
    }
    if (modifiers == GDK_CONTROL_MASK && (event->keyval == GDK_Return || event->keyval == GDK_KP_Enter)) {
        onBtnQueryClicked();
        return true;
    }
    if (modifiers == GDK_CONTROL_MASK && key == GDK_s && page <= 1) {
        page == 0 ? saveModel() : saveQuery();
        return true;
    }
    if (modifiers == GDK_CONTROL_MASK && key == GDK_o && page <= 1) {
        page == 0 ? onBtnOpenModelClicked() : onBtnOpenQueryClicked();
        return true;
    }
    if (history && modifiers == GDK_CONTROL_MASK && key == GDK_z) {
        history->undo();
        return true;
    }
    if (history && modifiers == (GDK_CONTROL_MASK | GDK_SHIFT_MASK) && key == GDK_z) {
        history->redo();
        return true;
    }
    return Gtk::Window::on_key_press_event(event);
}

void MainWindow::onMnuExperimentClicked()
{
    if (experimentDialog && experimentDialog->busy()) {
        experimentDialog->present();
        return;
    }
    // The sweep reads the model file, as a solve does.
    if (modelFileName.empty() || !modelSaved) {
        showMessage("Model not saved.", "Model must be saved before an experiment.");
        return;
    }
    if (!experimentDialog) {
        experimentDialog.reset(
            new ExperimentDialog(*this, [this](const std::string& title, const std::string& proposed,
                                               const std::string& content) { exportText(title, proposed, content); }));
    }
    if (experimentDialog->setExperiment(modelFileName, bufferText(txtQuery))) {
        experimentDialog->present();
    }
}

void MainWindow::onMnuAboutClicked()
{
    aboutDialog.show();
    aboutDialog.present();
}
