// writeFully: the one loop that puts bytes out through write(2), again after a signal, for the
// terminal, the child's terminal, standard output and the signal handlers' restore.
#pragma once

#include <string_view>

namespace kestrova {

// How long writeFully waits for a full non-blocking descriptor to take more.
inline constexpr int waitUntilWritable = -1;  // as long as it takes
inline constexpr int neverWait = 0;           // not at all: what does not fit is not written

// Writes all of `bytes` to `fd`. A descriptor that is full (EAGAIN) is waited for up to
// `fullWaitMs` milliseconds at a time. Returns 0 when everything went out, otherwise the errno
// of the write (or wait) that stopped it. Async-signal-safe: the handlers use it.
int writeFully(int fd, std::string_view bytes, int fullWaitMs);

}  // namespace kestrova
