// Converts the lines of a long list on worker threads, a batch of lines at a time, while the
// calling thread goes on reading: converting takes more time than reading. Results come back on
// the calling thread in the lines' order, so what is reported and kept is the same as converting
// one line after another.
//
// The workers help only while they keep up, which on a busy machine they may not: a worker that
// waits for a processor holds its batch back. So the reading thread never waits longer for a
// batch than converting it would take: it converts queued batches itself, and converts the oldest
// batch a late worker still holds a second time, keeping whichever is done first. The workers at
// work follow what they give: fewer while they are late, more while the reading thread waits for
// them, none (a probe of one now and then) while even one is late, up to one fewer than the
// processors the process may use.
#pragma once

#include "Platform.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace vantrel::cli {

// Result holds what one batch of lines gives, its number of lines in Lines, and is reused from
// batch to batch.
template <typename Result> class BatchConverter {
public:
    // Converts a text of whole lines into result; called on any thread. What it throws is
    // thrown again on the calling thread, in the batch's turn.
    using Convert = std::function<void(std::string_view lines, Result& result)>;
    // Called on the calling thread for each batch, in order, with the index (from 0) of the
    // batch's first line.
    using Handler = std::function<void(std::size_t firstIndex, const Result& result)>;

    // Up to `workers` worker threads when given (tests compare the counts), else as many as
    // the processors the process may use, less one for the reading thread: none on a machine of
    // one, and none under a limit on memory, where threads would take from the list's room.
    // Threads are started when they are first put to work: starting and ending one costs the
    // reading thread a fair part of a millisecond.
    BatchConverter(Convert convert, Handler handler, std::optional<unsigned> workers = {})
        : convert_(std::move(convert)), handler_(std::move(handler)),
          filling_(std::make_unique<Batch>()),
          mostWorkers_(workers.value_or(
              MemoryLimited() ? 0 : std::min(UsableProcessors() - 1, MostWorkers))) {
        active_ = std::min<std::size_t>(mostWorkers_, StartingWorkers);
        StartWorkers();
    }

    // Stops the workers; results not yet handed out are dropped.
    ~BatchConverter() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        workReady_.notify_all();
        resting_.notify_all();
        for (std::thread& worker : workers_)
            worker.join();
    }

    BatchConverter(const BatchConverter&) = delete;
    BatchConverter& operator=(const BatchConverter&) = delete;

    // Adds each block of lines that nextBlock() gives until it gives none, then hands out every
    // result. Whatever stops nextBlock() (binary input, broken gzip data, a failed read) is
    // thrown after the results of the lines before it: their problems come first. The lines are
    // not copied: each block is a batch of its own, which takes the reader's room holding it.
    // exchange(room) gives room to the reader to go on in, and puts the reader's room, where the
    // block stays, in its place (TTextReader::ExchangeText).
    template <typename NextBlock, typename Exchange>
    void AddAllTaking(NextBlock nextBlock, Exchange exchange) {
        for (;;) {
            std::optional<std::string_view> block;
            try {
                block = nextBlock();
            } catch (...) {
                Finish();
                throw;
            }
            if (!block)
                break;
            exchange(filling_->room);
            filling_->lines = *block;
            Submit();
        }
        Finish();
    }

    // Hands out the results of every line added.
    void Finish() {
        while (!inFlight_.empty())
            HandOutOldest();
    }

    // How the batches went: converted by a worker in time, by the reading thread, or a second
    // time by the reading thread because the worker holding it was late.
    struct Counts {
        std::size_t byWorkers = 0;
        std::size_t byReader = 0;
        std::size_t late = 0;
    };
    Counts Converted() const { return counts_; }

