// Work over many independent items, spread over the machine's cores.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace mq {

// Calls work(i) for every i below count, on up to one thread per core, each thread taking the next
// index in turn; returns when all are done. Fewer than `perThread` items per thread are not worth
// one: a short run stays on the calling thread. work must be safe to call for different indexes at
// once. When a call throws, no further index is started and, once every thread has stopped, the
// first exception is thrown again on the calling thread.
template <class Work>
void ForEachIndex(size_t count, Work work, size_t perThread = 64) {
    const size_t per = std::max<size_t>(perThread, 1);
    const size_t wanted = (count + per - 1) / per;
    const size_t threads = std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), wanted);
    if (threads <= 1) {
        for (size_t i = 0; i < count; ++i) work(i);
        return;
    }
    std::atomic<size_t> next{0};
    std::mutex failureLock;
    std::exception_ptr failure;
    auto worker = [&next, count, &work, &failureLock, &failure] {
        for (size_t i = next++; i < count; i = next++) {
            try {
                work(i);
            } catch (...) {
                next = count;
                std::lock_guard<std::mutex> guard(failureLock);
                if (!failure) failure = std::current_exception();
            }
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    try {
        for (size_t t = 1; t < threads; ++t) pool.emplace_back(worker);
    } catch (const std::system_error&) {
        // Fewer threads than asked for: the ones running and this one share the work.
    }
    worker();
    for (std::thread& thread : pool) thread.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace mq
