// Work that runs on a thread of its own while the window stays alive: the worker reports
// its progress and ends with an outcome; the main loop, woken by a dispatcher, shows the
// latest progress and takes the outcome once the work is done.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

template <typename Outcome, typename Progress>
class BackgroundJob {
public:
    std::thread worker;
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    Outcome outcome;  // written by the worker before done

    // On the worker: keeps the latest progress for the main loop.
    void report(const Progress& progress)
    {
        std::lock_guard<std::mutex> lock(mutex);
        latest = progress;
        fresh = true;
    }

    // On the main loop: the progress reported since the last call; false when none was.
    bool takeProgress(Progress& progress)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!fresh)
            return false;
        progress = latest;
        fresh = false;
        return true;
    }

private:
    std::mutex mutex;
    Progress latest;     // guarded by mutex
    bool fresh = false;  // guarded by mutex: latest not taken yet
};
