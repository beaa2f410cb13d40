// DataChannel: the table of data files open for reading, keyed by channel number 1-255, and
// the field rules by which a data file is read. Never writes, creates, locks or deletes a file.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/file_system.hpp"
#include "runtime/run_time_error.hpp"

namespace kestrova {

// A file name as the system sees it ("C:\GUIDE\HOTEL.DAT": the one drive, every component,
// letters a-z in upper case) and the host path that finds it ("/home/ann/guide/HOTEL.DAT":
// the current directory kept as the host spells it, the name's own components upper-cased).
struct ResolvedName {
    std::string name;
    std::string hostPath;
};

// Resolves a data or program file name against the current directory (a host path): slashes
// and backslashes both separate, "." and ".." are resolved, "C:" is the current drive. Raises
// 68 for any other drive and 64 for a forbidden character. The address is the caller's.
ResolvedName resolveFileName(std::string_view name, std::string_view currentDirectory,
                             CallSite where = CallSite::current());

// What one read statement stored before it ended: the destinations filled, from the first on,
// and the run-time error that stopped it (none when every destination was filled).
struct FieldsRead {
    std::size_t filled = 0;
    std::optional<RunTimeError> failure;
};

class DataChannel {
public:
    static constexpr int firstChannel = 1;
    static constexpr int lastChannel = 255;
    static constexpr std::size_t blockSize = 512;
    static constexpr std::size_t maxFieldLength = 32766;

    explicit DataChannel(FileSystem& files);
    ~DataChannel();
    DataChannel(const DataChannel&) = delete;
    DataChannel& operator=(const DataChannel&) = delete;

    // Opens the named data file on the channel, the name resolved against the file system's
    // data directory; no byte is read yet. Every error it raises names the file (`file`), and
    // every error of a read names the file and the record read. Raises, in this order of
    // checks: 52 empty name; 68, 64 from the name; 52 channel outside 1-255; 55 channel in use
    // or the same file open on another; 53, 76, 70, 75, 57, 71, 72 from the host; 7 no memory.
    void openInput(int channel, std::string_view name, CallSite where = CallSite::current());
    // Reads the next field of the channel by the field rules. Raises 52 for a channel that is
    // not open, 62 at the end of the file, 5 for a field that consumes more than 32766 bytes
    // (every byte counts, the blanks before it, NULs and dropped line feeds included, but not
    // the comma, CR LF or closing quote that ends it), 14 when the field cannot be stored, and
    // the host's read failures (57, 70, 75, 71, 72). So no read takes more than 32769 bytes.
    std::string readField(int channel, CallSite where = CallSite::current());
    // One read statement: tests the channel once, then reads one field into each destination
    // in turn, each stored before the next is read. After a failure the destinations from the
    // failing one on are left untouched.
    void readFields(int channel, std::span<std::string> destinations,
                    CallSite where = CallSite::current());
    // The same read statement, which ends at its first failure and returns it instead of
    // raising it, with the count of destinations filled before it: for a reader that reports
    // a file's faults rather than ending on the first.
    FieldsRead readFieldsUntilFailure(int channel, std::span<std::string> destinations,
                                      CallSite where = CallSite::current());
    // The count of the file's bytes the reads of the channel have consumed so far; a byte
    // un-read, and an end-of-file marker, is not consumed. Raises 52 for a channel not open.
    std::uint64_t bytesConsumed(int channel, CallSite where = CallSite::current()) const;
    // Closes every open channel. With none open it does nothing. Never fails.
    void closeAll() noexcept;

    std::size_t openCount() const { return channels_.size(); }

private:
    struct Channel;
    void openChannel(int channel, std::string_view name, CallSite where);
    // The open channel of that number; raises 52 when none is open on it.
    Channel& findOpenChannel(int channel, CallSite where) const;
    std::string collectField(Channel& channel, CallSite where);

    FileSystem& files_;
    std::map<int, std::unique_ptr<Channel>> channels_;
};

}  // namespace kestrova
