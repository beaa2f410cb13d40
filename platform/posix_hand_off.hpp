// What one program of the guide leaves the program that replaces it in the same process, so
// that the terminal stays in raw mode across the exec and no typed key is lost: the terminals
// it had with the settings it found on them (the next program gives those back at the end)
// and those in force when it went, and what it had read and nobody had taken yet. It crosses
// the exec as one environment variable, which the started program takes out of its
// environment at once, so that no child of it ever sees it.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrova {

struct HandOffState {
    struct HandedTerminal {
        dev_t device = 0;   // st_rdev of the terminal
        termios atStart{};  // the settings the first program found
        termios inForce{};  // the settings it left in force (its raw mode)
    };
    std::vector<HandedTerminal> terminals;
    // From a terminal: the bytes read and not yet taken as keys, an unfinished sequence
    // included, as the terminal sent them; the next program decodes them itself.
    std::string keyBytes;
    // From a file or pipe: which one (st_dev and st_ino of standard input), and the bytes read
    // from it and not yet taken.
    std::optional<std::pair<dev_t, ino_t>> input;
    std::string inputBytes;
    // The ending signals the program before blocked for the crossing (those not blocked
    // already), which the started program unblocks once its handlers are in place.
    std::vector<int> heldSignals;
};

inline constexpr const char* handOffVariable = "KESTROVA_HAND_OFF";
// At most this many bytes of keys cross: the variable must stay within what exec accepts of one.
inline constexpr std::size_t mostHandedKeyBytes = 16 * 1024;

// The form's version, the first field of the text: the project's version and the form's own
// number, so that a program of another version refuses a state it may read otherwise.
std::string_view handOffVersion();
// Whether the program file holds the stamp of this build's programs, which take a hand-off
// over: only such a program is handed the raw terminal and the state. False when it cannot be
// read.
bool isProgramOfThisBuild(const std::string& hostPath);

std::string encodeHandOff(const HandOffState& state);
// nullopt for anything that is not a state this build wrote.
std::optional<HandOffState> decodeHandOff(std::string_view text);

// Standard input's file or pipe as the state names it (st_dev and st_ino); nullopt where it
// cannot be looked at.
std::optional<std::pair<dev_t, ino_t>> standardInputIdentity();

// Whether two settings are the same as a terminal holds them.
bool sameSettings(const termios& a, const termios& b);

// Takes the state out of the process's environment, whatever it holds: nullopt when there is
// none or it cannot be read.
std::optional<HandOffState> takeHandOff();
// Puts the state into the process's environment for the program about to be started; undone by
// dropHandOff() when that start fails.
void leaveHandOff(const HandOffState& state);
void dropHandOff();

}  // namespace kestrova
