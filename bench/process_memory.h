// The process's resident memory from /proc/self/status, for the timing drivers' peak-memory figures and
// the benchmark program's reports.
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

// Peak and present resident size in KiB (-1 where the system has no /proc), from one reading, so that
// the peak is never below the present size.
struct Resident {
    long peakKiB = -1;
    long nowKiB = -1;
};

inline Resident resident() {
    Resident r;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) r.peakKiB = std::stol(line.substr(6));
        if (line.rfind("VmRSS:", 0) == 0) r.nowKiB = std::stol(line.substr(6));
    }
    return r;
}

// Starts a new peak: the kernel resets the high-water mark (VmHWM) to the current resident size.
inline void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

}  // namespace zelkon::bench
