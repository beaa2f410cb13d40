// The hand-off state as text: fields separated by ';', the first the form's version, each other
// a letter, '=' and its value; numbers and bytes in lower-case hex. Settings are the bytes of a
// termios, which only a program of the same build reads back. The stamp that marks this
// build's program files.
#include "platform/posix_hand_off.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "kestrova_version.hpp"

namespace kestrova {

namespace {

// The form's own number: a new one with every change of what the text holds or means (the
// fields, their order and values; the keys cross as the terminal's bytes, so a new kind of key
// changes nothing here).
constexpr std::string_view formNumber = "2";
constexpr std::string_view stampHead = "\nkestrova hand-off ";
constexpr std::string_view stampTail = ";\n";
constexpr std::size_t versionLength = versionNumber.size() + 1 + formNumber.size();

// The stamp in every program file of this build: head, version, tail, one run of bytes.
constexpr std::array<char, stampHead.size() + versionLength + stampTail.size()> makeStamp() {
    std::array<char, stampHead.size() + versionLength + stampTail.size()> stamp{};
    std::size_t at = 0;
    for (const std::string_view part :
         {stampHead, versionNumber, std::string_view("/"), formNumber, stampTail})
        for (const char c : part) stamp[at++] = c;
    return stamp;
}
[[gnu::used]] constexpr std::array buildStamp = makeStamp();

constexpr std::string_view stampText() { return {buildStamp.data(), buildStamp.size()}; }
constexpr std::string_view formVersion = stampText().substr(stampHead.size(), versionLength);

// A program file is read this far for its stamp, no further.
constexpr off_t longestProgramFile = off_t{1} << 30;

constexpr char terminalField = 't', keysField = 'k', inputField = 'i', inputBytesField = 'b',
               heldField = 's';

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
    bool sawKeys = false, sawInputBytes = false, sawHeld = false;

    bool read(char name, std::string_view value) {
        switch (name) {
        case terminalField: return readTerminal(value);
        case keysField: return readKeys(value);
        case inputField: return readInput(value);
        case inputBytesField: return readInputBytes(value);
        case heldField: return readHeld(value);
        default: return false;
        }
    }
    bool complete() const { return sawKeys && sawHeld && sawInputBytes == state.input.has_value(); }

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
        auto bytes = bytesFromHex(value);
        if (sawKeys || !bytes) return false;
        state.keyBytes = std::move(*bytes);
        sawKeys = true;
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
    bool readHeld(std::string_view value) {
        if (sawHeld) return false;
        sawHeld = true;
        if (value.empty()) return true;
        for (;;) {
            const std::size_t comma = value.find(',');
            const auto number = numberFromHex(value.substr(0, comma));
            if (!number || *number == 0 || *number >= NSIG) return false;
            state.heldSignals.push_back(static_cast<int>(*number));
            if (comma == std::string_view::npos) return true;
            value.remove_prefix(comma + 1);
        }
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

std::string_view handOffVersion() { return formVersion; }

bool isProgramOfThisBuild(const std::string& hostPath) {
    const int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const std::string_view stamp = stampText();
    std::string window;  // the end of the last block, where a stamp may start
    char block[64 * 1024];
    bool found = false;
    for (off_t read = 0; !found && read < longestProgramFile;) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        read += n;
        window.append(block, static_cast<std::size_t>(n));
        found = window.find(stamp) != std::string::npos;
        window.erase(0, window.size() - std::min(window.size(), stamp.size() - 1));
    }
    close(fd);
    return found;
}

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
    appendHex(out, std::string_view(state.keyBytes).substr(0, mostHandedKeyBytes));
    (out += ';') += heldField;
    out += '=';
    for (std::size_t i = 0; i < state.heldSignals.size(); ++i) {
        if (i > 0) out += ',';
        appendNumber(out, static_cast<unsigned long long>(state.heldSignals[i]));
    }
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
