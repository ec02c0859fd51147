#include "DisplayText.h"

Glib::ustring displayText(const std::string& bytes)
{
    if (g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr))
        return Glib::ustring(bytes);
    gchar* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
    Glib::ustring text(valid);
    g_free(valid);
    return text;
}

std::string bufferText(Gtk::TextView& view)
{
    return view.get_buffer()->get_text(true).raw();
}
