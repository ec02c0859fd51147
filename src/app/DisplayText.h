// Between the bytes the core deals in and the texts the widgets hold.
#pragma once

#include <string>

#include <gtkmm.h>

// Bytes as a text the toolkit accepts: valid UTF-8 unchanged, and every invalid sequence
// replaced by U+FFFD, so that a path or a message in another encoding is still shown (and
// never trips the toolkit's checks). For showing only: the result is not the bytes.
Glib::ustring displayText(const std::string& bytes);

// The whole text of a view's buffer, hidden characters included, as bytes.
std::string bufferText(Gtk::TextView& view);

// The text of an entry without its blanks, as bytes: "0, 3" is "0,3".
std::string entryTextWithoutBlanks(const Gtk::Entry& entry);
