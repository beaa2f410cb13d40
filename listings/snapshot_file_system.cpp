// SnapshotFileSystem: the first open of a path reads the whole file in blocks; every open then
// serves those bytes from memory.
#include "listings/snapshot_file_system.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <variant>

#include "runtime/data_channel.hpp"

namespace kestrova {
namespace {

// Serves a snapshot's bytes, then its read error or the end.
class HeldFile : public InputFile {
public:
    explicit HeldFile(std::shared_ptr<const FileSnapshot> snapshot)
        : snapshot_(std::move(snapshot)) {}
    ReadResult read(std::uint8_t* buffer, std::size_t size) override {
        const std::string& bytes = snapshot_->bytes;
        if (position_ == bytes.size() && snapshot_->readError)
            return ReadResult{0, snapshot_->readError};
        const std::size_t n = std::min(size, bytes.size() - position_);
        std::memcpy(buffer, bytes.data() + position_, n);
        position_ += n;
        return ReadResult{n, std::nullopt};
    }

private:
    std::shared_ptr<const FileSnapshot> snapshot_;
    std::size_t position_ = 0;
};

std::shared_ptr<const FileSnapshot> readWhole(InputFile& file) {
    auto snapshot = std::make_shared<FileSnapshot>();
    std::array<std::uint8_t, DataChannel::blockSize> block{};
    for (;;) {
        const ReadResult n = file.read(block.data(), block.size());
        snapshot->readError = n.refusal;
        if (n.refusal || n.count == 0) break;
        snapshot->bytes.append(reinterpret_cast<const char*>(block.data()), n.count);
    }
    return snapshot;
}

}  // namespace

OpenResult SnapshotFileSystem::openRead(const std::string& hostPath) {
    auto held = held_.find(hostPath);
    if (held == held_.end()) {
        OpenResult opened = inner_.openRead(hostPath);
        auto* file = std::get_if<std::unique_ptr<InputFile>>(&opened);
        if (file == nullptr || *file == nullptr) return opened;
        held = held_.emplace(hostPath, readWhole(**file)).first;
    }
    last_ = held->second;
    return std::unique_ptr<InputFile>(std::make_unique<HeldFile>(held->second));
}

}  // namespace kestrova
