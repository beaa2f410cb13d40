// The hand-off state as text: fields separated by ';', the first the form's version, each other
// a letter, '=' and its value; numbers and bytes in lower-case hex. Settings are the bytes of a
// termios, which only a program of the same build reads back.
#include "platform/posix_hand_off.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace kestrova {

namespace {

constexpr std::string_view formVersion = "1";
constexpr char terminalField = 't', keysField = 'k', pendingField = 'p', inputField = 'i',
               inputBytesField = 'b';

constexpr char hexDigits[] = "0123456789abcdef";

void appendHex(std::string& out, std::string_view bytes) {
    for (const char c : bytes) {
        const auto b = static_cast<std::uint8_t>(c);
        out += hexDigits[b >> 4];
        out += hexDigits[b & 15];
    }
}

void appendNumber(std::string& out, unsigned long long n) {
    std::string digits;
    do {
        digits.insert(digits.begin(), hexDigits[n & 15]);
        n >>= 4;
    } while (n != 0);
    out += digits;
}

std::string_view bytesOf(const termios& settings) {
    return {reinterpret_cast<const char*>(&settings), sizeof settings};
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::optional<std::string> bytesFromHex(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = hexValue(hex[i]), low = hexValue(hex[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes += static_cast<char>(high << 4 | low);
    }
    return bytes;
}

std::optional<unsigned long long> numberFromHex(std::string_view hex) {
    if (hex.empty() || hex.size() > 16) return std::nullopt;
    unsigned long long n = 0;
    for (const char c : hex) {
        const int digit = hexValue(c);
        if (digit < 0) return std::nullopt;
        n = n << 4 | static_cast<unsigned>(digit);
    }
    return n;
}

std::optional<termios> settingsFromHex(std::string_view hex) {
    const std::optional<std::string> bytes = bytesFromHex(hex);
    if (!bytes || bytes->size() != sizeof(termios)) return std::nullopt;
    termios settings{};
    std::memcpy(&settings, bytes->data(), sizeof settings);
    return settings;
}

// Splits "a,b,c" into exactly `count` parts.
std::optional<std::vector<std::string_view>> parts(std::string_view text, std::size_t count) {
    std::vector<std::string_view> out;
    for (;;) {
        const std::size_t comma = text.find(',');
        out.push_back(text.substr(0, comma));
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    if (out.size() != count) return std::nullopt;
    return out;
}

// The fields of a state as they are read, and which of those that come once were seen. Each
// read is false for a value that is not one this build wrote.
struct HandOffReader {
    HandOffState state;
    bool sawKeys = false, sawPending = false, sawInputBytes = false;

    bool read(char name, std::string_view value) {
        switch (name) {
        case terminalField: return readTerminal(value);
        case keysField: return readKeys(value);
        case pendingField: return readPending(value);
        case inputField: return readInput(value);
        case inputBytesField: return readInputBytes(value);
        default: return false;
        }
    }
    bool complete() const {
        return sawKeys && sawPending && sawInputBytes == state.input.has_value();
    }

private:
    bool readTerminal(std::string_view value) {
        const auto p = parts(value, 3);
        if (!p) return false;
        const auto device = numberFromHex((*p)[0]);
        const auto atStart = settingsFromHex((*p)[1]);
        const auto inForce = settingsFromHex((*p)[2]);
        if (!device || !atStart || !inForce) return false;
        state.terminals.push_back({static_cast<dev_t>(*device), *atStart, *inForce});
        return true;
    }
    bool readKeys(std::string_view value) {
        const auto bytes = bytesFromHex(value);
        if (sawKeys || !bytes || bytes->size() % 2 != 0) return false;
        for (std::size_t i = 0; i < bytes->size(); i += 2) {
            const auto kind = static_cast<std::uint8_t>((*bytes)[i]);
            if (kind >= keyKindCount) return false;
            state.keys.keys.push_back(
                Key{static_cast<KeyKind>(kind), static_cast<std::uint8_t>((*bytes)[i + 1])});
        }
        sawKeys = true;
        return true;
    }
    bool readPending(std::string_view value) {
        auto bytes = bytesFromHex(value);
        if (sawPending || !bytes) return false;
        state.keys.pending = std::move(*bytes);
        sawPending = true;
        return true;
    }
    bool readInput(std::string_view value) {
        const auto p = parts(value, 2);
        if (state.input || !p) return false;
        const auto device = numberFromHex((*p)[0]), inode = numberFromHex((*p)[1]);
        if (!device || !inode) return false;
        state.input = std::pair{static_cast<dev_t>(*device), static_cast<ino_t>(*inode)};
        return true;
    }
    bool readInputBytes(std::string_view value) {
        auto bytes = bytesFromHex(value);
        if (sawInputBytes || !bytes) return false;
        state.inputBytes = std::move(*bytes);
        sawInputBytes = true;
        return true;
    }
};

}  // namespace

std::string encodeHandOff(const HandOffState& state) {
    std::string out(formVersion);
    for (const HandOffState::HandedTerminal& t : state.terminals) {
        (out += ';') += terminalField;
        out += '=';
        appendNumber(out, static_cast<unsigned long long>(t.device));
        out += ',';
        appendHex(out, bytesOf(t.atStart));
        out += ',';
        appendHex(out, bytesOf(t.inForce));
    }
    (out += ';') += keysField;
    out += '=';
    const std::size_t keys = std::min(state.keys.keys.size(), mostHandedKeys);
    for (std::size_t i = 0; i < keys; ++i) {
        const Key& key = state.keys.keys[i];
        const char pair[] = {static_cast<char>(key.kind), static_cast<char>(key.byte)};
        appendHex(out, std::string_view(pair, 2));
    }
    (out += ';') += pendingField;
    out += '=';
    appendHex(out, state.keys.pending);
    if (state.input) {
        (out += ';') += inputField;
        out += '=';
        appendNumber(out, static_cast<unsigned long long>(state.input->first));
        out += ',';
        appendNumber(out, static_cast<unsigned long long>(state.input->second));
        (out += ';') += inputBytesField;
        out += '=';
        appendHex(out, state.inputBytes);
    }
    return out;
}

std::optional<HandOffState> decodeHandOff(std::string_view text) {
    HandOffReader reader;
    bool version = false;
    for (;;) {
        const std::size_t semicolon = text.find(';');
        const std::string_view field = text.substr(0, semicolon);
        if (!version) {
            if (field != formVersion) return std::nullopt;
            version = true;
        } else if (field.size() < 2 || field[1] != '=' || !reader.read(field[0], field.substr(2))) {
            return std::nullopt;
        }
        if (semicolon == std::string_view::npos) break;
        text.remove_prefix(semicolon + 1);
    }
    if (!reader.complete()) return std::nullopt;
    return std::move(reader.state);
}

std::optional<std::pair<dev_t, ino_t>> standardInputIdentity() {
    struct stat info {};
    if (fstat(STDIN_FILENO, &info) != 0) return std::nullopt;
    return std::pair{info.st_dev, info.st_ino};
}

bool sameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

std::optional<HandOffState> takeHandOff() {
    const char* value = std::getenv(handOffVariable);
    if (value == nullptr) return std::nullopt;
    std::optional<HandOffState> state = decodeHandOff(value);
    unsetenv(handOffVariable);
    return state;
}

void leaveHandOff(const HandOffState& state) {
    setenv(handOffVariable, encodeHandOff(state).c_str(), 1);
}

void dropHandOff() { unsetenv(handOffVariable); }

}  // namespace kestrova
