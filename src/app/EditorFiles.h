// The files of the editors: reading a text file into an editor line by line, and writing
// an editor's text with the platform's safe save.
#pragma once

#include <string>

#include <gtkmm.h>

class EditHistory;
class WindowDialogs;

// Appends the file's lines, each followed by "\n", to text. False when the file cannot be
// opened (or is a folder); text is then unchanged.
bool readFromFile(std::string& text, const std::string& path);

// Writes text to path without ever truncating the old file first (save_file_safely);
// false, with any existing file untouched, when any step fails.
bool saveToFile(const std::string& text, const std::string& path);

// Reads the file into the view and starts its edit history afresh; false, reported as
// "Error opening file." with the path, when it cannot be read.
bool loadIntoEditor(WindowDialogs& dialogs, const std::string& path, Gtk::TextView& view, EditHistory& history);
