// The ordered worker pool behind `evtcus check -j`: workers take the next item from a shared
// counter and mark it done; the calling thread consumes done items strictly in order.
#include "run/jobs.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace evtcus {

namespace {

// Items a worker may run ahead of the consumer: enough to keep every thread busy while a
// large report is written, few enough that results (each holding a table) stay few.
constexpr std::size_t kAheadPerJob = 4;

class OrderedPool {
  public:
    OrderedPool(std::size_t count, unsigned jobs, const std::function<void(std::size_t)> &produce)
        : count_(count), window_(kAheadPerJob * jobs), produce_(produce), done_(count, false), failed_(count) {}

    void work() {
        for (;;) {
            std::size_t item;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                room_.wait(lock, [&] { return stopped_ || next_ >= count_ || next_ < consumed_ + window_; });
                if (stopped_ || next_ >= count_)
                    return;
                item = next_++;
            }
            std::exception_ptr failure;
            try {
                produce_(item);
            } catch (...) {
                failure = std::current_exception();
            }
            const std::lock_guard<std::mutex> lock(mutex_);
            failed_[item] = failure;
            done_[item] = true;
            ready_.notify_all();
        }
    }

    // Waits for item, the next in order; rethrows its failure.
    void await(std::size_t item) {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [&] { return done_[item]; });
        if (failed_[item])
            std::rethrow_exception(failed_[item]);
    }

    void consumed(std::size_t item) {
        const std::lock_guard<std::mutex> lock(mutex_);
        consumed_ = item + 1;
        room_.notify_all();
    }

    void stop() {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
        room_.notify_all();
    }

  private:
    const std::size_t count_;
    const std::size_t window_;
    const std::function<void(std::size_t)> &produce_;
    std::mutex mutex_;
    std::condition_variable room_, ready_;
    std::size_t next_ = 0, consumed_ = 0;
    std::vector<bool> done_;
    std::vector<std::exception_ptr> failed_;
    bool stopped_ = false;
};

} // namespace

unsigned defaultJobs() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? cores : 1;
}

void forEachInOrder(std::size_t count, unsigned jobs, const std::function<void(std::size_t)> &produce,
                    const std::function<void(std::size_t)> &consume) {
    if (jobs <= 1 || count <= 1) {
        for (std::size_t i = 0; i < count; ++i) {
            produce(i);
            consume(i);
        }
        return;
    }
    OrderedPool pool(count, jobs, produce);
    std::vector<std::jthread> workers;
    const std::size_t threads = jobs < count ? jobs : count;
    for (std::size_t t = 0; t < threads; ++t)
        workers.emplace_back([&pool] { pool.work(); });
    try {
        for (std::size_t i = 0; i < count; ++i) {
            pool.await(i);
            consume(i);
            pool.consumed(i);
        }
    } catch (...) {
        pool.stop();
        throw; // the workers are joined on the way out
    }
}

} // namespace evtcus
