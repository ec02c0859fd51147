// The rows of an mtx file on their way to its writer: in batches, which a thread of their
// own turns into text while the caller goes on walking its record (and building whatever
// else it builds from the same rows), or straight to the writer. The text is the one
// MtxWriter writes row by row.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "files/mtx_file.h"

class MtxLines {
public:
    // Transitions per batch.
    static constexpr std::size_t kBatch = std::size_t(1) << 14;

    // Writes to `out` (open, its header written), which the caller touches again only after
    // finish() or stop(). With `background`, the text is made on a thread of its own from
    // batches of rows; otherwise (or when no thread can be started) it is written as the
    // rows come. Throws std::bad_alloc.
    MtxLines(MtxWriter& out, bool background);
    MtxLines(const MtxLines&) = delete;
    MtxLines& operator=(const MtxLines&) = delete;
    // Stops the thread without waiting for the rest of the text.
    ~MtxLines() { stop(); }

    // A row of `count` transitions (count >= 1), and each of its transitions (the row of
    // its target, from 1, and its rate). Throws std::bad_alloc, also for a thread that ran
    // out of memory.
    void row(int32_t count)
    {
        if (!background) {
            writeRow(count);
            return;
        }
        if (filling->numbers.size() >= 2 * kBatch)
            send();
        filling->numbers.push_back(count);
    }
    void transition(int32_t targetRow, double rate)
    {
        if (!background) {
            writeTransition(targetRow, rate);
            return;
        }
        if (filling->rates.size() >= kBatch || filling->numbers.size() >= 2 * kBatch)
            send();
        filling->numbers.push_back(targetRow);
        filling->rates.push_back(rate);
    }

    // Waits for the text of every row given: false when the thread ran out of memory.
    bool finish();
    // Ends the thread at once; the text of the rows given may be incomplete.
    void stop();

private:
    // Rows as the file lists them: each row's number of transitions and then the row of
    // each transition's target, the rates apart. A row may go on in the next batch.
    struct Batch {
        std::vector<int32_t> numbers;
        std::vector<double> rates;
    };

    // The text of a row's start and of each of its transitions, the row ended after its
    // last one.
    void writeRow(int32_t count)
    {
        out.beginRow(count);
        pending = count;
    }
    void writeTransition(int32_t targetRow, double rate)
    {
        out.transition(targetRow, rate);
        if (--pending == 0)
            out.endRow();
    }
    // Hands the batch filled so far over and takes an empty one. Throws std::bad_alloc.
    void send();
    // The text of a batch, on whichever thread makes it.
    void format(const Batch& batch);
    // The thread's loop: batches in the order sent, until the last one or a stop.
    void work();

    MtxWriter& out;
    // Whether the text is made on the thread; otherwise it is written as it comes.
    bool background = false;
    // Transitions of the row being written that are still to come.
    int32_t pending = 0;
    std::vector<std::unique_ptr<Batch>> batches;
    Batch* filling = nullptr;

    std::mutex lock;
    std::condition_variable changed;
    std::deque<Batch*> sent;
    std::vector<Batch*> empty;
    bool ending = false;
    bool stopping = false;
    bool outOfMemory = false;
    std::thread thread;
};
