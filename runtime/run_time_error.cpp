// RunTimeError: the message table, the call-site address and the one way to raise an error.
// Never catches, reports or ends anything.
#include "runtime/run_time_error.hpp"

#include <algorithm>
#include <array>

namespace kestrova {

namespace {

struct ErrorText {
    int number;
    std::string_view message;
};

// Every error this system can meet, and the two the menu prompt shows as plain messages.
constexpr std::array errorTexts{
    ErrorText{errorNumber::illegalFunctionCall, "Illegal function call"},
    ErrorText{errorNumber::overflow, "Overflow"},
    ErrorText{errorNumber::outOfMemory, "Out of memory"},
    ErrorText{errorNumber::typeMismatch, "Type mismatch"},
    ErrorText{errorNumber::outOfStringSpace, "Out of string space"},
    ErrorText{errorNumber::badFileNameOrNumber, "Bad file name or number"},
    ErrorText{errorNumber::fileNotFound, "File not found"},
    ErrorText{errorNumber::fileAlreadyOpen, "File already open"},
    ErrorText{errorNumber::deviceIoError, "Device I/O error"},
    ErrorText{errorNumber::inputPastEndOfFile, "Input past end of file"},
    ErrorText{errorNumber::badFileName, "Bad file name"},
    ErrorText{errorNumber::tooManyFiles, "Too many files"},
    ErrorText{errorNumber::deviceUnavailable, "Device unavailable"},
    ErrorText{errorNumber::permissionDenied, "Permission denied"},
    ErrorText{errorNumber::diskNotReady, "Disk not ready"},
    ErrorText{errorNumber::diskMediaError, "Disk-media error"},
    ErrorText{errorNumber::pathFileAccessError, "Path/File access error"},
    ErrorText{errorNumber::pathNotFound, "Path not found"},
};

constexpr bool numbersAreDistinctAndInRange() {
    for (std::size_t i = 0; i < errorTexts.size(); ++i) {
        if (errorTexts[i].number < 1 || errorTexts[i].number > 255) return false;
        for (std::size_t j = i + 1; j < errorTexts.size(); ++j)
            if (errorTexts[i].number == errorTexts[j].number) return false;
    }
    return true;
}
static_assert(numbersAreDistinctAndInRange());

constexpr std::string_view unprintableError = "Unprintable error";

constexpr std::uint32_t fnvOffsetBasis = 2166136261u;
constexpr std::uint32_t fnvPrime = 16777619u;

constexpr std::uint32_t fnvStep(std::uint32_t hash, std::uint8_t byte) {
    return (hash ^ byte) * fnvPrime;
}

}  // namespace

std::string_view errorMessage(int number) {
    const auto* found = std::find_if(errorTexts.begin(), errorTexts.end(),
                                     [number](const ErrorText& e) { return e.number == number; });
    return found == errorTexts.end() ? unprintableError : found->message;
}

std::string formatAddress(std::uint32_t site) {
    constexpr std::string_view digits = "0123456789ABCDEF";
    std::string text = "0000:0000";
    int shift = 28;
    for (char& c : text) {
        if (c == ':') continue;
        c = digits[(site >> shift) & 0xF];
        shift -= 4;
    }
    return text;
}

std::uint32_t siteOf(std::string_view fileName, std::uint_least32_t line) {
    const auto slash = fileName.find_last_of("/\\");
    if (slash != std::string_view::npos) fileName.remove_prefix(slash + 1);
    std::uint32_t hash = fnvOffsetBasis;
    for (char c : fileName) hash = fnvStep(hash, static_cast<std::uint8_t>(c));
    for (int shift = 0; shift < 32; shift += 8)
        hash = fnvStep(hash, static_cast<std::uint8_t>((line >> shift) & 0xFF));
    return hash;
}

std::uint32_t siteOf(const CallSite& where) { return siteOf(where.file, where.line); }

void raiseError(int number, CallSite where) {
    // Error numbers are 1-255; the message always belongs to the number that is kept.
    const auto kept = static_cast<std::uint8_t>(number);
    throw RunTimeError{kept, errorMessage(kept), siteOf(where)};
}

}  // namespace kestrova
