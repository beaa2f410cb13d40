// KeyInput's two forms: a terminal's keys through the KeyDecoder, and a stream's bytes.
#include "platform/posix_key_input.hpp"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <deque>
#include <string>
#include <string_view>

namespace kestrova {

namespace {

// The decoder's silence is counted no longer than this for one wait.
constexpr long long longestCountedWaitMs = 1000;

// Keys typed on a terminal, decoded from its sequences as they are taken: a byte is given to the
// decoder only when no decoded key is waiting, so that what was read and not taken is still
// the terminal's bytes, which a hand-off passes on as they are.
class TerminalKeys final : public KeyInput {
public:
    explicit TerminalKeys(const TerminalCapabilities& terminal) : decoder_(terminal) {}

    std::optional<Key> take() override {
        decodeUntilKey();
        std::optional<Key> key = decoder_.take();
        if (key && !groups_.empty() && --groups_.front().keys == 0) groups_.pop_front();
        if (key && !groups_.empty()) groups_.front().whole = false;
        return key;
    }
    bool hasKey() override {
        decodeUntilKey();
        return decoder_.pendingKeys() > 0;
    }
    void read() override {
        char chunk[4096];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n > 0) {
            unfed_.erase(0, next_);
            next_ = 0;
            unfed_.append(chunk, static_cast<std::size_t>(n));
            return;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
        end();
    }
    void end() override { ended_ = true; }
    int waitLimitMs() const override { return decoder_.msUntilTimeout().value_or(-1); }
    void waited(long long elapsedMs) override {
        decoder_.tick(static_cast<int>(std::min(elapsedMs, longestCountedWaitMs)));
    }
    void discard() override {
        tcflush(STDIN_FILENO, TCIFLUSH);
        decoder_.clear();
        unfed_.clear();
        next_ = 0;
        groups_.clear();
    }
    // The bytes of the keys decoded and not taken (a key of which some were taken is left out),
    // the unfinished sequence, then the bytes not decoded yet.
    void handOver(HandOffState& state) const override {
        std::string bytes;
        for (const Group& g : groups_)
            if (g.whole) bytes += g.bytes;
        bytes += decoder_.unfinished();
        bytes += std::string_view(unfed_).substr(next_);
        state.keyBytes = std::move(bytes);
    }
    void takeOver(const HandOffState& state) override {
        unfed_ = state.keyBytes;
        next_ = 0;
    }
    // Every byte read is given to the decoder first, so that it sees the answers among them.
    KeyDecoder* decoder() override {
        while (next_ < unfed_.size()) feedOne();
        return &decoder_;
    }

private:
    // The keys one byte completed, and the bytes they came from.
    struct Group {
        std::size_t keys;
        std::string bytes;
        bool whole = true;  // none of them taken yet
    };

    void decodeUntilKey() {
        while (decoder_.pendingKeys() == 0 && next_ < unfed_.size()) feedOne();
        // Decided once every byte is decoded: the input has ended.
        if (ended_ && next_ == unfed_.size() && decoder_.pendingKeys() == 0 && !finished_) {
            decoder_.finish();
            finished_ = true;
        }
    }
    void feedOne() {
        const std::size_t before = decoder_.pendingKeys();
        std::string bytes(decoder_.unfinished());
        bytes += unfed_[next_];
        decoder_.feed(std::string_view(unfed_).substr(next_, 1));
        ++next_;
        const std::size_t made = decoder_.pendingKeys() - before;
        if (made > 0) groups_.push_back(Group{made, std::move(bytes)});
    }

    KeyDecoder decoder_;
    std::string unfed_;  // read; from next_ on not given to the decoder yet
    std::size_t next_ = 0;
    std::deque<Group> groups_;  // the keys decoded and not taken, oldest first
    bool finished_ = false;
};

// Bytes from a file or a pipe, read in chunks and handed out a byte at a time.
class StreamKeys final : public KeyInput {
public:
    std::optional<Key> take() override {
        if (position_ >= length_) return std::nullopt;
        return Key{KeyKind::Byte, buffer_[position_++]};
    }
    bool hasKey() override { return position_ < length_; }
    void read() override {
        const ssize_t n = ::read(STDIN_FILENO, buffer_.data(), buffer_.size());
        if (n > 0) {
            length_ = static_cast<std::size_t>(n);
            position_ = 0;
            return;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
        end();
    }
    void discard() override { position_ = length_; }
    void handOver(HandOffState& state) const override {
        state.input = standardInputIdentity();
        if (!state.input) return;
        state.inputBytes.assign(buffer_.begin() + static_cast<std::ptrdiff_t>(position_),
                                buffer_.begin() + static_cast<std::ptrdiff_t>(length_));
    }
    void takeOver(const HandOffState& state) override {
        if (!state.input) return;
        length_ = std::min(state.inputBytes.size(), buffer_.size());
        position_ = 0;
        std::copy_n(state.inputBytes.begin(), length_, buffer_.begin());
    }

private:
    std::array<unsigned char, 4096> buffer_{};
    std::size_t length_ = 0;
    std::size_t position_ = 0;
};

}  // namespace

std::unique_ptr<KeyInput> KeyInput::ofStandardInput(bool fromTerminal,
                                                    const TerminalCapabilities& terminal) {
    if (fromTerminal) return std::make_unique<TerminalKeys>(terminal);
    return std::make_unique<StreamKeys>();
}

}  // namespace kestrova
