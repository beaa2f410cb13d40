// The hand-off with real processes: the probe program as `vela` and `velb` going back and forth
// in one process with its arguments, environment and current directory, the loader message for
// a file that is not a program, and a missing program reported by the running one. At a
// terminal: keys typed ahead and keys typed in the gap reach the next program as keys, and it
// takes over only a terminal that the program before left it. Also the process host's child
// programs and their signals, and its writes to a closed pipe.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/posix_hand_off.hpp"
#include "platform/posix_process_host.hpp"

extern char** environ;

namespace kestrova {
namespace {

namespace fs = std::filesystem;

const fs::path probe = fs::path(KESTROVA_TEST_BIN_DIR) / "programs" / "hand_off_probe";

// The arguments and this process's environment with some variables added, as execve takes
// them; they point into the strings they were made from.
struct ExecVectors {
    ExecVectors(const std::vector<std::string>& arguments,
                const std::vector<std::string>& extraEnvironment) {
        for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
        environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
    }
    std::vector<std::string> environment;
    std::vector<char*> argv, envp;
};

struct Finished {
    pid_t pid = 0;
    int status = -1;  // exit status, or -1 when it did not exit
    std::string output;
};

// Starts the program in `directory` with the arguments and the extra environment variables,
// standard input from /dev/null and standard output into a pipe, and waits for it.
Finished run(const fs::path& directory, const std::vector<std::string>& arguments,
             const std::vector<std::string>& extraEnvironment) {
    ExecVectors exec(arguments, extraEnvironment);

    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    Finished finished;
    finished.pid = ::fork();
    if (finished.pid == 0) {
        const int input = ::open("/dev/null", O_RDONLY);
        if (::chdir(directory.c_str()) != 0 || input < 0) ::_exit(120);
        ::dup2(input, STDIN_FILENO);
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::close(pipeFds[0]);
        ::execve(exec.argv[0], exec.argv.data(), exec.envp.data());
        ::_exit(121);
    }
    ::close(pipeFds[1]);
    char chunk[512];
    ssize_t n;
    while ((n = ::read(pipeFds[0], chunk, sizeof chunk)) > 0)
        finished.output.append(chunk, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(finished.pid, &status, 0);
    if (WIFEXITED(status)) finished.status = WEXITSTATUS(status);
    return finished;
}

std::vector<std::string> linesOf(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class HandOff : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kestrova-hand-off-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = fs::canonical(pattern);
        std::ofstream(dir_ / "PROBE.DAT") << "probe\r\n";
        // A program of the same name on PATH is never the one started.
        fs::create_directory(dir_ / "path");
        install("path/velb");
        fs::create_directory(dir_ / "guide");
    }
    void TearDown() override { fs::remove_all(dir_); }

    void install(const std::string& name) {
        fs::copy_file(probe, dir_ / name, fs::copy_options::overwrite_existing);
        fs::permissions(dir_ / name, fs::perms(0755));
    }

    Finished runVela(int hops, const std::vector<std::string>& arguments = {}) {
        std::vector<std::string> argv{(dir_ / "guide" / "vela").string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return run(
            dir_ / "guide", argv,
            {"KESTROVA_PROBE_LOG=" + log().string(), "KESTROVA_PROBE_HOPS=" + std::to_string(hops),
             "KESTROVA_PROBE_MARK=a b=c", "PATH=" + (dir_ / "path").string()});
    }
    fs::path log() const { return dir_ / "probe.log"; }

    fs::path dir_;
};

TEST_F(HandOff, GoesBackAndForthInOneProcessKeepingArgumentsEnvironmentAndDirectory) {
    ASSERT_TRUE(fs::exists(probe)) << probe;
    install("guide/vela");
    install("guide/velb");
    std::ofstream(dir_ / "guide" / "PROBE.DAT") << "probe\r\n";

    const Finished finished = runVela(4, {"one", "two words", ""});

    EXPECT_EQ(finished.status, 0);
    EXPECT_EQ(finished.output, "");
    const std::vector<std::string> lines = linesOf(log());
    ASSERT_EQ(lines.size(), 5u);
    const std::string rest = " pid=" + std::to_string(finished.pid) +
                             " cwd=" + (dir_ / "guide").string() +
                             " mark=a b=c args=one|two words| held=0";
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], (i % 2 == 0 ? "vela" : "velb") + rest) << i;
}

TEST_F(HandOff, AFileThatIsNotAProgramEndsWithTheLoaderMessage) {
    install("guide/vela");
    std::ofstream(dir_ / "guide" / "PROBE.DAT") << "probe\r\n";
    std::ofstream(dir_ / "guide" / "velb") << "just some text\n";
    fs::permissions(dir_ / "guide" / "velb", fs::perms(0755));

    const Finished finished = runVela(1);

    EXPECT_EQ(finished.status, 255);
    EXPECT_EQ(finished.output, "\r\nrun-time error R6006\r\n- bad format on exec\r\n");
    EXPECT_EQ(linesOf(log()).size(), 1u);
}

// The program file is looked for in the current directory only; the running program reports
// its absence itself, to the redirected output, and ends with the error's number.
TEST_F(HandOff, AMissingProgramIsAFatalErrorOfTheRunningOne) {
    install("guide/vela");
    std::ofstream(dir_ / "guide" / "PROBE.DAT") << "probe\r\n";

    const Finished first = runVela(1);
    fs::remove(log());
    const Finished second = runVela(1);

    EXPECT_EQ(first.status, 53);
    const std::string_view report = "\r\nFile not found in module VELA     at address ";
    ASSERT_EQ(first.output.size(), report.size() + std::string_view("XXXX:XXXX\r\n").size());
    EXPECT_EQ(first.output.substr(0, report.size()), report);
    const std::string address = first.output.substr(report.size(), 9);
    constexpr std::string_view upperHex = "0123456789ABCDEF";
    for (std::size_t i = 0; i < address.size(); ++i)
        EXPECT_TRUE(i == 4 ? address[i] == ':' : upperHex.find(address[i]) != upperHex.npos)
            << address;
    EXPECT_EQ(first.output.substr(report.size() + 9), "\r\n");
    EXPECT_EQ(second.output, first.output);  // the same address every run
}

// A program on a pseudo-terminal of its own, its controlling terminal, 80x25. The test holds
// both sides: it types on the master and reads what the program writes, and it reads and sets
// the terminal's settings on the slave.
class OnTerminal {
public:
    OnTerminal() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        name_ = ::ptsname(master_);
        slave_ = ::open(name_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        ::ioctl(slave_, TIOCSWINSZ, &size);
    }
    // Starts the program; the settings it finds are those the test reads as before().
    void start(const fs::path& directory, const std::vector<std::string>& arguments,
               const std::vector<std::string>& extraEnvironment) {
        ::tcgetattr(slave_, &before_);
        ExecVectors exec(arguments, extraEnvironment);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setsid();
            const int terminal = ::open(name_.c_str(), O_RDWR);  // the controlling terminal
            if (terminal < 0 || ::chdir(directory.c_str()) != 0) ::_exit(120);
            for (int fd = 0; fd <= 2; ++fd) ::dup2(terminal, fd);
            ::execve(exec.argv[0], exec.argv.data(), exec.envp.data());
            ::_exit(121);
        }
    }
    ~OnTerminal() {
        if (pid_ > 0 && status_ == notEnded) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (slave_ >= 0) ::close(slave_);
        if (master_ >= 0) ::close(master_);
    }
    OnTerminal(const OnTerminal&) = delete;
    OnTerminal& operator=(const OnTerminal&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    int slave() const { return slave_; }
    void type(std::string_view keys) {
        ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    // Reads what the program wrote until the condition holds; false after a while without.
    bool waitFor(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            drain(10);
        }
        return true;
    }
    // The exit status, or 128 + the signal that ended it; -1 when it did not end.
    int wait() {
        waitFor([&] {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        });
        drain(0);
        return status_;
    }
    termios settingsBefore() const { return before_; }
    termios settingsNow() const {
        termios now{};
        ::tcgetattr(slave_, &now);
        return now;
    }
    const std::string& output() const { return output_; }

private:
    static constexpr int notEnded = -1;
    void drain(int waitMs) {
        pollfd p{master_, POLLIN, 0};
        while (::poll(&p, 1, waitMs) > 0 && (p.revents & POLLIN)) {
            char chunk[4096];
            const ssize_t n = ::read(master_, chunk, sizeof chunk);
            if (n <= 0) return;
            output_.append(chunk, static_cast<std::size_t>(n));
            waitMs = 0;
        }
    }

    int master_ = -1, slave_ = -1;
    std::string name_;
    pid_t pid_ = -1;
    int status_ = notEnded;
    termios before_{};
    std::string output_;
};

bool hasLine(const fs::path& log, std::string_view line) {
    for (const std::string& l : linesOf(log))
        if (l == line) return true;
    return false;
}

// The probe's log line that starts with `prefix`, or "".
std::string lineOf(const fs::path& log, std::string_view prefix) {
    for (const std::string& l : linesOf(log))
        if (l.rfind(prefix, 0) == 0) return l;
    return "";
}

class HandOffAtATerminal : public HandOff {
protected:
    std::vector<std::string> consoleEnvironment(int gapMs = 0) const {
        return {"KESTROVA_PROBE_CONSOLE=1", "KESTROVA_PROBE_LOG=" + log().string(),
                "KESTROVA_PROBE_GAP_MS=" + std::to_string(gapMs), "TERM=xterm-256color",
                "LANG=C.UTF-8"};
    }

