// Counts single, double, triple and quadruple clicks from press timestamps.
#pragma once

#include <QPoint>
#include <cstdint>

namespace zelkon::view {

class ClickCounter {
  public:
    // A press at time ms (milliseconds) and position pos continues the series when it comes within
    // intervalMs of the previous press and within slop pixels of it; otherwise it starts a new one.
    // Returns 1 for a single click up to 4 for a quadruple click; a fifth press starts again at 1.
    int press(std::uint64_t ms, QPoint pos, int intervalMs, int slop = 4);
    void reset() { count_ = 0; }

  private:
    int count_ = 0;
    std::uint64_t lastMs_ = 0;
    QPoint lastPos_;
};

}  // namespace zelkon::view
