/*
 * Turns the bytes the core holds into text the widgets accept, and takes a view's buffer text or
 * an entry's text back out as raw bytes.
 */
#include "DisplayText.h"

#include <algorithm>
#include <cctype>

Glib::ustring displayText(const std::string& bytes)
{
    if (g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr))
        return Glib::ustring(bytes);
    // g_utf8_make_valid returns a newly allocated string; the ustring copies it, so it is freed
    // right after.
    gchar* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
    Glib::ustring text(valid);
    g_free(valid);
    return text;
}

std::string bufferText(Gtk::TextView& view)
{
    return view.get_buffer()->get_text(true).raw();
}

std::string entryTextWithoutBlanks(const Gtk::Entry& entry)
{
    std::string text = entry.get_text().raw();
    // The lambda takes unsigned char so that bytes above 127 in multibyte UTF-8 never reach
    // isspace as negative values.
    text.erase(std::remove_if(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; }),
               text.end());
    return text;
}
