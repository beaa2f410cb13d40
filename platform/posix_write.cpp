#include "platform/posix_write.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace kestrova {

int writeFully(int fd, std::string_view bytes, int fullWaitMs) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0) return EIO;
        if (errno == EINTR) continue;
        if (errno != EAGAIN || fullWaitMs == neverWait) return errno;
        pollfd writable{fd, POLLOUT, 0};
        const int ready = poll(&writable, 1, fullWaitMs);
        if (ready == 0) return EAGAIN;
        if (ready < 0 && errno != EINTR) return errno;
    }
    return 0;
}

}  // namespace kestrova
