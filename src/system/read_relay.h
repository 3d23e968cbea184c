// Hands the bytes of a read in progress to its `arrived` listener (sys::readFile), so that the work on them
// overlaps the read of the next ones.
//
// A large file's bytes go to a second thread in steps of kRelayStep, while the reading thread reads on: the
// listener runs there, one call after another, each with every byte read so far. A small file's, or one of
// unknown size, go to the listener after every block on the reading thread, with no thread at all.
// Everything else of the read (its progress, which may pump the event loop and call the read off) stays on
// the reading thread. Nothing runs on the second thread once the relay is gone.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>

#include "system/file_system.h"

namespace zelkon::sys {

// The least size a file claims for its listener to run on a second thread, and the bytes handed over
// at a time: a wake per block would cost more than it saves.
inline constexpr std::size_t kRelayThreshold = std::size_t{8} << 20;
inline constexpr std::size_t kRelayStep = std::size_t{1} << 20;
// The size of one read while the listener runs on the second thread: fewer calls into the system, and
// no byte is read back from the cache on the reading thread.
inline constexpr std::size_t kRelayReadBlock = std::size_t{256} << 10;

class ReadRelay {
  public:
    // arrived may be empty: then the relay does nothing. expected is the size the file claims (0 when
    // unknown), which the listener is given too.
    ReadRelay(const ReadArrived& arrived, std::uint64_t expected);
    // Stops the second thread, and waits for a call that is still running: the buffer may then go.
    ~ReadRelay();
    ReadRelay(const ReadRelay&) = delete;
    ReadRelay& operator=(const ReadRelay&) = delete;

    // Whether the listener runs on a second thread.
    bool threaded() const { return worker_.joinable(); }

    // data[0, used) are read; the bytes stay where they are, unwritten, until moved() or finish(). Throws
    // what the listener threw (on either thread).
    void read(const char* data, std::size_t used);
    // Before the buffer moves: waits until the listener is done with the bytes handed over; the next
    // ones go at their new place. Throws what the listener threw.
    void moving();
    // After the last read: hands over what is left and waits until the listener is done with every
    // byte. Throws what the listener threw.
    void finish(const char* data, std::size_t used);

  private:
    void run();
    // With the lock held: hands data[0, used) over, waking the second thread if it waits.
    void handOver(std::unique_lock<std::mutex>& lock, const char* data, std::size_t used);
    // With the lock held: waits until the second thread has stopped working (done() also all handed
    // over), then throws what the listener threw.
    void waitIdle(std::unique_lock<std::mutex>& lock, bool all);

    const ReadArrived& arrived_;
    const std::uint64_t expected_;
    std::size_t handed_ = 0;  // the bytes handed over last (the reading thread's own)

    std::mutex mutex_;
    std::condition_variable work_;  // the second thread waits for bytes
    std::condition_variable idle_;  // the reading thread waits for the second
    const char* data_ = nullptr;    // the bytes to hand to the listener next, when pending_
    std::size_t size_ = 0;
    std::size_t taken_ = 0;  // the bytes of the listener's last call
    bool pending_ = false;
    bool busy_ = false;      // the listener runs
    bool sleeping_ = false;  // the second thread waits for work_
    bool watching_ = false;  // the reading thread waits for idle_
    bool stop_ = false;
    std::exception_ptr failure_;  // what the listener threw on the second thread

    std::thread worker_;  // last: started once everything else is set up
};

}  // namespace zelkon::sys
