#include "WindowDialogs.h"

#include "DisplayText.h"

void WindowDialogs::showMessage(const Glib::ustring& primary)
{
    Gtk::MessageDialog dialog(owner, primary, false, Gtk::MESSAGE_INFO, Gtk::BUTTONS_OK, false);
    dialog.run();
}

void WindowDialogs::showMessage(const Glib::ustring& primary, const std::string& secondary)
{
    Gtk::MessageDialog dialog(owner, primary, false, Gtk::MESSAGE_INFO, Gtk::BUTTONS_OK, false);
    dialog.set_secondary_text(displayText(secondary), false);
    dialog.run();
}

namespace {

// A filter the chooser takes over.
Gtk::FileFilter& patternFilter(const char* name, const char* pattern)
{
    Gtk::FileFilter* filter = Gtk::manage(new Gtk::FileFilter);
    filter->set_name(name);
    filter->add_pattern(pattern);
    return *filter;
}

// The filters of a kind of file, its own first (the one the chooser shows first).
void addFilters(Gtk::FileChooser& chooser, FileKind kind)
{
    if (kind == FileKind::Any)
        return;
    const bool model = kind == FileKind::Model;
    chooser.add_filter(patternFilter(model ? "Models (*.mdl)" : "Queries (*.ecta)", model ? "*.mdl" : "*.ecta"));
    chooser.add_filter(patternFilter(model ? "Queries (*.ecta)" : "Models (*.mdl)", model ? "*.ecta" : "*.mdl"));
    chooser.add_filter(patternFilter("All files", "*"));
}

}  // namespace

std::string WindowDialogs::getFileSelection(const std::string& fileName, const std::string& title, bool save,
                                            FileKind kind)
{
    Gtk::FileChooserDialog dialog(owner, title, save ? Gtk::FILE_CHOOSER_ACTION_SAVE : Gtk::FILE_CHOOSER_ACTION_OPEN);
    addFilters(dialog, kind);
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

bool WindowDialogs::confirmReplace(const std::string& path)
{
    if (!Glib::file_test(path, Glib::FILE_TEST_EXISTS)) {
        return true;
    }
    Gtk::MessageDialog dialog(owner, "Replace the existing file?", false, Gtk::MESSAGE_QUESTION, Gtk::BUTTONS_NONE,
                              false);
    dialog.set_secondary_text(displayText(path), false);
    dialog.add_button(Gtk::Stock::CANCEL, Gtk::RESPONSE_CANCEL);
    dialog.add_button("_Replace", Gtk::RESPONSE_OK);
    dialog.set_default_response(Gtk::RESPONSE_OK);
    const int response = dialog.run();
    dialog.hide();
    return response == Gtk::RESPONSE_OK;
}

void bringToFront(Gtk::Widget& page)
{
    if (auto* notebook = dynamic_cast<Gtk::Notebook*>(page.get_parent()))
        notebook->set_current_page(notebook->page_num(page));
}
