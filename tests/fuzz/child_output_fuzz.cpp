// Feeds what a key wait's child might write, cut into reads at any points, through the child's
// terminal emulator into the program's cells. Nothing it writes may crash the program or leave
// the cursor off the screen, and the picture does not depend on how the bytes were cut into
// reads: the same bytes in one read give the same cells.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/child_emulator.hpp"
#include "terminal/cell_grid.hpp"

namespace {

using kestrova::Cell;
using kestrova::CellGrid;

void check(bool condition) {
    if (!condition) std::abort();
}

// The program's page: yellow on blue, with a box corner and a blinking cell to be kept or moved.
CellGrid startPicture() {
    CellGrid grid{};
    for (Cell& cell : grid.cells) cell = Cell{' ', 0x1E};
    grid.at(2, 10) = Cell{0xC9, 0x1E};
    grid.at(2, 11) = Cell{'A', 0x8C};
    grid.at(25, 80) = Cell{'Z', 0x70};
    grid.cursor = kestrova::Position{12, 40};
    return grid;
}

// What the emulator shows after the reads.
CellGrid emulated(const std::vector<std::string>& reads, bool utf8) {
    static const CellGrid start = startPicture();
    kestrova::ChildEmulator emulator(start, utf8);
    for (const std::string& bytes : reads) emulator.feed(bytes);
    return emulator.picture();
}

}  // namespace

// The first byte chooses the locale (bit 0) and how the rest is cut: each following byte of the
// cut list (up to the first 0xFF) is the length of one read.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool utf8 = (data[0] & 1) == 0;
    std::size_t at = 1;
    std::vector<std::size_t> cuts;
    while (at < size && data[at] != 0xFF && cuts.size() < 64) cuts.push_back(data[at++]);
    if (at < size) ++at;
    const std::string bytes(reinterpret_cast<const char*>(data + at), size - at);

    std::vector<std::string> reads;
    std::size_t from = 0;
    for (const std::size_t length : cuts) {
        if (from >= bytes.size()) break;
        reads.push_back(bytes.substr(from, length));
        from += length;
    }
    if (from < bytes.size()) reads.push_back(bytes.substr(from));

    const CellGrid cut = emulated(reads, utf8);
    check(cut.cursor.row >= 1 && cut.cursor.row <= kestrova::screenRows);
    check(cut.cursor.column >= 1 && cut.cursor.column <= kestrova::screenColumns);
    const CellGrid whole = emulated({bytes}, utf8);
    check(whole == cut);
    return 0;
}
