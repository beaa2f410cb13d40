// KeyInput's two forms: a terminal's keys through the KeyDecoder, and a stream's bytes.
#include "platform/posix_key_input.hpp"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>

namespace kestrova {

namespace {

// The decoder's silence is counted no longer than this for one wait.
constexpr long long longestCountedWaitMs = 1000;

// Keys typed on a terminal, decoded from its sequences.
class TerminalKeys final : public KeyInput {
public:
    explicit TerminalKeys(const TerminalCapabilities& terminal) : decoder_(terminal) {}

    std::optional<Key> take() override { return decoder_.take(); }
    bool hasKey() const override { return decoder_.pendingKeys() > 0; }
    void read() override {
        char chunk[4096];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n > 0) {
            decoder_.feed(std::string_view(chunk, static_cast<std::size_t>(n)));
            return;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
        end();
    }
    void end() override {
        ended_ = true;
        decoder_.finish();
    }
    int waitLimitMs() const override { return decoder_.msUntilTimeout().value_or(-1); }
    void waited(long long elapsedMs) override {
        decoder_.tick(static_cast<int>(std::min(elapsedMs, longestCountedWaitMs)));
    }
    void discard() override {
        tcflush(STDIN_FILENO, TCIFLUSH);
        decoder_.clear();
    }
    void handOver(HandOffState& state) const override { state.keys = decoder_.unread(); }
    void takeOver(const HandOffState& state) override { decoder_.resumeWith(state.keys); }
    KeyDecoder* decoder() override { return &decoder_; }

private:
    KeyDecoder decoder_;
};

// Bytes from a file or a pipe, read in chunks and handed out a byte at a time.
class StreamKeys final : public KeyInput {
public:
    std::optional<Key> take() override {
        if (position_ >= length_) return std::nullopt;
        return Key{KeyKind::Byte, buffer_[position_++]};
    }
    bool hasKey() const override { return position_ < length_; }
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
