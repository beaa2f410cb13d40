// PosixProcessHost: the POSIX process the program runs in: environment, standard streams,
// the command interpreter as a child (on a pseudo-terminal of the program's own, or by
// posix_spawn on the process's own streams), replacement by execve, pauses and _exit. Touches
// no setting of the program's terminal; the Terminal gives it back before an end.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix_child_terminal.hpp"
#include "platform/process_host.hpp"

namespace kestrova {

class PosixProcessHost : public ProcessHost {
public:
    // The program's own argc and argv: argv[1] onwards are passed on by a hand-off.
    PosixProcessHost(int argc, char** argv);

    std::optional<std::string> environment(std::string_view name) override;
    bool standardInputIsConsole() override;
    bool standardOutputIsConsole() override;
    // Writes everything, retrying after a signal; a closed pipe loses the rest without
    // ending the process.
    void writeStandardOutput(std::string_view bytes) override;
    void writeStandardError(std::string_view bytes) override;
    // SIGINT, SIGQUIT, SIGPIPE, SIGTERM and SIGHUP start at their defaults in the child, with
    // no signal blocked. Where the terminal lends one, the child runs on a pseudo-terminal of
    // the program's own and draws into `screen`; otherwise it uses the terminal directly, in a
    // process group of its own that has the terminal's foreground while it runs (this process
    // then ignores SIGINT and SIGQUIT until the child has ended), is ended with what it leaves
    // in its group as on the pseudo-terminal, and only its cursor is taken back.
    ChildOutcome runChild(const std::string& program, const std::vector<std::string>& arguments,
                          ChildScreen& screen) override;
    // The terminal children are run on; none: they share the process's own streams.
    void lendTerminal(ChildTerminalOwner* owner) { terminal_ = owner; }
    bool takesHandOff(const std::string& hostPath) override;
    Refusal replaceWith(const std::string& hostPath) override;
    void pauseMs(int milliseconds) override;
    [[noreturn]] void exit(int status) override;

private:
    ChildOutcome runOnOwnStreams(const std::string& program, char* const argv[],
                                 ChildScreen& screen);

    int argc_;
    char** argv_;
    ChildTerminalOwner* terminal_ = nullptr;
};

}  // namespace kestrova
