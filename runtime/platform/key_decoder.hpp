// KeyDecoder: turns the bytes a terminal sends for typed keys into Keys, from tables of
// sequences. Pure: it never reads, waits or looks at a clock; time comes in through tick().
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/platform/cell_grid.hpp"
#include "runtime/platform/keyboard.hpp"
#include "runtime/platform/terminal_capabilities.hpp"

namespace kestrova {

class KeyDecoder {
public:
    // A lone Esc is the Esc key once this long has passed with no further byte.
    static constexpr int escapeTimeoutMs = 50;
    // A sequence still unfinished at this length is swallowed as one unknown key.
    static constexpr std::size_t longestSequence = 32;
    // Cursor position reports kept until taken; older ones are dropped.
    static constexpr std::size_t keptCursorReports = 4;

    struct Options {
        // Bytes 128-255 arrive as UTF-8; otherwise each is taken as a Latin-1 character.
        bool utf8 = true;
    };

    KeyDecoder() = default;
    explicit KeyDecoder(Options options) : options_(options) {}
    // Also reads the key strings of the terminal's entry, where the built-in table gives the
    // bytes no meaning.
    explicit KeyDecoder(const TerminalCapabilities& terminal);

    // Takes bytes as they came from the terminal and decodes every complete key in them.
    void feed(std::string_view bytes);
    // Time passed with no new byte. Once escapeTimeoutMs of silence follow an unfinished
    // sequence, it is decided: a lone Esc is the Esc key, anything else one unknown key.
    void tick(int elapsedMs);
    // The input has ended: decides what is unfinished at once, as the timeout would.
    void finish();
    // The next decoded key, oldest first.
    std::optional<Key> take();
    // The latest cursor position report (ESC [ row ; column R) seen since the last call.
    // Reports are never keys.
    std::optional<Position> takeCursorReport();
    // Every cursor position report seen since the last call, oldest first.
    std::vector<Position> takeCursorReports();
    // How long, in milliseconds, until an unfinished sequence is decided; nullopt when none
    // is waiting.
    std::optional<int> msUntilTimeout() const;
    // Drops every decoded key, the unfinished sequence and any report.
    void clear();

    std::size_t pendingBytes() const { return pending_.size(); }
    std::size_t pendingKeys() const { return keys_.size(); }

private:
    void decode(bool decideAll);

    Options options_{};
    std::string pending_;  // bytes of an unfinished sequence
    std::deque<Key> keys_;
    std::vector<Position> cursorReports_;
    std::vector<TerminalCapabilities::KeyString> entryKeys_;
    int silenceMs_ = 0;
};

}  // namespace kestrova