private:
    using Clock = std::chrono::steady_clock;

    // Workers beyond these add nothing, since the reading thread then sets the pace.
    static constexpr unsigned MostWorkers = 7;
    // Workers at work at the start; more are added while the reading thread waits for them.
    static constexpr std::size_t StartingWorkers = 3;

    // Batches in flight per converting thread, the reading one included: one being converted,
    // one waiting, so that no worker waits while the reading thread reads. More only cost cache.
    static constexpr std::size_t BatchesPerThread = 2;

    // The batches handed out between two looks at how the workers do.
    static constexpr std::size_t Window = 16;
    // Without workers at work, one is tried again after so many batches.
    static constexpr std::size_t ProbeAfter = 256;

    // What converting a batch gave.
    struct Outcome {
        Result result;
        std::exception_ptr failure;
    };

    struct Batch {
        // The batch's lines, in the text reader's room taken with them.
        std::vector<char> room;
        std::string_view lines;
        // The worker's outcome and the reading thread's, when it converted the batch itself.
        Outcome byWorker;
        Outcome byReader;
        const Outcome* final = nullptr;
        Clock::time_point submitted;
        Clock::time_point taken;
        // A worker converts it; the batch is not reused before the worker is done with it.
        bool held = false;
    };

    static void ConvertInto(const Convert& convert, std::string_view text, Outcome& outcome) {
        try {
            convert(text, outcome.result);
            outcome.failure = nullptr;
        } catch (...) {
            outcome.failure = std::current_exception();
        }
    }

    // Converts on the reading thread, timing it: the time a batch takes a thread that has its
    // processor, which tells when a worker is late.
    void ConvertHere(Batch& batch) {
        const Clock::time_point start = Clock::now();
        ConvertInto(convert_, batch.lines, batch.byReader);
        const Clock::duration took = Clock::now() - start;
        batchTime_ = batchTime_ == Clock::duration::zero() ? took : (3 * batchTime_ + took) / 4;
    }

    void Submit() {
        std::unique_ptr<Batch> next;
        {
            const std::lock_guard lock(mutex_);
            // Batches a late worker still held when they were handed out come back once it is done.
            for (auto it = orphans_.begin(); it != orphans_.end();)
                if (!(*it)->held) {
                    spare_.push_back(std::move(*it));
                    it = orphans_.erase(it);
                } else {
                    ++it;
                }
        }
        if (!spare_.empty()) {
            next = std::move(spare_.back());
            spare_.pop_back();
            next->lines = {};
            next->final = nullptr;
        } else {
            next = std::make_unique<Batch>();
        }
        Batch& batch = *filling_;
        batch.submitted = Clock::now();
        inFlight_.push_back(std::exchange(filling_, std::move(next)));
        std::size_t active = 0;
        {
            const std::lock_guard lock(mutex_);
            queue_.push_back(&batch);
            active = active_;
        }
        if (active > 0)
            workReady_.notify_one();
        if (inFlight_.size() >= BatchesPerThread * (active + 1))
            HandOutOldest();
    }

    // Hands out the results of the oldest batch once it is converted, and keeps the batch for
    // reuse; a batch whose results could not all be handed out (converting failed, or the
    // handler threw) is dropped, once no worker holds it.
    void HandOutOldest() {
        Batch& batch = *inFlight_.front();
        {
            std::unique_lock lock(mutex_);
            while (!batch.final) {
                if (!queue_.empty()) {
                    // Rather than wait, this thread converts the oldest batch no worker has taken
                    // yet: without workers it converts every batch.
                    Batch* oldest = queue_.front();
                    queue_.pop_front();
                    lock.unlock();
                    ConvertHere(*oldest);
                    lock.lock();
                    oldest->final = &oldest->byReader;
                    ++counts_.byReader;
                    continue;
                }
                // A worker holds the batch. It is late once it has taken twice as long as the
                // batch takes here; then this thread converts it too, and the first done counts.
                const Clock::time_point due =
                    batch.taken + 2 * std::max(batchTime_, Clock::duration(MinimumBatchTime));
                waited_ = true;
                if (batchDone_.wait_until(lock, due, [&batch] { return batch.final != nullptr; }))
                    break;
                lock.unlock();
                ConvertHere(batch);
                lock.lock();
                if (!batch.final) {
                    batch.final = &batch.byReader;
                    ++counts_.late;
                    late_ = true;
                }
            }
        }
        std::unique_ptr<Batch> owned = std::move(inFlight_.front());
        inFlight_.pop_front();
        Adapt();
        const Outcome& outcome = *batch.final;
        // A late worker may still read the text and write its outcome: the batch is kept until
        // it is done, even when the batch's results could not all be handed out.
        const auto keep = [this, &owned](bool reuse) {
            const std::lock_guard lock(mutex_);
            if (owned->held)
                orphans_.push_back(std::move(owned));
            else if (reuse)
                spare_.push_back(std::move(owned));
        };
        try {
            if (outcome.failure)
                std::rethrow_exception(outcome.failure);
            handler_(nextIndex_, outcome.result);
        } catch (...) {
            keep(false);
            throw;
        }
        nextIndex_ += outcome.result.Lines;
        keep(true);
    }

    // Starts the workers put to work that have no thread yet; called on the reading thread.
    void StartWorkers() {
        try {
            while (workers_.size() < active_) {
                const std::size_t index = workers_.size();
                workers_.emplace_back([this, index] { Work(index); });
            }
        } catch (const std::system_error&) {
            // A machine that refuses more threads converts with those it gave.
            const std::lock_guard lock(mutex_);
            mostWorkers_ = workers_.size();
            active_ = std::min(active_, workers_.size());
        }
    }

    // Looks, every few batches, at how the workers did: one fewer at work when one was late; one
    // more when the reading thread waited for them while they took each batch at once (they
    // have processors, and all of them were busy). Batches that wait long for a worker to take
    // them add none: the workers then wait for processors, and more would only wait too. Workers
    // that are slow but not late stay, as they still convert beside the reading thread.
    void Adapt() {
        if (++handedOut_ % (active_ == 0 ? ProbeAfter : Window) != 0)
            return;
        const std::size_t was = active_;
        {
            const std::lock_guard lock(mutex_);
            const Clock::duration batch = std::max(batchTime_, Clock::duration(MinimumBatchTime));
            const Clock::duration queued =
                takenByWorkers_ == 0 ? Clock::duration::zero()
                                     : queueWait_ / static_cast<Clock::rep>(takenByWorkers_);
            if (active_ == 0)
                active_ = std::min<std::size_t>(1, mostWorkers_);
            else if (late_)
                --active_;
            else if (waited_ && queued < batch / 4 && active_ < mostWorkers_)
                ++active_;
            late_ = waited_ = false;
            queueWait_ = Clock::duration::zero();
            takenByWorkers_ = 0;
        }
        if (active_ > was) {
            StartWorkers();
            resting_.notify_all();
        }
    }

    void Work(std::size_t index) {
        for (;;) {
            Batch* batch = nullptr;
            {
                std::unique_lock lock(mutex_);
                // Workers beyond those at work rest until they are wanted.
                resting_.wait(lock, [this, index] { return stopping_ || index < active_; });
                workReady_.wait(lock, [this, index] {
                    return stopping_ || index >= active_ || !queue_.empty();
                });
                if (stopping_)
                    return;
                if (index >= active_) {
                    // The wake-up it took is passed on to a worker at work.
                    if (!queue_.empty())
                        workReady_.notify_one();
                    continue;
                }
                batch = queue_.front();
                queue_.pop_front();
                batch->held = true;
                batch->taken = Clock::now();
                queueWait_ += batch->taken - batch->submitted;
                ++takenByWorkers_;
            }
            ConvertInto(convert_, batch->lines, batch->byWorker);
            {
                const std::lock_guard lock(mutex_);
                batch->held = false;
                if (!batch->final) {
                    batch->final = &batch->byWorker;
                    ++counts_.byWorkers;
                }
            }
            batchDone_.notify_all();
        }
    }

    // The least time a batch is taken to need, so that a worker is not thought late for the
    // clock's coarseness.
    static constexpr std::chrono::microseconds MinimumBatchTime{200};

    Convert convert_;
    Handler handler_;
    std::size_t nextIndex_ = 0;
    std::unique_ptr<Batch> filling_;
    // Batches handed to the workers, oldest first, and used ones kept for reuse.
    std::deque<std::unique_ptr<Batch>> inFlight_;
    std::vector<std::unique_ptr<Batch>> spare_;
    // Batches handed out while a late worker still held them.
    std::vector<std::unique_ptr<Batch>> orphans_;
    std::deque<Batch*> queue_;
    std::mutex mutex_;
    std::condition_variable workReady_;
    std::condition_variable batchDone_;
    std::condition_variable resting_;
    bool stopping_ = false;
    // The workers that take batches: those numbered below active_, of at most mostWorkers_.
    std::size_t active_ = 0;
    std::size_t mostWorkers_ = 0;
    Clock::duration batchTime_{};
    std::size_t handedOut_ = 0;
    bool late_ = false;
    bool waited_ = false;
    // How long the batches that workers took waited for them since the last look.
    Clock::duration queueWait_{};
    std::size_t takenByWorkers_ = 0;
    Counts counts_;
    std::vector<std::thread> workers_;
};

} // namespace vantrel::cli
