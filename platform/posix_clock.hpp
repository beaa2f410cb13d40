// The monotonic clock, in milliseconds: how long the console's waits last.
#pragma once

#include <time.h>

namespace kestrova {

inline long long monotonicMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace kestrova
