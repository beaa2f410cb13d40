// MemoryFile: a data file served from bytes held in memory, so that a figure measures the
// reading and not the disk; NulFile: one of NULs only, of any size, held nowhere.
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

// A data file of `size` NUL bytes, made as it is read, as a sparse file of gigabytes reads.
class NulFile : public InputFile {
public:
    explicit NulFile(std::uint64_t size) : left_(size) {}
    ReadResult read(std::uint8_t* buffer, std::size_t size) override {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(size, left_));
        std::memset(buffer, 0, n);
        left_ -= n;
        return {n, std::nullopt};
    }

private:
    std::uint64_t left_;
};

}  // namespace kestrova::bench
