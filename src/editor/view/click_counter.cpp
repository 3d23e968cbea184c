/*
 * Counts presses by comparing each with the one before it; ms >= lastMs_ is tested first so that
 * the unsigned subtraction cannot wrap.
 */
#include "editor/view/click_counter.h"

namespace zelkon::view {

int ClickCounter::press(std::uint64_t ms, QPoint pos, int intervalMs, int slop) {
    bool continues = count_ > 0 && count_ < 4 && ms >= lastMs_ &&
                     ms - lastMs_ <= static_cast<std::uint64_t>(intervalMs) &&
                     (pos - lastPos_).manhattanLength() <= slop;
    count_ = continues ? count_ + 1 : 1;
    lastMs_ = ms;
    lastPos_ = pos;
    return count_;
}

}  // namespace zelkon::view
