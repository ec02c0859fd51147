// The life cycle of a background job on a real main loop (no display needed): the
// outcome reaches the main loop once, after the job stopped running; progress stops
// showing once the run is asked to cancel, while its outcome still arrives; a stopped run
// never delivers, not even through a wake-up that was already on its way, and the job
// can start again afterwards. Each worker waits for the main loop's side, so every
// ordering is reached deterministically.
#include <atomic>
#include <thread>
#include <vector>

#include <glibmm.h>
#include <gtest/gtest.h>

#include "BackgroundJob.h"

namespace {

using Job = BackgroundJob<int, int>;

struct Seen {
    std::vector<int> progress;
    std::vector<int> outcomes;
    bool runningWhenFinished = true;
    bool cancellingWhenFinished = false;
};

// Runs the main loop until `done` holds.
template <typename Predicate>
void runUntil(Predicate done)
{
    while (!done())
        Glib::MainContext::get_default()->iteration(true);
}

void drainMainLoop()
{
    while (Glib::MainContext::get_default()->pending())
        Glib::MainContext::get_default()->iteration(false);
}

class BackgroundJobTest : public ::testing::Test {
protected:
    BackgroundJobTest()
        : job(
              [this](const int& progress) {
                  seen.progress.push_back(progress);
                  progressShown = true;
              },
              [this](int& outcome) {
                  seen.outcomes.push_back(outcome);
                  seen.runningWhenFinished = job.running();
                  seen.cancellingWhenFinished = job.cancelling();
              })
    {
    }

    Seen seen;
    std::atomic<bool> progressShown{false};  // for the worker to wait on
    Job job;
};

TEST_F(BackgroundJobTest, ProgressThenTheOutcomeOnceWhenTheRunHasEnded)
{
    job.start([this](const std::atomic<bool>&, const Job::Report& report) {
        report(1);
        // The outcome waits until the main loop has shown the progress.
        while (!progressShown)
            std::this_thread::yield();
        return 42;
    });
    EXPECT_TRUE(job.running());
    runUntil([this] { return !seen.outcomes.empty(); });
    drainMainLoop();
    EXPECT_EQ(std::vector<int>{1}, seen.progress);
    EXPECT_EQ(std::vector<int>{42}, seen.outcomes);
    EXPECT_FALSE(seen.runningWhenFinished);
    EXPECT_FALSE(job.running());
}

TEST_F(BackgroundJobTest, ACancelledRunShowsNoMoreProgressButDeliversItsOutcome)
{
    job.start([](const std::atomic<bool>& cancel, const Job::Report& report) {
        int passes = 0;
        while (!cancel)
            report(++passes);
        report(-1);  // never shown: the run is cancelling
        return passes;
    });
    runUntil([this] { return !seen.progress.empty(); });
    job.requestCancel();
    const std::size_t shown = seen.progress.size();
    runUntil([this] { return !seen.outcomes.empty(); });
    drainMainLoop();
    EXPECT_EQ(shown, seen.progress.size());
    EXPECT_TRUE(seen.cancellingWhenFinished);
    ASSERT_EQ(1u, seen.outcomes.size());
    EXPECT_GE(seen.outcomes[0], 1);
}

TEST_F(BackgroundJobTest, AStoppedRunNeverDeliversAndTheJobStartsAgain)
{
    std::atomic<bool> reported{false};
    job.start([&reported](const std::atomic<bool>& cancel, const Job::Report& report) {
        report(7);
        reported = true;
        while (!cancel)
            std::this_thread::yield();
        return 1;
    });
    while (!reported)
        std::this_thread::yield();
    // The wake-ups of the progress and of the end are still pending when it stops.
    job.stop();
    EXPECT_FALSE(job.running());
    drainMainLoop();
    EXPECT_TRUE(seen.progress.empty());
    EXPECT_TRUE(seen.outcomes.empty());

    job.start([](const std::atomic<bool>&, const Job::Report&) { return 2; });
    runUntil([this] { return !seen.outcomes.empty(); });
    EXPECT_EQ(std::vector<int>{2}, seen.outcomes);
}

}  // namespace
