/*
 * Passes a growing buffer to a listener, on a second thread if one was started, otherwise straight
 * from read(). The threads share one slot under a mutex: the reading thread fills it and run()
 * empties it. Each hand-over covers the buffer from its start, so a newer one may overwrite an
 * untaken one without losing bytes. What the listener throws in run() is kept for the reading
 * thread to rethrow.
 */
#include "system/read_relay.h"

#include <new>
#include <system_error>
#include <utility>

namespace zelkon::sys {

ReadRelay::ReadRelay(const ReadArrived& arrived, std::uint64_t expected)
    : arrived_(arrived), expected_(expected) {
    if (!arrived_ || expected < kRelayThreshold) return;
    try {
        worker_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        // No thread to be had: the listener runs on the reading thread, as for a small file.
    } catch (const std::bad_alloc&) {
    }
}

// run() checks stop_ before it takes bytes, so those still pending are dropped.
ReadRelay::~ReadRelay() {
    if (!worker_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    work_.notify_one();
    worker_.join();
}

void ReadRelay::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        while (!pending_ && !stop_) {
            sleeping_ = true;
            work_.wait(lock);
            sleeping_ = false;
        }
        if (stop_) return;
        const char* data = data_;
        const std::size_t size = size_;
        pending_ = false;
        busy_ = true;
        taken_ = size;
        // Unlocked during the call, so that the reading thread can hand over more meanwhile.
        lock.unlock();
        std::exception_ptr failure;
        try {
            arrived_(data, size, expected_);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        busy_ = false;
        if (failure) failure_ = std::move(failure);
        if (watching_) idle_.notify_one();
        if (failure_) return;  // nothing more goes to a listener that failed
    }
}

void ReadRelay::handOver(std::unique_lock<std::mutex>& lock, const char* data, std::size_t used) {
    data_ = data;
    size_ = used;
    pending_ = true;
    handed_ = used;
    // Read under the lock, so no wake is lost: a worker not asleep checks pending_ before it
    // waits.
    const bool wake = sleeping_;
    lock.unlock();
    if (wake) work_.notify_one();
    lock.lock();
}

void ReadRelay::waitIdle(std::unique_lock<std::mutex>& lock, bool all) {
    watching_ = true;
    idle_.wait(lock, [&] { return failure_ || (!busy_ && !(all && pending_)); });
    watching_ = false;
    if (failure_) std::rethrow_exception(failure_);
}

void ReadRelay::read(const char* data, std::size_t used) {
    if (!worker_.joinable()) {
        if (arrived_) arrived_(data, used, expected_);
        return;
    }
    if (used - handed_ < kRelayStep) return;
    std::unique_lock<std::mutex> lock(mutex_);
    if (failure_) std::rethrow_exception(failure_);
    handOver(lock, data, used);
}

void ReadRelay::moving() {
    if (!worker_.joinable()) return;
    std::unique_lock<std::mutex> lock(mutex_);
    waitIdle(lock, false);
    // Bytes handed over but not taken yet would be read at their old place: they go again from the new.
    pending_ = false;
    // With 5 MiB handed over but only 3 taken, this falls back to 3, so a read() at 5.25 MiB hands
    // over at once.
    handed_ = taken_;
}

void ReadRelay::finish(const char* data, std::size_t used) {
    if (!worker_.joinable()) return;
    std::unique_lock<std::mutex> lock(mutex_);
    if (failure_) std::rethrow_exception(failure_);
    // The rest goes even if it is less than kRelayStep: with 10 MiB taken and 10.5 used, a last
    // call follows.
    if (used > taken_) handOver(lock, data, used);
    waitIdle(lock, true);
}

}  // namespace zelkon::sys
