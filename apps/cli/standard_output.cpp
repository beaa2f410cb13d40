// endWithOutput: write(2) until the text is out, so that no failure waits in a buffer.
#include "apps/cli/standard_output.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/posix_write.hpp"

namespace kestrova {

int endWithOutput(std::string_view program, std::string_view text, int status) {
    const int error = writeFully(STDOUT_FILENO, text, neverWait);
    if (error == 0) return status;
    if (error != EPIPE)
        std::fprintf(stderr, "%.*s: write error: %s\n", static_cast<int>(program.size()),
                     program.data(), std::strerror(error));
    return writeErrorStatus;
}

}  // namespace kestrova
