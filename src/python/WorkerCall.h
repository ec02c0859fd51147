// One long core call made from Python: the call runs on a thread of its own while the
// calling thread waits for it without the GIL, taking the GIL back every few hundredths of
// a second to hand the call's progress reports to the Python callback and to let Python
// handle a signal. Ctrl-C (KeyboardInterrupt), or an exception raised by the callback,
// sets the call's cancel flag; the call is waited for and the exception goes on.
#pragma once

#include <pybind11/pybind11.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace chainwell::python {

class WorkerCall {
public:
    // progress: None, or called as progress(phase, fraction, message) on the calling
    // thread, fraction None when the phase cannot tell it.
    explicit WorkerCall(pybind11::object progress);

    // Queues a report; called from the call's thread.
    void report(const std::string& phase, double fraction, const std::string& message);
    // The flag to hand to the core call as its cancel flag.
    const std::atomic<bool>* cancelFlag() const { return &cancel; }
    // Whether anyone hears the reports.
    bool reporting() const { return !progress.is_none(); }

    // Runs `work` (which must not touch Python) to its end. Throws error_already_set for a
    // KeyboardInterrupt or the callback's exception, or what `work` threw.
    void run(const std::function<void()>& work);

private:
    struct Report {
        std::string phase;
        double fraction;
        std::string message;
    };
    // Hands the queued reports to the callback (GIL held).
    void relay();

    pybind11::object progress;
    std::atomic<bool> cancel{false};
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::deque<Report> reports;
};

}  // namespace chainwell::python
