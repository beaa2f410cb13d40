// PosixFileSystem with real files in a private directory: the open failures by table (a FIFO,
// a device behind a link, a socket and a directory refused without blocking), names matched
// without regard to case, the descriptor's flags, no file handles left, and program lookup.
#include "platform/posix_file_system.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/data_channel.hpp"
#include "runtime/run_time_error.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

bool runningAsRoot() { return ::geteuid() == 0; }

// A private directory that is the current one for the test, removed afterwards.
class PosixFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kestrova-files-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = fs::canonical(pattern);
        previous_ = fs::current_path();
        fs::current_path(dir_);
    }
    void TearDown() override {
        fs::current_path(previous_);
        for (const auto& entry : fs::recursive_directory_iterator(dir_))
            if (!entry.is_symlink())
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir_);
    }

    void write(const std::string& name, const std::string& bytes,
               fs::perms perms = fs::perms(0644)) {
        fs::create_directories((dir_ / name).parent_path());
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        fs::permissions(dir_ / name, perms);
    }

    // The error number of opening the name on a fresh channel table, 0 when it opens.
    int openError(const std::string& name) {
        DataChannel channels(files_);
        try {
            channels.openInput(1, name);
        } catch (const RunTimeError& error) {
            return error.number;
        }
        return 0;
    }

    std::string readFirst(const std::string& name) {
        DataChannel channels(files_);
        channels.openInput(1, name);
        return channels.readField(1);
    }

    fs::path dir_;
    fs::path previous_;
    PosixFileSystem files_;
};

// Descriptors of this process open on the path.
std::vector<int> descriptorsOn(const fs::path& path) {
    std::vector<int> found;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const fs::path target = fs::read_symlink(entry.path(), error);
        if (!error && target == path) found.push_back(std::stoi(entry.path().filename().string()));
    }
    return found;
}

// Lowers the soft limit of file handles so that no new one can be had, until it goes away.
class NoFileHandles {
public:
    NoFileHandles() {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit none = saved_;
        none.rlim_cur = 3;  // standard input, output and error only
        ::setrlimit(RLIMIT_NOFILE, &none);
    }
    ~NoFileHandles() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

private:
    rlimit saved_{};
};

TEST_F(PosixFiles, OpenFailuresByTable) {
    write("HOTEL.DAT", "Plaza\r\n");
    write("NOREAD.DAT", "x\r\n", fs::perms::none);
    fs::create_directory(dir_ / "SUBDIR");
    ASSERT_EQ(::mkfifo((dir_ / "PIPE.DAT").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", dir_ / "ZERO.DAT");
    fs::create_symlink(dir_ / "NOWHERE.DAT", dir_ / "GONE.DAT");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, (dir_ / "SOCK.DAT").c_str(), sizeof address.sun_path - 1);
    const bool haveSocket =
        ::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;

    struct Case {
        const char* label;
        const char* name;
        int error;
        bool needsNonRoot = false;
    };
    const Case cases[] = {
        {"a regular file", "HOTEL.DAT", 0},
        {"missing file", "MISSING.DAT", 53},
        {"missing directory", "NODIR\\HOTEL.DAT", 76},
        {"a file as a directory", "HOTEL.DAT\\X.DAT", 76},
        {"a link to nothing", "GONE.DAT", 53},
        {"a directory", "SUBDIR", 75},
        {"the current directory", ".", 75},
        {"a FIFO without a writer", "PIPE.DAT", 75},
        {"a device behind a link", "ZERO.DAT", 75},
        {"no read permission", "NOREAD.DAT", 75, true},
        {"a bad character", "HO|TEL.DAT", 64},
        {"drive A:", "A:HOTEL.DAT", 68},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.needsNonRoot && runningAsRoot()) continue;  // root reads every file
        EXPECT_EQ(openError(c.name), c.error);
    }
    if (haveSocket) {
        EXPECT_EQ(openError("SOCK.DAT"), 75);
    }
    ::close(sock);
}

TEST_F(PosixFiles, NamesMatchWithoutRegardToCaseExactSpellingFirst) {
    write("hotel.dat", "lower\r\n");
    write("Data/Museum.Dat", "mixed\r\n");
    write("MIX.DAT", "exact\r\n");
    write("mix.dat", "other\r\n");
    write("mIx2.dAt", "second in byte order\r\n");
    write("Mix2.Dat", "first in byte order\r\n");
    EXPECT_EQ(readFirst("HOTEL.DAT"), "lower");
    EXPECT_EQ(readFirst("data\\museum.dat"), "mixed");
    EXPECT_EQ(readFirst("mix.dat"), "exact");  // the name is MIX.DAT, which is there as written
    EXPECT_EQ(readFirst("MIX2.DAT"), "first in byte order");
    EXPECT_EQ(readFirst(dir_.string() + "/HOTEL.DAT"), "lower");
}

TEST_F(PosixFiles, FileIsReadOnlyCloseOnExecAndBlocking) {
    write("HOTEL.DAT", "Plaza\r\n");
    DataChannel channels(files_);
    channels.openInput(7, "HOTEL.DAT");
    const std::vector<int> fds = descriptorsOn(dir_ / "HOTEL.DAT");
    ASSERT_EQ(fds.size(), 1u);
    EXPECT_TRUE(::fcntl(fds[0], F_GETFD) & FD_CLOEXEC);
    const int flags = ::fcntl(fds[0], F_GETFL);
    EXPECT_EQ(flags & O_ACCMODE, O_RDONLY);
    EXPECT_FALSE(flags & O_NONBLOCK);
    channels.closeAll();
    EXPECT_TRUE(descriptorsOn(dir_ / "HOTEL.DAT").empty());
}

