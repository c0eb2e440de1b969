// Work on many items by several threads, its results taken in the items' order: whatever the
// number of threads, the consumer sees the same sequence. At most a window of results waits.
#pragma once

#include <cstddef>
#include <functional>

namespace evtcus {

// The machine's cores, at least 1.
unsigned defaultJobs();

// Calls produce(i) for every i below count on `jobs` threads (on the calling thread alone
// for one job) and consume(i) on the calling thread in order 0, 1, 2 ... as soon as item i
// and all before it are produced. produce(i) runs at most a few items per thread ahead of
// consume. An exception from produce is thrown again from here, at its item's turn.
void forEachInOrder(std::size_t count, unsigned jobs, const std::function<void(std::size_t)> &produce,
                    const std::function<void(std::size_t)> &consume);

} // namespace evtcus
