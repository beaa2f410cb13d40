// KeyInput: the keys of the process's standard input, in one of two forms: from a terminal,
// decoded from its byte sequences (a lone Esc after KeyDecoder::escapeTimeoutMs); from a file or
// a pipe, one Byte key per byte. Each reads what standard input holds when told that it is
// readable; none of them waits, polls or draws.
#pragma once

#include <memory>
#include <optional>

#include "platform/posix_hand_off.hpp"
#include "terminal/key.hpp"
#include "terminal/key_decoder.hpp"
#include "terminal/terminal_capabilities.hpp"

namespace kestrova {

class KeyInput {
public:
    virtual ~KeyInput() = default;
    // Standard input's keys: a terminal's when it is one, else a file's or a pipe's.
    static std::unique_ptr<KeyInput> ofStandardInput(bool fromTerminal,
                                                     const TerminalCapabilities& terminal);

    // The next key read and not yet taken.
    virtual std::optional<Key> take() = 0;
    virtual bool hasKey() = 0;
    // Reads what standard input holds now; at its end the input has ended.
    virtual void read() = 0;
    // Standard input is closed or failed: what is unfinished is decided, and the input ends.
    virtual void end() { ended_ = true; }
    bool ended() const { return ended_; }
    // How long the next wait for input may last before what is unfinished is decided (-1: for
    // as long as it takes), and how long the wait lasted.
    virtual int waitLimitMs() const { return -1; }
    virtual void waited(long long elapsedMs) { static_cast<void>(elapsedMs); }
    // Drops every key already typed and not yet taken.
    virtual void discard() = 0;
    // What was read and not yet taken, for the program started next; and the same from the
    // program before, taken before anything is read.
    virtual void handOver(HandOffState& state) const = 0;
    virtual void takeOver(const HandOffState& state) = 0;
    // The decoder of a terminal's bytes, which also sees the terminal's answers to queries;
    // none from a file or a pipe.
    virtual KeyDecoder* decoder() { return nullptr; }

protected:
    bool ended_ = false;
};

}  // namespace kestrova
