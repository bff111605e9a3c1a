// The batches, the worker threads and the hand-out in order.
#include "import/LineImport.h"

#include "Platform.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace vantrel::cli {

namespace {

// A batch is handed over at so many bytes: enough that handing it over costs little next to
// converting it, few enough that the batches in flight stay small.
constexpr std::size_t BatchBytes = std::size_t{1} << 16;

// Workers beyond these add little, since the reading thread then sets the pace.
constexpr unsigned MostWorkers = 3;

// Batches in flight per converting thread, the reading one included: one being converted, one
// waiting, so that no worker waits while the reading thread reads. More only cost cache.
constexpr std::size_t BatchesPerThread = 2;

} // namespace

LineImport::LineImport(rangefile::TAllowEntries allowEntries, Handler handler)
    : allowEntries_(allowEntries), handler_(std::move(handler)),
      filling_(std::make_unique<Batch>()) {
    // One processor stays with the reader, which converts the batches itself on a machine of
    // one, and under a limit on memory, where threads would take from the ranges.
    const unsigned workers = MemoryLimited() ? 0 : std::min(UsableProcessors() - 1, MostWorkers);
    try {
        for (unsigned i = 0; i < workers; ++i)
            workers_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
        // A machine that refuses more threads converts with those it gave.
    }
}

LineImport::~LineImport() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    workReady_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

void LineImport::Add(std::string_view lines) {
    filling_->text.append(lines);
    if (filling_->text.size() >= BatchBytes)
        Submit();
}

void LineImport::Finish() {
    if (!filling_->text.empty())
        Submit();
    while (!inFlight_.empty())
        HandOutOldest();
}

void LineImport::Convert(Batch& batch) const {
    try {
        rangefile::ImportRangeBlock(batch.text, batch.result, allowEntries_);
    } catch (...) {
        batch.failure = std::current_exception();
    }
}

void LineImport::Submit() {
    std::unique_ptr<Batch> next;
    if (!spare_.empty()) {
        next = std::move(spare_.back());
        spare_.pop_back();
    } else {
        next = std::make_unique<Batch>();
    }
    Batch& batch = *filling_;
    inFlight_.push_back(std::exchange(filling_, std::move(next)));
    {
        const std::lock_guard lock(mutex_);
        queue_.push_back(&batch);
    }
    workReady_.notify_one();
    if (inFlight_.size() >= BatchesPerThread * (workers_.size() + 1))
        HandOutOldest();
}

// Hands out the results of the oldest batch once it is converted, and keeps the batch for reuse;
// a batch whose results could not all be handed out (converting failed, or the handler threw) is
// dropped.
void LineImport::HandOutOldest() {
    Batch& batch = *inFlight_.front();
    for (std::unique_lock lock(mutex_); !batch.done;) {
        // Rather than wait, this thread converts the oldest batch no worker has taken yet: on
        // a machine of two threads the reading thread thus shares the converting, and without
        // workers it converts every batch.
        if (queue_.empty()) {
            batchDone_.wait(lock);
            continue;
        }
        Batch* oldest = queue_.front();
        queue_.pop_front();
        lock.unlock();
        Convert(*oldest);
        lock.lock();
        oldest->done = true;
    }
    std::unique_ptr<Batch> owned = std::move(inFlight_.front());
    inFlight_.pop_front();
    if (batch.failure)
        std::rethrow_exception(batch.failure);
    handler_(nextIndex_, batch.result);
    nextIndex_ += batch.result.Lines;
    batch.text.clear();
    batch.done = false;
    spare_.push_back(std::move(owned));
}

void LineImport::Work() {
    for (;;) {
        Batch* batch = nullptr;
        {
            std::unique_lock lock(mutex_);
            workReady_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_)
                return;
            batch = queue_.front();
            queue_.pop_front();
        }
        Convert(*batch);
        {
            const std::lock_guard lock(mutex_);
            batch->done = true;
        }
        batchDone_.notify_all();
    }
}

} // namespace vantrel::cli
