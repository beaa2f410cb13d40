// MemoryFile: a data file served from bytes held in memory, so that a figure measures the
// reading and not the disk.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "platform/file_system.hpp"

namespace kestrova::bench {

class MemoryFile : public InputFile {
public:
    explicit MemoryFile(const std::string& bytes) : bytes_(bytes) {}
    ReadResult read(std::uint8_t* buffer, std::size_t size) override {
        const std::size_t n = std::min(size, bytes_.size() - position_);
        std::memcpy(buffer, bytes_.data() + position_, n);
        position_ += n;
        return {n, std::nullopt};
    }

private:
    const std::string& bytes_;  // held by the caller for as long as the file is read
    std::size_t position_ = 0;
};

}  // namespace kestrova::bench
