// KeyDecoder: turns the bytes a terminal sends for typed keys into Keys, from tables of
// sequences; the replies among them that are no keys go to its TerminalReplies. Pure: it never
// reads, waits or looks at a clock; time comes in through tick().
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/cell_grid.hpp"
#include "terminal/key.hpp"
#include "terminal/terminal_capabilities.hpp"
#include "terminal/terminal_replies.hpp"

namespace kestrova {

class KeyDecoder {
public:
    // A lone Esc is the Esc key once this long has passed with no further byte.
    static constexpr int escapeTimeoutMs = 50;
    // A sequence still unfinished at this length is swallowed as one unknown key.
    static constexpr std::size_t longestSequence = 32;
    // Cursor position reports kept until taken; older ones are dropped.
    static constexpr std::size_t keptCursorReports = TerminalReplies::keptCursorReports;
    // The most of a tab stop report's text that is kept; a longer one is dropped.
    static constexpr std::size_t longestTabStopReport = TerminalReplies::longestTabStopReport;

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
    // Every cursor position report (ESC [ row ; column R) seen since the last call, oldest
    // first; only the last keptCursorReports are kept. Reports are never keys.
    std::vector<Position> takeCursorReports() { return replies_.takeCursorReports(); }
    // The latest tab stop report (DECTABSR: DCS 2 $ u, the columns of the stops separated by
    // '/', ST) seen since the last call: the columns, ascending. The one control string the
    // decoder keeps; every other DCS, OSC, SOS, PM and APC string is dropped whole.
    std::optional<std::vector<int>> takeTabStopReport() { return replies_.takeTabStopReport(); }
    // How long, in milliseconds, until an unfinished sequence is decided; nullopt when none
    // is waiting.
    std::optional<int> msUntilTimeout() const;
    // Drops every decoded key, the unfinished sequence and any report.
    void clear();

    // What was read and not yet taken: the decoded keys, oldest first, and the bytes of an
    // unfinished sequence. resumeWith() gives them to a decoder that has read nothing yet, which
    // then goes on where the other one stopped.
    struct Unread {
        std::vector<Key> keys;
        std::string pending;
        friend bool operator==(const Unread&, const Unread&) = default;
    };
    Unread unread() const;
    void resumeWith(const Unread& unread);

    std::size_t pendingBytes() const { return pending_.size(); }
    // The bytes of the unfinished sequence, as unread() has them.
    std::string_view unfinished() const {
        return replies_.inString() ? std::string_view() : std::string_view(pending_);
    }
    std::size_t pendingKeys() const { return keys_.size(); }

private:
    void decode(bool decideAll);

    Options options_{};
    std::string pending_;  // bytes of an unfinished sequence
    std::deque<Key> keys_;
    TerminalReplies replies_;
    std::vector<TerminalCapabilities::KeyString> entryKeys_;
    int silenceMs_ = 0;
};

}  // namespace kestrova
