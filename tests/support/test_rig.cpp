// Test doubles for the platform layer.
#include "tests/support/test_rig.hpp"

#include <algorithm>
#include <cstring>

namespace kestrova::testing {

Key ScriptedKeyboard::nextKey() {
    if (beforeKey) beforeKey();
    if (script.empty()) return Key{KeyKind::EndOfInput, 0};
    Key key = script.front();
    script.pop_front();
    if (pendingCount > 0) --pendingCount;
    return key;
}

void ScriptedKeyboard::discardPending() {
    std::size_t n = std::min(pendingCount, script.size());
    for (std::size_t i = 0; i < n; ++i) script.pop_front();
    discarded += n;
    pendingCount = 0;
}

void ScriptedKeyboard::type(std::string_view bytes) {
    for (unsigned char c : bytes) script.push_back(Key{KeyKind::Byte, c});
}

namespace {

class MemoryFile : public InputFile {
public:
    MemoryFile(const std::string& data, std::optional<std::pair<std::size_t, Refusal>> failure,
               std::size_t chunk, int& openNow)
        : data_(data), failure_(failure), chunk_(chunk), openNow_(openNow) {
        ++openNow_;
    }
    ~MemoryFile() override { --openNow_; }
    ReadResult read(std::uint8_t* buffer, std::size_t size) override {
        if (failure_ && position_ >= failure_->first) return ReadResult{0, failure_->second};
        std::size_t end = data_.size();
        if (failure_) end = std::min(end, failure_->first);
        if (chunk_ > 0) size = std::min(size, chunk_);
        std::size_t n = std::min(size, end - std::min(end, position_));
        std::memcpy(buffer, data_.data() + position_, n);
        position_ += n;
        return ReadResult{n, std::nullopt};
    }

private:
    std::string data_;
    std::optional<std::pair<std::size_t, Refusal>> failure_;
    std::size_t chunk_;
    int& openNow_;
    std::size_t position_ = 0;
};

}  // namespace

OpenResult MemoryFileSystem::openRead(const std::string& hostPath) {
    opened.push_back(hostPath);
    if (auto f = openFailures.find(hostPath); f != openFailures.end()) return f->second;
    auto file = files.find(hostPath);
    if (file == files.end()) return Refusal::NotFound;
    std::optional<std::pair<std::size_t, Refusal>> failure;
    if (auto r = readFailures.find(hostPath); r != readFailures.end()) failure = r->second;
    return std::unique_ptr<InputFile>(
        std::make_unique<MemoryFile>(file->second, failure, readChunk, openNow));
}

ProgramResult MemoryFileSystem::findProgram(const ProgramLookup& lookup) {
    lookups.push_back(lookup);
    for (const std::string& name : lookup.names) {
        const std::string hostPath =
            lookup.directory == "/" ? "/" + name : lookup.directory + "/" + name;
        if (auto f = programFailures.find(hostPath); f != programFailures.end()) return f->second;
        if (programs.contains(hostPath)) return hostPath;
    }
    return Refusal::NotFound;
}

std::optional<std::string> RecordingHost::environment(std::string_view name) {
    auto it = env.find(std::string(name));
    if (it == env.end()) return std::nullopt;
    return it->second;
}

ChildOutcome RecordingHost::runChild(const std::string& program,
                                     const std::vector<std::string>& arguments,
                                     ChildScreen& screen) {
    children.push_back(Child{program, arguments});
    if (childOutcome != ChildOutcome::Ran) return childOutcome;
    if (whileChildRuns) whileChildRuns();
    if (childDraws) childDraws(screen);
    return childOutcome;
}

Refusal RecordingHost::replaceWith(const std::string& hostPath) {
    if (replaceRefusal) return *replaceRefusal;
    throw ProcessReplaced{hostPath};
}

}  // namespace kestrova::testing
