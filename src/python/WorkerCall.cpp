/*
 * Runs one core call on its own thread while the Python thread polls it. run() waits on the
 * condition variable in 30 ms slices without the GIL. Between slices it passes queued progress
 * reports to the callback and checks for signals. The worker touches only the mutex-guarded queue
 * and done flag. An interrupt, or an exception from the callback, sets the shared cancel flag.
 */
#include "python/WorkerCall.h"

#include <chrono>
#include <exception>
#include <memory>
#include <thread>

namespace py = pybind11;

namespace chainwell::python {

namespace {

// How long the calling thread waits without the GIL between two looks at signals and
// reports.
constexpr std::chrono::milliseconds kPollInterval(30);

}  // namespace

WorkerCall::WorkerCall(py::object progress) : progress(std::move(progress))
{
}

void WorkerCall::report(const std::string& phase, double fraction, const std::string& message)
{
    const std::lock_guard<std::mutex> lock(mutex);
    reports.push_back(Report{phase, fraction, message});
}

void WorkerCall::relay()
{
    std::deque<Report> taken;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        // Swapping the queue out under the lock lets the callback run unlocked, so the worker's
        // report() never waits on Python code.
        taken.swap(reports);
    }
    if (progress.is_none())
        return;
    for (const Report& r : taken)
        progress(r.phase, r.fraction < 0 ? py::object(py::none()) : py::object(py::float_(r.fraction)), r.message);
}

void WorkerCall::run(const std::function<void()>& work)
{
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        const std::lock_guard<std::mutex> lock(mutex);
        done = true;
        finished.notify_all();
    });
    std::unique_ptr<py::error_already_set> interrupted;
    for (bool over = false; !over;) {
        {
            py::gil_scoped_release release;
            std::unique_lock<std::mutex> lock(mutex);
            finished.wait_for(lock, kPollInterval, [this] { return done; });
            over = done;
        }
        // Once interrupted, the loop stops relaying and checking signals and only waits for the
        // worker to react to the cancel flag.
        if (interrupted)
            continue;
        try {
            relay();
            if (PyErr_CheckSignals() != 0)
                throw py::error_already_set();
        } catch (py::error_already_set& e) {
            interrupted = std::make_unique<py::error_already_set>(std::move(e));
            cancel = true;
        }
    }
    {
        py::gil_scoped_release release;
        worker.join();
    }
    // An interrupt outranks an exception thrown by `work`. The final relay delivers the reports
    // queued after the last poll.
    if (interrupted)
        throw *interrupted;
    if (failure)
        std::rethrow_exception(failure);
    relay();
}

}  // namespace chainwell::python
