/*
 * Rows reach the MtxWriter either straight away or through four batches that circulate between the
 * caller and a worker thread. The caller appends to `filling`; send() queues that batch on `sent`
 * and takes a free one from `empty`, blocking until the worker returns one. work() formats the
 * queued batches in order, clears each and hands it back to `empty`. `pending` carries over from
 * one batch to the next, so a row split across two batches still ends correctly. finish() queues
 * the partly filled batch and lets the worker drain the queue before joining it, while stop()
 * joins it without draining.
 */
#include "files/MtxLines.h"

#include <new>
#include <system_error>

namespace {

// Batches in circulation: one filled, one turned into text, the rest waiting between.
constexpr int kBatches = 4;

}  // namespace

MtxLines::MtxLines(MtxWriter& out, bool background) : out(out)
{
    // Without background no batches are allocated and `filling` stays null, since row() and
    // transition() then write directly.
    if (!background)
        return;
    for (int k = 0; k < kBatches; ++k) {
        batches.push_back(std::make_unique<Batch>());
        batches.back()->numbers.reserve(2 * kBatch);
        batches.back()->rates.reserve(kBatch);
        empty.push_back(batches.back().get());
    }
    // One batch goes to `filling` and three stay in `empty`.
    filling = empty.back();
    empty.pop_back();
    try {
        // `background` is set only after the thread has started, so a failed start leaves direct
        // writing in place.
        thread = std::thread([this] { work(); });
        this->background = true;
    } catch (const std::system_error&) {
        // Written as the rows come.
    }
}

void MtxLines::send()
{
    std::unique_lock<std::mutex> held(lock);
    sent.push_back(filling);
    changed.notify_all();
    // The caller blocks only when the worker is three batches behind, or it stops waiting once the
    // worker has run out of memory.
    changed.wait(held, [this] { return !empty.empty() || outOfMemory; });
    if (outOfMemory) {
        // Nulling `filling` keeps finish() from sending again.
        filling = nullptr;
        throw std::bad_alloc();
    }
    filling = empty.back();
    empty.pop_back();
}

bool MtxLines::finish()
{
    if (!background)
        return true;
    try {
        // An empty batch is not queued.
        if (filling && !filling->numbers.empty())
            send();
    } catch (const std::bad_alloc&) {
        stop();
        return false;
    }
    if (thread.joinable()) {
        {
            std::lock_guard<std::mutex> held(lock);
            ending = true;
        }
        changed.notify_all();
        thread.join();
    }
    // The worker may run out of memory on the last batch, which is why the flag is read again
    // after the join.
    return !outOfMemory;
}

void MtxLines::stop()
{
    // Not joinable when no thread was started or it has already been joined, so the destructor
    // after finish() returns at once.
    if (!thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> held(lock);
        stopping = true;
    }
    changed.notify_all();
    thread.join();
}

void MtxLines::format(const Batch& batch)
{
    const int32_t* number = batch.numbers.data();
    const int32_t* end = number + batch.numbers.size();
    const double* rate = batch.rates.data();
    while (number != end) {
        // `pending` tells a row's count apart from a target row, so `rate` advances only for
        // transitions.
        if (pending == 0)
            writeRow(*number++);
        else
            writeTransition(*number++, *rate++);
    }
}

void MtxLines::work()
{
    for (;;) {
        Batch* batch;
        {
            std::unique_lock<std::mutex> held(lock);
            changed.wait(held, [this] { return stopping || !sent.empty() || ending; });
            // A stop returns even with batches still queued; `ending` alone returns only once
            // `sent` is empty.
            if (stopping || sent.empty())
                return;
            batch = sent.front();
            sent.pop_front();
        }
        try {
            format(*batch);
        } catch (const std::bad_alloc&) {
            std::lock_guard<std::mutex> held(lock);
            outOfMemory = true;
            changed.notify_all();
            return;
        }
        // Clearing keeps the reserved capacity for the next fill.
        batch->numbers.clear();
        batch->rates.clear();
        {
            std::lock_guard<std::mutex> held(lock);
            empty.push_back(batch);
        }
        changed.notify_all();
    }
}
