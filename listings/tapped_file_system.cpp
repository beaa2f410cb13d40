// TappedFileSystem: the reader's handle reads through the tap, which passes each block on;
// the rest is read in large blocks, since nobody waits for it a field at a time.
#include "listings/tapped_file_system.hpp"

#include <utility>
#include <variant>
#include <vector>

namespace kestrova {
namespace {

// The bytes of one read of the rest.
constexpr std::size_t restBlock = 1 << 16;

// The reader's handle of a tapped file.
class TappedFile : public InputFile {
public:
    explicit TappedFile(std::shared_ptr<FileTap> tap) : tap_(std::move(tap)) {}
    ReadResult read(std::uint8_t* buffer, std::size_t size) override {
        return tap_->read(buffer, size);
    }

private:
    std::shared_ptr<FileTap> tap_;
};

}  // namespace

ReadResult FileTap::read(std::uint8_t* buffer, std::size_t size) {
    if (ended_) return ReadResult{0, refusal_};
    const ReadResult read = file_->read(buffer, size);
    if (read.count > 0 && listener_) listener_(std::span(buffer, read.count));
    if (read.refusal || read.count == 0) {
        ended_ = true;
        refusal_ = read.refusal;
    }
    return read;
}

void FileTap::readRest() {
    std::vector<std::uint8_t> block(restBlock);
    while (!ended_) (void)read(block.data(), block.size());
}

OpenResult TappedFileSystem::openRead(const std::string& hostPath) {
    OpenResult opened = inner_.openRead(hostPath);
    auto* file = std::get_if<std::unique_ptr<InputFile>>(&opened);
    if (file == nullptr || *file == nullptr) return opened;
    last_ = std::make_shared<FileTap>(std::move(*file));
    return std::unique_ptr<InputFile>(std::make_unique<TappedFile>(last_));
}

}  // namespace kestrova
