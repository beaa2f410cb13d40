// DataChannel: the table of data files open for reading, keyed by channel number 1-255, and
// the field rules by which a data file is read. Never writes, creates, locks or deletes a file.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "runtime/platform/file_system.hpp"

namespace kestrova {

class DataChannel {
public:
    static constexpr std::size_t blockSize = 512;
    static constexpr std::size_t maxFieldLength = 32766;

    explicit DataChannel(FileSystem& files);
    ~DataChannel();
    DataChannel(const DataChannel&) = delete;
    DataChannel& operator=(const DataChannel&) = delete;

    // Opens the named data file on the channel. Raises 52, 55, 64, 68, 53, 76, 70, 75, 7 ...
    void openInput(int channel, std::string_view name);
    // Reads the next field of the channel by the field rules. Raises 52 or 62 ...
    std::string readField(int channel);
    // One read statement: tests the channel once, then reads one field into each destination
    // in turn, each stored before the next is read.
    void readFields(int channel, std::span<std::string> destinations);
    // Closes every open channel. With none open it does nothing.
    void closeAll();

    std::size_t openCount() const { return channels_.size(); }

    // The resolved name a data file name stands for ("C:\..."), or raises 64 / 68.
    // Exposed for the program hand-off, which resolves program file names the same way.
    std::string resolveName(std::string_view name) const;

private:
    struct Channel;
    FileSystem& files_;
    std::map<int, std::unique_ptr<Channel>> channels_;
};

}  // namespace kestrova
