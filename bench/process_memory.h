// The process's resident memory from /proc/self/status, for the timing drivers' peak-memory figures.
#pragma once

#include <fstream>
#include <string>

namespace zelkon::bench {

// A field of /proc/self/status in KiB (VmHWM, VmRSS), -1 where there is none.
inline long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
    return -1;
}

// Starts a new peak: the kernel resets the high-water mark (VmHWM) to the current resident size.
inline void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

}  // namespace zelkon::bench
