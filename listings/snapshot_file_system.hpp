// SnapshotFileSystem: a file system that reads each file whole on its first open through
// another one, keeps its bytes, and serves them on this and every later open of the same
// path. The data checker reads a file through a channel and looks at the same bytes too.
// Never writes anything.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/file_system.hpp"

namespace kestrova {

// The bytes of a file as one open read them, and the read refusal met after them (none when
// the file simply ended).
struct FileSnapshot {
    std::string bytes;
    std::optional<Refusal> readError;
};

class SnapshotFileSystem : public FileSystem {
public:
    explicit SnapshotFileSystem(FileSystem& inner) : inner_(inner) {}

    std::string currentDirectory() override { return inner_.currentDirectory(); }
    // A failed open is the inner file system's; an opened file serves the held bytes, then the
    // held read error or the end.
    OpenResult openRead(const std::string& hostPath) override;

    // The snapshot served by the last open that succeeded, once: the next call gives null
    // until another open succeeds.
    std::shared_ptr<const FileSnapshot> takeLastOpened() { return std::move(last_); }

private:
    FileSystem& inner_;
    std::map<std::string, std::shared_ptr<const FileSnapshot>> held_;
    std::shared_ptr<const FileSnapshot> last_;
};

}  // namespace kestrova
