/*
 * Ties an editor's buffer to its file. open() and clear() replace the text and reset the history.
 * save() and saveAs() write the buffer through the safe save. stored() snapshots the buffer's text
 * and character count, and the buffer's changed handler compares against that snapshot to set
 * dirty.
 */
#include "EditorFile.h"

#include <sys/stat.h>

#include <fstream>

#include "DisplayText.h"
#include "platform/SafeSave.h"

bool readFromFile(std::string& text, const std::string& path)
{
    struct stat info;
    // A folder is refused before opening so that it is never read as an empty file.
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::string line;
    // getline drops each '\n' and the loop appends one after every line, so "a\nb" becomes
    // "a\nb\n".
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

EditorFile::EditorFile(WindowDialogs& dialogs, Gtk::TextView& view, const Texts& texts)
    : history(view.get_buffer()), dialogs(dialogs), view(view), texts(texts)
{
    // Recomputed on every change, so undoing back to the stored text clears dirty again.
    view.get_buffer()->signal_changed().connect([this] { dirty = differsFromStored(); });
}

void EditorFile::chooseAndOpen()
{
    const std::string path = dialogs.getFileSelection("", texts.openTitle, false, texts.kind);
    if (path.empty()) {
        return;
    }
    open(path);
}

bool EditorFile::open(const std::string& path)
{
    std::string text;
    if (!readFromFile(text, path)) {
        dialogs.showMessage("Error opening file.", path);
        return false;
    }
    view.get_buffer()->set_text(displayText(text));
    // Cleared after set_text so that any step recorded for the load is dropped; stored() then
    // takes the loaded text as clean.
    history.clear();
    stored(path);
    signalReplaced.emit();
    return true;
}

void EditorFile::clear()
{
    view.get_buffer()->set_text("");
    history.clear();
    stored("");
    signalReplaced.emit();
}

void EditorFile::saveAs()
{
    const std::string path = dialogs.getFileSelection(name, texts.saveAsTitle, true, texts.kind);
    if (path.empty() || !dialogs.confirmReplace(path)) {
        return;
    }
    if (!saveToFile(bufferText(view), path)) {
        dialogs.showMessage(texts.saveFailed, path);
        return;
    }
    stored(path);
}

bool EditorFile::save()
{
    if (name.empty()) {
        saveAs();
        // saveAs returns nothing, so success is read from dirty, which stored() clears.
        return !dirty;
    }
    if (!saveToFile(bufferText(view), name)) {
        dialogs.showMessage(texts.saveFailed, name);
        return false;
    }
    stored(name);
    return true;
}

void EditorFile::replaceText(const char* text)
{
    // The begin and end mark the erase and insert done by set_text as one user action, so
    // EditHistory keeps them as one step.
    view.get_buffer()->begin_user_action();
    view.get_buffer()->set_text(text);
    view.get_buffer()->end_user_action();
}

void EditorFile::stored(const std::string& path)
{
    Glib::RefPtr<Gtk::TextBuffer> buffer = view.get_buffer();
    storedText = buffer->get_text(true);
    storedChars = buffer->get_char_count();
    name = path;
    dirty = false;
    signalStored.emit();
}

bool EditorFile::differsFromStored() const
{
    Glib::RefPtr<Gtk::TextBuffer> buffer = view.get_buffer();
    return buffer->get_char_count() != storedChars || buffer->get_text(true) != storedText;
}
