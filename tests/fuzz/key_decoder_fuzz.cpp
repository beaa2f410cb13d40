// Fuzzes KeyDecoder with random terminal bytes. Properties: every byte is consumed (once the
// timeout has passed nothing is left over), no step loops, a key never costs less than one
// byte, and the keys do not depend on how the bytes were split into reads.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "runtime/platform/key_decoder.hpp"

namespace {

using kestrova::Key;
using kestrova::KeyDecoder;

void check(bool condition) {
    if (!condition) std::abort();
}

void drain(KeyDecoder& decoder, std::vector<Key>& keys) {
    while (std::optional<Key> key = decoder.take()) keys.push_back(*key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (bool utf8 : {true, false}) {
        KeyDecoder::Options options{.utf8 = utf8};

        // All at once.
        KeyDecoder whole(options);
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
        KeyDecoder pieces(options);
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
        KeyDecoder slow(options);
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
