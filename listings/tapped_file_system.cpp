// TappedFileSystem: the reader's handle passes each block it reads on;
// the rest is read in large blocks, since nobody waits for it a field at a time.
#include "listings/tapped_file_system.hpp"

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
    if (read.count > 0 && listener_) listener_(std::span(buffer, read.count));
    if (read.refusal || read.count == 0) {
        ended_ = true;
        refusal_ = read.refusal;
    }
    return read;
}

void TappedFile::readRest() {
    std::vector<std::uint8_t> block(restBlock);
    while (!ended_) (void)read(block.data(), block.size());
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
