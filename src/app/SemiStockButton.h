// SemiStockButton: a push button that shows a stock icon above a label of the window's
// own choice (the stock item's label is not used).
#pragma once

#include <gtkmm.h>

class SemiStockButton : public Gtk::Button {
public:
    SemiStockButton(const Glib::ustring& text, const Gtk::StockID& stockId);

    // Read access for the window tests.
    const Gtk::Image& getImage() const { return image; }
    const Gtk::Label& getLabel() const { return label; }

private:
    Gtk::Image image;
    Gtk::Label label;
    Gtk::VBox box;
};