    // Starts the guide's vela on the terminal and waits until its console has taken over.
    ::testing::AssertionResult startVela(OnTerminal& terminal, int gapMs = 0) const {
        terminal.start(dir_ / "guide", {(dir_ / "guide" / "vela").string()},
                       consoleEnvironment(gapMs));
        if (!terminal.started()) return ::testing::AssertionFailure() << "vela did not start";
        if (!terminal.waitFor([&] { return hasLine(log(), "vela console handoff=unset"); }))
            return ::testing::AssertionFailure() << "vela's console did not start";
        return ::testing::AssertionSuccess();
    }
};

// Keys typed ahead of the hand-off, read by `vela` and not used, reach `velb` first; keys typed
// in the gap before `velb` takes the terminal (Ctrl+C, Ctrl+\ and Ctrl+Z among them) reach it
// as keys, in order, and signal nothing. Nothing in between is echoed, and at the end the
// terminal has the settings `vela` found.
TEST_F(HandOffAtATerminal, KeysTypedAheadAndInTheGapReachTheNextProgram) {
    install("guide/vela");
    install("guide/velb");
    OnTerminal terminal;
    ASSERT_TRUE(startVela(terminal, 500));
    terminal.type("abc");  // a paste: read by vela at once
    ASSERT_TRUE(terminal.waitFor([&] { return !lineOf(log(), "velb start").empty(); }));
    const std::size_t seen = terminal.output().size();
    terminal.type("\x03\x1c\x1a");
    terminal.type("z");
    EXPECT_EQ(terminal.wait(), 0) << terminal.output();
    EXPECT_EQ(lineOf(log(), "vela took="), "vela took=a more=1");
    EXPECT_EQ(lineOf(log(), "velb start"), "velb start handoff=set");
    EXPECT_EQ(lineOf(log(), "velb console"), "velb console handoff=unset");
    EXPECT_EQ(lineOf(log(), "velb keys="), "velb keys=b c Break 0.28 0.26 z");
    EXPECT_TRUE(sameSettings(terminal.settingsNow(), terminal.settingsBefore()));
    EXPECT_EQ(terminal.output().find('z', seen), std::string::npos) << "echoed in the gap";
}

// The state left for the next program, as the test writes it for `velb` started on its own on
// a terminal left raw: taken over only where it names this terminal in the settings in force
// now; whatever it holds, it is gone from the environment once the console has started.
TEST_F(HandOffAtATerminal, OnlyAHandOffForThisTerminalIsTakenOver) {
    install("guide/velb");
    struct Case {
        std::string_view label;
        bool sameDevice, settingsInForce;
        std::string_view text;  // the variable as written; empty: the state described
        bool takenOver;
    };
    const Case cases[] = {
        {"this terminal, its settings", true, true, "", true},
        {"another terminal", false, true, "", false},
        {"settings no longer in force", true, false, "", false},
        {"not a state at all", true, true, "1;k=zz;p=", false},
        {"another version's state", true, true, "0.0/2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label));
        fs::remove(log());
        OnTerminal terminal;
        termios cooked{}, raw{};
        ::tcgetattr(terminal.slave(), &cooked);
        raw = cooked;
        ::cfmakeraw(&raw);
        ::tcsetattr(terminal.slave(), TCSANOW, &raw);
        ::tcgetattr(terminal.slave(), &raw);
        struct stat info {};
        ::fstat(terminal.slave(), &info);
        HandOffState state;
        state.terminals.push_back({c.sameDevice ? info.st_rdev : info.st_rdev + 1, cooked,
                                   c.settingsInForce ? raw : cooked});
        state.keyBytes = "q";
        std::vector<std::string> environment = consoleEnvironment();
        std::string text = encodeHandOff(state);
        if (c.text == "0.0/2") text.replace(0, handOffVersion().size(), c.text);  // whole but older
        else if (!c.text.empty()) text = c.text;
        environment.push_back(std::string(handOffVariable) + "=" + text);
        terminal.start(dir_ / "guide", {(dir_ / "guide" / "velb").string()}, environment);
        ASSERT_TRUE(terminal.started());
        ASSERT_TRUE(terminal.waitFor([&] { return hasLine(log(), "velb console handoff=unset"); }));
        terminal.type("z");
        EXPECT_EQ(terminal.wait(), 0);
        EXPECT_EQ(lineOf(log(), "velb keys="), c.takenOver ? "velb keys=q z" : "velb keys=z");
        // Given back: the settings the program before found, or else those found here.
        EXPECT_TRUE(sameSettings(terminal.settingsNow(), c.takenOver ? cooked : raw));
    }
}

// A replacement that fails after the hand-off gives the terminal back as the user had it.
TEST_F(HandOffAtATerminal, AFailedLoadGivesTheTerminalBack) {
    install("guide/vela");
    std::ofstream(dir_ / "guide" / "velb") << "just some text\n";
    fs::permissions(dir_ / "guide" / "velb", fs::perms(0755));
    OnTerminal terminal;
    ASSERT_TRUE(startVela(terminal));
    terminal.type("a");
    EXPECT_EQ(terminal.wait(), 255);
    // Written after the settings are back, so the line ends are the terminal's own again.
    EXPECT_NE(terminal.output().find("run-time error R6006\r\r\n- bad format on exec"),
              std::string::npos);
    EXPECT_TRUE(sameSettings(terminal.settingsNow(), terminal.settingsBefore()));
}

// A signal sent right after the exec, before `velb` has its handlers (the gap a slow start
// leaves), waits for them: the process ends by it with the terminal given back.
TEST_F(HandOffAtATerminal, ASignalJustAfterTheExecFindsTheTerminalGivenBack) {
    install("guide/vela");
    install("guide/velb");
    OnTerminal terminal;
    ASSERT_TRUE(startVela(terminal, 500));
    terminal.type("a");
    const fs::path exe = fs::path("/proc") / std::to_string(terminal.pid()) / "exe";
    ASSERT_TRUE(terminal.waitFor([&] {
        std::error_code error;
        return fs::read_symlink(exe, error).filename() == "velb";
    }));
    ::kill(terminal.pid(), SIGTERM);
    EXPECT_EQ(terminal.wait(), 128 + SIGTERM);
    EXPECT_EQ(lineOf(log(), "velb start"), "velb start handoff=set");  // it was in the gap
    EXPECT_TRUE(sameSettings(terminal.settingsNow(), terminal.settingsBefore()));
}

// A program file that is not one of this build's is started as any program is: the terminal
// given back first, and no hand-off variable in its environment.
TEST_F(HandOffAtATerminal, AnotherProgramGetsTheTerminalAsTheUserHadIt) {
    install("guide/vela");
    const fs::path seen = dir_ / "seen";
    std::ofstream(dir_ / "guide" / "velb")
        << "#!/bin/sh\n"
        << "{ env | grep -c KESTROVA_HAND_OFF; stty -a; } > " << seen.string() << "\nexit 3\n";
    fs::permissions(dir_ / "guide" / "velb", fs::perms(0755));
    OnTerminal terminal;
    ASSERT_TRUE(startVela(terminal));
    terminal.type("a");
    EXPECT_EQ(terminal.wait(), 3);
    EXPECT_TRUE(sameSettings(terminal.settingsNow(), terminal.settingsBefore()));
    const std::vector<std::string> lines = linesOf(seen);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "0");
    std::string words;
    for (std::size_t i = 1; i < lines.size(); ++i) words += " " + lines[i] + " ";
    for (const std::string_view mode : {" icanon ", " echo ", " isig ", " icrnl ", " opost "})
        EXPECT_NE(words.find(mode), std::string::npos) << mode << words;
}

// A screen for children that draw nothing on it.
struct BlankScreen : ChildScreen {
    const CellGrid& picture() const override { return grid; }
    void show(const CellGrid& picture) override { grid = picture; }
    CellGrid grid{};
};

volatile sig_atomic_t gInterrupts = 0;
void countInterrupt(int) { gInterrupts = gInterrupts + 1; }

// The child gets the keyboard's signals at their defaults with nothing blocked, whatever this
// process does with them; this one ignores them while it waits and has its handling back after.
TEST(ProcessHostChild, SignalsBelongToTheChildWhileItRuns) {
    std::string pattern = (fs::temp_directory_path() / "kestrova-child-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    PosixProcessHost host(0, nullptr);
    BlankScreen screen;
    const auto shell = [&](const std::string& script) {
        return host.runChild("/bin/sh", {"-c", script}, screen);
    };

    struct sigaction counting {
    }, previous{};
    counting.sa_handler = countInterrupt;
    sigemptyset(&counting.sa_mask);
    ASSERT_EQ(::sigaction(SIGINT, &counting, &previous), 0);
    gInterrupts = 0;
    EXPECT_EQ(shell("kill -INT $PPID; kill -INT $$; touch " + (dir / "a").string()),
              ChildOutcome::Ran);
    EXPECT_EQ(gInterrupts, 0);            // ignored while the child ran
    EXPECT_FALSE(fs::exists(dir / "a"));  // the child ended by its own SIGINT
    struct sigaction now {};
    ::sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, &countInterrupt);
    ::raise(SIGINT);
    EXPECT_EQ(gInterrupts, 1);

    // Ignored here, default in the child.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, nullptr);
    EXPECT_EQ(shell("kill -INT $$; touch " + (dir / "b").string()), ChildOutcome::Ran);
    EXPECT_FALSE(fs::exists(dir / "b"));
    ::sigaction(SIGINT, &previous, nullptr);

    // Blocked here, not in the child.
    sigset_t term, saved;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    ::sigprocmask(SIG_BLOCK, &term, &saved);
    EXPECT_EQ(shell("kill -TERM $$; touch " + (dir / "c").string()), ChildOutcome::Ran);
    EXPECT_FALSE(fs::exists(dir / "c"));
    ::sigprocmask(SIG_SETMASK, &saved, nullptr);

    EXPECT_EQ(shell("touch " + (dir / "d").string()), ChildOutcome::Ran);
    EXPECT_TRUE(fs::exists(dir / "d"));
    fs::remove_all(dir);
}

TEST(ProcessHostChild, AProgramThatCannotBeStartedIsNotStarted) {
    PosixProcessHost host(0, nullptr);
    BlankScreen screen;
    EXPECT_EQ(host.runChild("/nonexistent/COMMAND.COM", {"/C", "PAUSE"}, screen),
              ChildOutcome::NotStarted);
    EXPECT_EQ(host.runChild("/", {}, screen), ChildOutcome::NotStarted);
    EXPECT_EQ(host.runChild("/etc/passwd", {}, screen), ChildOutcome::NotStarted);
}

// A replacement the host refuses returns, with the kind of refusal; the process goes on.
TEST(ProcessHostReplace, ARefusedReplacementReturnsItsKind) {
    std::string pattern = (fs::temp_directory_path() / "kestrova-exec-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    std::ofstream(dir / "text") << "not a program\n";
    fs::permissions(dir / "text", fs::perms(0644));
    std::ofstream(dir / "garbage") << "\x01\x02\x03 not a program\n";
    fs::permissions(dir / "garbage", fs::perms(0755));
    PosixProcessHost host(0, nullptr);
    EXPECT_EQ(host.replaceWith((dir / "missing").string()), Refusal::NotFound);
    EXPECT_EQ(host.replaceWith((dir / "text").string()), Refusal::NoPermission);
    EXPECT_EQ(host.replaceWith(dir.string()), Refusal::NoPermission);
    EXPECT_EQ(host.replaceWith((dir / "garbage").string()), Refusal::BadFormat);
    fs::remove_all(dir);
}

TEST(ProcessHostOutput, AClosedPipeLosesTheTextWithoutEndingTheProcess) {
    struct sigaction before {};
    ::sigaction(SIGPIPE, nullptr, &before);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const int savedOutput = ::dup(STDOUT_FILENO);
    ::close(pipeFds[0]);
    ::dup2(pipeFds[1], STDOUT_FILENO);
    PosixProcessHost host(0, nullptr);
    host.writeStandardOutput("\r\nFile not found in module VELA     at address 0000:0000\r\n");
    ::dup2(savedOutput, STDOUT_FILENO);
    ::close(savedOutput);
    ::close(pipeFds[1]);
    struct sigaction now {};
    ::sigaction(SIGPIPE, nullptr, &now);
    EXPECT_EQ(now.sa_handler, before.sa_handler);
}

}  // namespace
}  // namespace kestrova
