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

// The filters of the editors' kinds of file: the name the chooser lists and the extension
// it shows.
struct KindFilter {
    const char* name;
    const char* extension;
};
const KindFilter kModelFilter{"Models (*.mdl)", ".mdl"};
const KindFilter kQueryFilter{"Queries (*.ecta)", ".ecta"};

// A filter the chooser takes over: the files ending in the extension.
Gtk::FileFilter& patternFilter(const char* name, const std::string& pattern)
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
    for (const KindFilter& filter : {model ? kModelFilter : kQueryFilter, model ? kQueryFilter : kModelFilter})
        chooser.add_filter(patternFilter(filter.name, std::string("*") + filter.extension));
    chooser.add_filter(patternFilter("All files", "*"));
}

// A name saved under the filter of a kind gets the kind's extension when it has none
// ("queue" under "Models (*.mdl)" is queue.mdl), so that the same filter shows the file
// in Open. Under "All files", or with an extension of its own, the name stays as typed.
std::string withFilterExtension(const std::string& path, const Gtk::FileFilter* chosen)
{
    if (!chosen)
        return path;
    const Glib::ustring name = chosen->get_name();
    for (const KindFilter& filter : {kModelFilter, kQueryFilter}) {
        if (name != filter.name)
            continue;
        // A dot after the first character of the name (not of a folder): ".queue" is a
        // name without an extension.
        if (Glib::path_get_basename(path).find('.', 1) != std::string::npos)
            return path;
        return path + filter.extension;
    }
    return path;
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
    if (!save) {
        return dialog.get_filename();
    }
    return withFilterExtension(dialog.get_filename(), dialog.get_filter());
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
