// ChildEmulator: the key wait's child's screen, kept by a terminal emulator (libvterm) of 80x25
// that starts from the program's picture. What the child writes goes through ChildOutputFilter,
// which keeps from the emulator what would crash it or make the picture depend on how the
// output was cut into reads; the emulator's cells come back as the program's: glyphs in the
// code page, colours as PC attributes, and the cursor.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "terminal/cell_grid.hpp"
#include "terminal/child_output_filter.hpp"

struct VTerm;
struct VTermScreen;
struct VTermState;

namespace kestrova {

class ChildEmulator {
public:
    // `utf8`: whether the child writes UTF-8; otherwise each byte is a Latin-1 character.
    ChildEmulator(const CellGrid& start, bool utf8);
    ~ChildEmulator();
    ChildEmulator(const ChildEmulator&) = delete;
    ChildEmulator& operator=(const ChildEmulator&) = delete;

    // One read of what the child wrote.
    void feed(std::string_view bytes);
    // What the emulator answers the child (cursor reports, device attributes), once.
    std::string takeAnswers();
    // The cells and the cursor it shows now.
    CellGrid picture() const;

    // The red, green and blue of a colour.
    using Rgb = std::array<std::uint8_t, 3>;

private:
    static void onOutput(const char* bytes, std::size_t length, void* user);
    std::uint8_t attributeAt(int row, int column, std::uint8_t& character) const;

    bool utf8_;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    VTermState* state_ = nullptr;
    std::array<Rgb, 16> palette_{};  // the emulator's ANSI colours 0-15
    std::string answers_;
    ChildOutputFilter filter_;
    std::string filtered_;
};

}  // namespace kestrova
