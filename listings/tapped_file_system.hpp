// TappedFileSystem: a file system that opens through another one and passes every byte a
// reader takes from an opened file on to a listener, in order, as it is read; once the reader
// is done, the rest of the file is read to its end the same way. One pass over a file so
// serves both the reader and whoever looks at all its bytes, and no file is held whole.
// Never writes anything.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "platform/file_system.hpp"

namespace kestrova {

// A file opened through the tap: the reader's handle, which passes on every block read.
class TappedFile : public InputFile {
public:
    using Listener = std::function<void(std::span<const std::uint8_t>)>;

    explicit TappedFile(std::unique_ptr<InputFile> file) : file_(std::move(file)) {}
    // Who gets the bytes read from now on.
    void listen(Listener listener) { listener_ = std::move(listener); }
    // A read of the file, its bytes passed on.
    ReadResult read(std::uint8_t* buffer, std::size_t size) override;
    // Reads what is left of the file, to its end or to the first refusal, and passes it on;
    // with `until`, only until that many bytes of the file have been handed out, when it
    // returns false if the file has more. After the end or a refusal nothing more is read:
    // every read gives the end or the refusal again.
    bool readRest(std::optional<std::uint64_t> until = std::nullopt);

private:
    std::unique_ptr<InputFile> file_;
    Listener listener_;
    bool ended_ = false;
    std::optional<Refusal> refusal_;
    std::uint64_t handedOut_ = 0;
};

class TappedFileSystem : public FileSystem {
public:
    explicit TappedFileSystem(FileSystem& inner) : inner_(inner) {}

    std::string currentDirectory() override { return inner_.currentDirectory(); }
    std::string dataDirectory() override { return inner_.dataDirectory(); }
    // A failed open is the inner file system's; an opened file is a TappedFile.
    OpenResult openRead(const std::string& hostPath) override;

    // The file of the last open that succeeded, once: the next call gives null until another
    // open succeeds. It lives as long as the handle the open returned.
    TappedFile* takeLastOpened() { return std::exchange(last_, nullptr); }

private:
    FileSystem& inner_;
    TappedFile* last_ = nullptr;
};

}  // namespace kestrova