TEST_F(PosixFiles, ReadsAFileOfManyBlocks) {
    std::string bytes;
    for (int k = 1; k <= 300; ++k) bytes += "  Record " + std::to_string(k) + "\r\n";
    write("MANY.DAT", bytes +
                          "\x1A"
                          "after the marker\r\n");
    ASSERT_GT(bytes.size(), 6 * DataChannel::blockSize);
    DataChannel channels(files_);
    channels.openInput(1, "MANY.DAT");
    std::vector<std::string> values(300);
    channels.readFields(1, values);
    EXPECT_EQ(values.front(), "Record 1");
    EXPECT_EQ(values[149], "Record 150");
    EXPECT_EQ(values.back(), "Record 300");
    EXPECT_THROW(channels.readField(1), RunTimeError);
}

TEST_F(PosixFiles, NoFileHandleLeftIsFileNotFoundForDataAndTooManyFilesForPrograms) {
    write("HOTEL.DAT", "Plaza\r\n");
    write("velb", "#!/bin/sh\n", fs::perms(0755));
    DataChannel channels(files_);
    int dataError = 0;
    ProgramResult program;
    {
        const NoFileHandles none;
        try {
            channels.openInput(1, "HOTEL.DAT");
        } catch (const RunTimeError& error) {
            dataError = error.number;
        }
        program = files_.findProgram(ProgramLookup{dir_.string(), {"velb"}});
    }
    EXPECT_EQ(dataError, 53);
    EXPECT_EQ(program, ProgramResult(Refusal::NoHandleLeft));
}

TEST_F(PosixFiles, FindsProgramsThatCanBeStarted) {
    write("velb", "#!/bin/sh\n", fs::perms(0755));
    write("README", "text\n");
    write("EXEONLY", "#!/bin/sh\n", fs::perms(0111));
    write("both/vela", "#!/bin/sh\n", fs::perms(0755));
    write("both/Vela.exe", "#!/bin/sh\n", fs::perms(0755));
    write("both/VELA.EXE", "#!/bin/sh\n", fs::perms(0755));
    write("Bin/Run", "#!/bin/sh\n", fs::perms(0755));
    write("dangling/velb", "#!/bin/sh\n", fs::perms(0755));
    fs::create_symlink(dir_ / "nothing", dir_ / "dangling" / "Velb.exe");
    fs::create_directory(dir_ / "TOOLS");
    ASSERT_EQ(::mkfifo((dir_ / "PIPE").c_str(), 0755), 0);
    struct Case {
        const char* label;
        ProgramLookup lookup;
        ProgramResult expected;
        bool needsNonRoot = false;
    };
    const std::string dir = dir_.string();
    const std::string velb = dir + "/velb";
    const Case cases[] = {
        {"a program, upper case", {dir, {"VELB"}}, velb},
        {"a program as written", {dir, {"velb"}}, velb},
        {"the name without .EXE", {dir, {"VELB.EXE", "VELB"}}, velb},
        {"the first name before the second",
         {dir + "/both", {"VELA.EXE", "VELA"}},
         dir + "/both/VELA.EXE"},
        {"the exact spelling first", {dir + "/both", {"vela.exe"}}, dir + "/both/VELA.EXE"},
        {"a link to nothing is no entry",
         {dir + "/dangling", {"VELB.EXE", "VELB"}},
         dir + "/dangling/velb"},
        {"the directory as written first", {dir + "/TOOLS", {"RUN"}}, Refusal::NotFound},
        {"a directory matched without regard to case", {dir + "/BIN", {"RUN"}}, dir + "/Bin/Run"},
        {"missing", {dir, {"VELA.EXE", "VELA"}}, Refusal::NotFound},
        {"missing directory", {dir + "/NODIR", {"VELB"}}, Refusal::NotFound},
        {"not executable", {dir, {"README"}}, Refusal::NotExecutable},
        {"a directory", {dir, {"TOOLS.EXE", "TOOLS"}}, Refusal::NotRegularFile},
        {"a FIFO", {dir, {"PIPE"}}, Refusal::NotRegularFile},
        {"no read permission", {dir, {"EXEONLY"}}, Refusal::NoPermission, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.needsNonRoot && runningAsRoot()) continue;
        EXPECT_EQ(files_.findProgram(c.lookup), c.expected);
    }
    EXPECT_TRUE(descriptorsOn(dir_ / "velb").empty());
}

// A directory that may be searched but not listed still finds a name spelled as it is there.
TEST_F(PosixFiles, FindsProgramsInADirectoryThatCannotBeListed) {
    if (runningAsRoot()) GTEST_SKIP() << "root lists every directory";
    write("hidden/VELB", "#!/bin/sh\n", fs::perms(0755));
    fs::permissions(dir_ / "hidden", fs::perms(0311));
    const std::string hidden = (dir_ / "hidden").string();
    EXPECT_EQ(files_.findProgram(ProgramLookup{hidden, {"VELB.EXE", "VELB"}}),
              ProgramResult(hidden + "/VELB"));
    EXPECT_EQ(files_.findProgram(ProgramLookup{hidden, {"velb"}}),
              ProgramResult(Refusal::NotFound));
}

TEST_F(PosixFiles, CurrentDirectoryIsTheHostsOwn) {
    EXPECT_EQ(fs::path(files_.currentDirectory()), fs::canonical(dir_));
}

}  // namespace
}  // namespace kestrova
