// Ctrl-C in chainwell-cli: the first one asks the work under way to stop, through the
// flag handed to the core API as its cancel flag; a second one ends the process at once.
#pragma once

#include <atomic>

// The exit status of a command ended by Ctrl-C.
constexpr int kInterruptedStatus = 130;

// Installs the handler of SIGINT (once; not when the process was started with SIGINT
// ignored) and returns the flag that it sets.
const std::atomic<bool>* catchInterrupt();
