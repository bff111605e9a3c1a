// Converts the lines of a long list on worker threads, a batch of lines at a time, while the
// calling thread goes on reading: converting takes more time than reading, and a merge waits for
// the whole list anyway. Results come back on the calling thread in the lines' order, so what is
// reported and kept is the same as converting one line after another.
#pragma once

#include "rangefile/RangeImport.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vantrel::cli {

class LineImport {
public:
    // Called on the calling thread for each batch, in order, with the index (from 0) of the
    // batch's first line.
    using Handler =
        std::function<void(std::size_t firstIndex, const rangefile::TImportedBlock& batch)>;

    LineImport(rangefile::TAllowEntries allowEntries, Handler handler);
    // Stops the workers; results not yet handed out are dropped.
    ~LineImport();
    LineImport(const LineImport&) = delete;
    LineImport& operator=(const LineImport&) = delete;

    // Queues a copy of whole lines with their line breaks, as TTextReader::NextBlock gives
    // them. May hand out the results of earlier lines, and passes on what the handler throws.
    void Add(std::string_view lines);

    // Hands out the results of every line added.
    void Finish();

private:
    struct Batch {
        std::string text;
        rangefile::TImportedBlock result;
        std::exception_ptr failure;
        bool done = false;
    };

    void Convert(Batch& batch) const;
    void Submit();
    void HandOutOldest();
    void Work();

    rangefile::TAllowEntries allowEntries_;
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
