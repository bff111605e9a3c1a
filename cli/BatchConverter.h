// Converts the lines of a long list on worker threads, a batch of lines at a time, while the
// calling thread goes on reading: converting takes more time than reading. Results come back on
// the calling thread in the lines' order, so what is reported and kept is the same as converting
// one line after another.
#pragma once

#include "Platform.h"

#include <algorithm>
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

    BatchConverter(Convert convert, Handler handler)
        : convert_(std::move(convert)), handler_(std::move(handler)),
          filling_(std::make_unique<Batch>()) {
        // One processor stays with the reader, which converts the batches itself on a machine
        // of one, and under a limit on memory, where threads would take from the list's room.
        const unsigned workers =
            MemoryLimited() ? 0 : std::min(UsableProcessors() - 1, MostWorkers);
        try {
            for (unsigned i = 0; i < workers; ++i)
                workers_.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            // A machine that refuses more threads converts with those it gave.
        }
    }

    // Stops the workers; results not yet handed out are dropped.
    ~BatchConverter() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        workReady_.notify_all();
        for (std::thread& worker : workers_)
            worker.join();
    }

    BatchConverter(const BatchConverter&) = delete;
    BatchConverter& operator=(const BatchConverter&) = delete;

    // Queues a copy of whole lines with their line breaks, as TTextReader::NextBlock gives
    // them. May hand out the results of earlier lines, and passes on what the handler throws.
    void Add(std::string_view lines) {
        filling_->text.append(lines);
        if (filling_->text.size() >= BatchBytes)
            Submit();
    }

    // Adds each block of lines that nextBlock() gives until it gives none, then hands out every
    // result. Whatever stops nextBlock() (binary input, broken gzip data, a failed read) is
    // thrown after the results of the lines before it: their problems come first.
    template <typename NextBlock> void AddAll(NextBlock nextBlock) {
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
            Add(*block);
        }
        Finish();
    }

    // Hands out the results of every line added.
    void Finish() {
        if (!filling_->text.empty())
            Submit();
        while (!inFlight_.empty())
            HandOutOldest();
    }

private:
    // A batch is handed over at so many bytes: enough that handing it over costs little next to
    // converting it, few enough that the batches in flight stay small.
    static constexpr std::size_t BatchBytes = std::size_t{1} << 16;

    // Workers beyond these add little, since the reading thread then sets the pace.
    static constexpr unsigned MostWorkers = 3;

    // Batches in flight per converting thread, the reading one included: one being converted,
    // one waiting, so that no worker waits while the reading thread reads. More only cost cache.
    static constexpr std::size_t BatchesPerThread = 2;

    struct Batch {
        std::string text;
        Result result;
        std::exception_ptr failure;
        bool done = false;
    };

    void ConvertBatch(Batch& batch) const {
        try {
            convert_(batch.text, batch.result);
        } catch (...) {
            batch.failure = std::current_exception();
        }
    }

    void Submit() {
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

    // Hands out the results of the oldest batch once it is converted, and keeps the batch for
    // reuse; a batch whose results could not all be handed out (converting failed, or the
    // handler threw) is dropped.
    void HandOutOldest() {
        Batch& batch = *inFlight_.front();
        for (std::unique_lock lock(mutex_); !batch.done;) {
            // Rather than wait, this thread converts the oldest batch no worker has taken yet:
            // on a machine of two threads the reading thread thus shares the converting, and
            // without workers it converts every batch.
            if (queue_.empty()) {
                batchDone_.wait(lock);
                continue;
            }
            Batch* oldest = queue_.front();
            queue_.pop_front();
            lock.unlock();
            ConvertBatch(*oldest);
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

    void Work() {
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
            ConvertBatch(*batch);
            {
                const std::lock_guard lock(mutex_);
                batch->done = true;
            }
            batchDone_.notify_all();
        }
    }

    Convert convert_;
    Handler handler_;
    std::size_t nextIndex_ = 0;
    std::unique_ptr<Batch> filling_;
    // Batches handed to the workers, oldest first, and used ones kept for reuse.
    std::deque<std::unique_ptr<Batch>> inFlight_;
    std::vector<std::unique_ptr<Batch>> spare_;
    std::deque<Batch*> queue_;
    std::mutex mutex_;
    std::condition_variable workReady_;
    std::condition_variable batchDone_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

} // namespace vantrel::cli
