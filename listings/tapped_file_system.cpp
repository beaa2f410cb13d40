// TappedFileSystem: the reader's handle passes each block it reads on;
// the rest is read in large blocks, since nobody waits for it a field at a time.
#include "listings/tapped_file_system.hpp"

#include <algorithm>
#include <utility>
#include <variant>
#include <vector>

namespace kestrova {
namespace {

// The bytes of one read of the rest.
constexpr std::size_t restBlock = 1 << 16;

}  // namespace

ReadResult TappedFile::read(std::uint8_t* buffer, std::size_t size) {
    if (ended_) return ReadResult{0, refusal_};
    const ReadResult read = file_->read(buffer, size);
    handedOut_ += read.count;
    if (read.count > 0 && listener_) listener_(std::span(buffer, read.count));
    if (read.refusal || read.count == 0) {
        ended_ = true;
        refusal_ = read.refusal;
    }
    return read;
}

bool TappedFile::readRest(std::optional<std::uint64_t> until) {
    std::vector<std::uint8_t> block(restBlock);
    while (!ended_) {
        if (until && handedOut_ >= *until) return false;
        const std::size_t size = until ? static_cast<std::size_t>(std::min<std::uint64_t>(
                                             block.size(), *until - handedOut_))
                                       : block.size();
        (void)read(block.data(), size);
    }
    return true;
}

OpenResult TappedFileSystem::openRead(const std::string& hostPath) {
    OpenResult opened = inner_.openRead(hostPath);
    auto* file = std::get_if<std::unique_ptr<InputFile>>(&opened);
    if (file == nullptr || *file == nullptr) return opened;
    auto tapped = std::make_unique<TappedFile>(std::move(*file));
    last_ = tapped.get();
    return std::unique_ptr<InputFile>(std::move(tapped));
}

}  // namespace kestrova
