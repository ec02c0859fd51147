// SemiStockButton: stock icon over a plain (non-mnemonic) label, packed in a vertical box
// that is the button's only child.
#include "SemiStockButton.h"

SemiStockButton::SemiStockButton(const Glib::ustring& text, const Gtk::StockID& stockId)
    : image(stockId, Gtk::ICON_SIZE_BUTTON), label(text, false), box(false, 0)
{
    box.pack_start(image, Gtk::PACK_EXPAND_WIDGET, 0);
    box.pack_start(label, Gtk::PACK_EXPAND_WIDGET, 0);
    add(box);
}
