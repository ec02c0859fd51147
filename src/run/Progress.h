// How a long call tells its caller how far it got: one report per phase and fraction.
#pragma once

#include <functional>
#include <string>

// One progress report: the phase ("translating", "writing", "building", "solving"), the
// fraction of the phase done (from 0 to 1, or negative when it cannot be told) and a
// short message.
struct ProgressEvent {
    std::string phase;
    double fraction = -1;
    std::string message;
};
using ProgressCallback = std::function<void(const ProgressEvent&)>;
// A callback that hears the messages alone.
using ProgressReporter = std::function<void(const std::string&)>;
ProgressCallback messagesOnly(ProgressReporter reporter);
