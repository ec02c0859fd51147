// Work that runs on a thread of its own while the window stays alive: the worker reports
// its progress and ends with an outcome; the main loop, woken by the job's dispatcher,
// shows the latest progress and takes the outcome once the work is done. The worker never
// touches a widget: it sees only the cancel flag and the report function.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include <glibmm/dispatcher.h>

// The progress of work that reports none.
struct NoProgress { };

// One job object serves one kind of work, one run at a time. Made, started and stopped on
// the main loop; its callbacks run there too.
template <typename Outcome, typename Progress = NoProgress>
class BackgroundJob {
public:
    using Report = std::function<void(const Progress&)>;
    // Runs on the worker: does the work, stops early once `cancel` is true, and hands
    // progress to `report` as often as it likes (only the latest is shown).
    using Work = std::function<Outcome(const std::atomic<bool>& cancel, const Report& report)>;

    // `showProgress` gets the latest progress of a run not asked to cancel; `finished` gets
    // the outcome of every run that was not stopped, after running() has become false.
    BackgroundJob(std::function<void(const Progress&)> showProgress, std::function<void(Outcome&)> finished)
        : showProgress(std::move(showProgress)), finished(std::move(finished))
    {
        dispatcher.connect([this] { onDispatch(); });
    }
    explicit BackgroundJob(std::function<void(Outcome&)> finished) : BackgroundJob(nullptr, std::move(finished)) { }
    ~BackgroundJob() { stop(); }
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;

    // Whether a run has started and its outcome has not been taken yet.
    bool running() const { return worker.joinable(); }
    // Whether the run was asked to cancel (also while `finished` runs).
    bool cancelling() const { return cancel; }

    // Starts `work` on a new thread; does nothing while a run is going on.
    void start(Work work)
    {
        if (running())
            return;
        cancel = false;
        done = false;
        fresh = false;
        worker = std::thread([this, work = std::move(work)] {
            Outcome result = work(cancel, [this](const Progress& progress) {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    latest = progress;
                    fresh = true;
                }
                dispatcher.emit();
            });
            outcome = std::move(result);
            done = true;
            dispatcher.emit();
        });
    }

    // Asks the run to stop; its outcome still arrives through `finished`.
    void requestCancel()
    {
        if (running())
            cancel = true;
    }

    // Cancels the run and waits for its thread; its outcome is dropped (Quit, closing).
    void stop()
    {
        if (!running())
            return;
        cancel = true;
        worker.join();
        outcome = Outcome();
    }

private:
    void onDispatch()
    {
        if (!running())
            return;  // a late wake-up of a run already taken or stopped
        if (done) {
            worker.join();
            Outcome result = std::move(outcome);
            outcome = Outcome();
            finished(result);
            return;
        }
        Progress progress;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!fresh)
                return;
            progress = latest;
            fresh = false;
        }
        if (!cancel && showProgress)
            showProgress(progress);
    }

    std::function<void(const Progress&)> showProgress;
    std::function<void(Outcome&)> finished;
    Glib::Dispatcher dispatcher;
    std::thread worker;
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    Outcome outcome;  // written by the worker before done
    std::mutex mutex;
    Progress latest;     // guarded by mutex
    bool fresh = false;  // guarded by mutex: latest not taken yet
};
