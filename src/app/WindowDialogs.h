// WindowDialogs: the short-lived dialogs that every page of the main window shows, made
// transient for that window: the message box, the file chooser and the question before
// replacing a file. Each runs in the dialog's own loop and returns when it is answered.
#pragma once

#include <string>

#include <gtkmm.h>

// The kind of file a chooser is for: its filters ("Models (*.mdl)", "Queries (*.ecta)",
// "All files") with the kind's own first, or none at all.
enum class FileKind { Any, Model, Query };

class WindowDialogs {
public:
    explicit WindowDialogs(Gtk::Window& owner) : owner(owner) { }

    // A message box: info type, one OK button, no markup; the secondary text (bytes, shown
    // through displayText) is set only by the second form.
    void showMessage(const Glib::ustring& primary);
    void showMessage(const Glib::ustring& primary, const std::string& secondary);
    // Runs a file chooser (save or open) with fileName preselected and the filters of the
    // kind; the chosen path, or "" when the user cancelled or closed it. A name saved
    // without an extension under "Models (*.mdl)" or "Queries (*.ecta)" gets the filter's
    // (".mdl", ".ecta"): the path returned is the one to ask about and write.
    std::string getFileSelection(const std::string& fileName, const std::string& title, bool save,
                                 FileKind kind = FileKind::Any);
    // For a chosen file that exists already: asks whether to replace it.
    bool confirmReplace(const std::string& path);

private:
    Gtk::Window& owner;
};

// Makes `page` the current page of the notebook it sits in (nothing when it sits in none).
void bringToFront(Gtk::Widget& page);
