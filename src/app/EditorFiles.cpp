/*
 * Reads and writes editor text files, and loads a file into a view with a fresh edit history,
 * reporting a failed read in a message box.
 */
#include "EditorFiles.h"

#include <sys/stat.h>

#include <fstream>

#include "DisplayText.h"
#include "EditHistory.h"
#include "WindowDialogs.h"
#include "platform/SafeSave.h"

bool readFromFile(std::string& text, const std::string& path)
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
    // Each line is read without its '\n' and one is appended after it, so a last line lacking a
    // newline gains one.
    while (std::getline(in, line)) {
        text += line;
        text += '\n';
    }
    return true;
}

bool saveToFile(const std::string& text, const std::string& path)
{
    return save_file_safely(path, text);
}

bool loadIntoEditor(WindowDialogs& dialogs, const std::string& path, Gtk::TextView& view, EditHistory& history)
{
    std::string text;
    if (!readFromFile(text, path)) {
        dialogs.showMessage("Error opening file.", path);
        return false;
    }
    view.get_buffer()->set_text(displayText(text));
    // Cleared after set_text so that any step recorded for the load itself is dropped.
    history.clear();
    return true;
}
