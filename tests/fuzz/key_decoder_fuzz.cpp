// Fuzzes KeyDecoder with random terminal bytes. Properties: every byte is consumed (once the
// timeout has passed nothing is left over), no step loops, a key never costs less than one
// byte, and the keys do not depend on how the bytes were split into reads; also with key strings
// of a terminal's entry beside the built-in table (some longer than what the table reads).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "terminal/key_decoder.hpp"

namespace {

using kestrova::Key;
using kestrova::KeyDecoder;
using kestrova::KeyKind;
using kestrova::TerminalCapabilities;

TerminalCapabilities withEntryKeys() {
    TerminalCapabilities terminal;
    terminal.keys = {
        {"\x1b[99~", Key{KeyKind::Delete}}, {"\x1b[[Z", Key{KeyKind::Function, 5}},
        {"\x1b[9~x", Key{KeyKind::Home}},   {"\x1b[9~xy", Key{KeyKind::End}},
        {"\x1bOw", Key{KeyKind::Insert}},   {"\x1b[1;5D", Key{KeyKind::CtrlLeft}},
        {"\x1b[Pz", Key{KeyKind::PageUp}},
    };
    return terminal;
}

void check(bool condition) {
    if (!condition) std::abort();
}

void drain(KeyDecoder& decoder, std::vector<Key>& keys) {
    while (std::optional<Key> key = decoder.take()) keys.push_back(*key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    static const TerminalCapabilities entry = withEntryKeys();
    for (int variant = 0; variant < 3; ++variant) {
        auto makeDecoder = [&] {
            return variant < 2 ? KeyDecoder(KeyDecoder::Options{.utf8 = variant == 0})
                               : KeyDecoder(entry);
        };

        // All at once.
        KeyDecoder whole = makeDecoder();
        std::vector<Key> wholeKeys;
        whole.feed(bytes);
        drain(whole, wholeKeys);
        check(whole.pendingBytes() < KeyDecoder::longestSequence);
        whole.tick(KeyDecoder::escapeTimeoutMs);
        drain(whole, wholeKeys);
        check(whole.pendingBytes() == 0);
        check(!whole.msUntilTimeout().has_value());
        check(wholeKeys.size() <= size);

        // In reads of varying length, with silences shorter than the timeout between them.
        KeyDecoder pieces = makeDecoder();
        std::vector<Key> pieceKeys;
        std::size_t at = 0;
        for (std::size_t n = 0; at < size; ++n) {
            const std::size_t length = 1 + (n * 7 + static_cast<std::uint8_t>(bytes[at])) % 5;
            pieces.feed(bytes.substr(at, length));
            at += length;
            pieces.tick(KeyDecoder::escapeTimeoutMs - 1);
            drain(pieces, pieceKeys);
        }
        pieces.tick(KeyDecoder::escapeTimeoutMs);
        drain(pieces, pieceKeys);
        check(pieces.pendingBytes() == 0);
        check(pieceKeys == wholeKeys);

        // With the timeout passing after every byte, every byte is still consumed.
        KeyDecoder slow = makeDecoder();
        std::vector<Key> slowKeys;
        for (char byte : bytes) {
            slow.feed(std::string_view(&byte, 1));
            slow.tick(KeyDecoder::escapeTimeoutMs);
            check(slow.pendingBytes() == 0);
            drain(slow, slowKeys);
        }
        check(slowKeys.size() <= size);
    }
    return 0;
}
