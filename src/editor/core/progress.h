// Progress of long work: the core's long loops tell how far they are, the caller decides what to show.
//
// The program is single-threaded, so a loop that runs for seconds keeps the window from answering unless
// it hands control back now and then. The loops tick the current Progress (set by a ProgressScope) every
// kProgressBlock bytes or so; the Progress may throw out of a tick to call the work off, and the
// all-or-nothing edit scopes then take back what the work had done.
#pragma once

#include <cstdint>

namespace zelkon::editor {

// Thrown out of a tick when the user calls the work off. Not an error: nothing is shown for it.
struct WorkCancelled {};

class Progress {
  public:
    virtual ~Progress() = default;
    // `done` of `total` units (bytes, or records for undo and redo) are behind. May throw to call the
    // work off; it is also ticked while a failed edit is being taken back, and must not throw again then.
    virtual void tick(std::int64_t done, std::int64_t total) = 0;
};

// The most bytes a loop works through between two ticks.
inline constexpr std::int64_t kProgressBlock = std::int64_t{1} << 20;

namespace progress_detail {
inline Progress* current = nullptr;
}

inline Progress* currentProgress() noexcept {
    return progress_detail::current;
}

// Makes `p` the progress that long loops tick while the scope is open (nullptr: none).
class ProgressScope {
  public:
    explicit ProgressScope(Progress* p) noexcept : saved_(progress_detail::current) {
        progress_detail::current = p;
    }
    ~ProgressScope() { progress_detail::current = saved_; }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

  private:
    Progress* saved_;
};

// A loop's side of the progress: counts the units behind and ticks the current progress each time
// another block of them is done. Costs an addition and a comparison per call when nothing is ticked.
// Work past the point of no return (the file is written) is made not to be called off: a cancel that
// comes then is ignored.
class ProgressMeter {
  public:
    enum class Cancel { Allowed, Ignored };
    explicit ProgressMeter(std::int64_t total, std::int64_t block = kProgressBlock,
                           Cancel cancel = Cancel::Allowed) noexcept
        : p_(currentProgress()),
          total_(total),
          block_(block),
          next_(p_ ? block : INT64_MAX),
          cancel_(cancel) {}

    void advance(std::int64_t units) { at(done_ + units); }
    // For work whose whole grows as it goes.
    void at(std::int64_t done, std::int64_t total) {
        total_ = total;
        at(done);
    }
    void at(std::int64_t done) {
        done_ = done;
        if (done_ >= next_) {
            next_ = done_ + block_;
            if (cancel_ == Cancel::Allowed) {
                p_->tick(done_, total_);
                return;
            }
            try {
                p_->tick(done_, total_);
            } catch (const WorkCancelled&) {
            }
        }
    }

  private:
    Progress* p_;
    std::int64_t total_;
    std::int64_t block_;
    std::int64_t done_ = 0;
    std::int64_t next_;
    Cancel cancel_;
};

}  // namespace zelkon::editor
