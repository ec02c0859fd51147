// Whether the window tests have a display. Xlib is asked directly, so that the answer
// needs no toolkit; it is included last and in a file of its own, as its macros (None,
// Status, True...) would clash with names in the toolkit's headers.
#include "WindowTestSupport.h"

#include <cstdlib>

#include <X11/Xlib.h>

const char* const kNoDisplay = "no X display (DISPLAY unset or its server unreachable)";

bool displayAvailable()
{
    // The connection stays open until the process ends: an X server without -noreset
    // (Xvfb as xvfb-run starts it) resets when its last client leaves, and a connection
    // that arrives during the reset, the toolkit's, is refused.
    static Display* const display = [] {
        const char* name = std::getenv("DISPLAY");
        return name && *name ? XOpenDisplay(name) : nullptr;
    }();
    return display != nullptr;
}
