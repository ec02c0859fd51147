// The desktop application's entry point: fixes the locale, starts the toolkit, opens the
// files named on the command line, runs the main window until it is hidden (Quit, Ctrl+Q
// or closing it) and reports "Done.".
#include <clocale>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <gtkmm.h>

#include "MainWindow.h"
#include "platform/LargeAllocations.h"

#if defined(__SANITIZE_ADDRESS__)
// Leak-checker suppressions for sanitizer builds: the font and toolkit libraries keep
// caches for the life of the process and never free them.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\nleak:libgtk-x11\nleak:libgdk-x11\nleak:libpango\n"
           "leak:libglib\nleak:libgobject\nleak:libcairo\n";
}
#endif

int main(int argc, char* argv[])
{
    // Every number read or written uses a decimal point, whatever the user's locale.
    std::setlocale(LC_ALL, "POSIX");
    map_large_allocations();
    gtk_disable_setlocale();
    auto kit = std::make_unique<Gtk::Main>(argc, argv);
    auto window = std::make_unique<MainWindow>();
    // The toolkit has taken its own options out of argv; the rest are files to open.
    window->openFiles(std::vector<std::string>(argv + 1, argv + argc));
    Gtk::Main::run(*window);
    std::cout << "Done." << std::endl;
    window.reset();
    kit.reset();
    return 0;
}
