// EditorFile: the file behind an editor of the window (the model's, the query's). Its
// name, whether the text has edits not saved yet, the edit history, and the actions on
// it: Open, Save As and Save, with the texts of the editor's own page. Also the two file
// operations of the editors: reading a text file line by line, and writing a text with
// the platform's safe save.
#pragma once

#include <string>

#include <gtkmm.h>

#include "EditHistory.h"
#include "WindowDialogs.h"

// Appends the file's lines, each followed by "\n", to text. False when the file cannot be
// opened (or is a folder); text is then unchanged.
bool readFromFile(std::string& text, const std::string& path);

// Writes text to path without ever truncating the old file first (save_file_safely);
// false, with any existing file untouched, when any step fails.
bool saveToFile(const std::string& text, const std::string& path);

class EditorFile {
public:
    // The titles of the file choosers, the message box's text when a write fails, and the
    // kind of file (the chooser's filter shown first).
    struct Texts {
        const char* openTitle;
        const char* saveAsTitle;
        const char* saveFailed;
        FileKind kind;
    };

    EditorFile(WindowDialogs& dialogs, Gtk::TextView& view, const Texts& texts);
    EditorFile(const EditorFile&) = delete;
    EditorFile& operator=(const EditorFile&) = delete;

    // "Open": the chooser, then open().
    void chooseAndOpen();
    // Reads the file into the editor and starts its history afresh; false, reported as
    // "Error opening file." with the path, when it cannot be read.
    bool open(const std::string& path);
    // "Save As": the chooser (proposing the current name), the question before replacing
    // a file, the write; a failed write is reported and changes nothing.
    void saveAs();
    // Saves under the current name, or asks for one (Save As) when there is none; false
    // when nothing was saved.
    bool save();
    // "New": an empty text with no file and a fresh history.
    void clear();
    // Replaces the whole text, as one step for undo.
    void replaceText(const char* text);

    // Whether the text is the one last opened from or saved to `name` (false while there
    // is no file).
    bool matchesFile() const { return !name.empty() && !differsFromStored(); }

    // The file last opened or saved; "" until there is one.
    std::string name;
    // The text differs from the one last opened or saved ("" for a new text): typing a
    // character and deleting it again leaves it as it was.
    bool dirty = false;
    EditHistory history;
    // Emitted after the text has been opened from or saved to `name`, or cleared by New.
    sigc::signal<void> signalStored;
    // Emitted after another text took the editor's place: a file opened, or New.
    sigc::signal<void> signalReplaced;

private:
    void stored(const std::string& path);
    bool differsFromStored() const;

    WindowDialogs& dialogs;
    Gtk::TextView& view;
    Texts texts;
    // The buffer's text when it was last opened, saved or cleared, and its length in
    // characters (compared first, so that most edits need no comparison of the texts).
    Glib::ustring storedText;
    int storedChars = 0;
};
