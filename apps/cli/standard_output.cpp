// endWithOutput: write(2) until the text is out, so that no failure waits in a buffer.
#include "apps/cli/standard_output.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kestrova {
namespace {

// 0, or the errno of the write that failed.
int writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

}  // namespace

int endWithOutput(std::string_view program, std::string_view text, int status) {
    const int error = writeAll(STDOUT_FILENO, text);
    if (error == 0) return status;
    if (error != EPIPE)
        std::fprintf(stderr, "%.*s: write error: %s\n", static_cast<int>(program.size()),
                     program.data(), std::strerror(error));
    return writeErrorStatus;
}

}  // namespace kestrova
