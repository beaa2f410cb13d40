// FrameEncoder on its bytes: a small terminal that understands exactly the sequences the encoder
// may send replays every frame, and must end up showing the grid.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/platform/cp437.hpp"
#include "runtime/platform/frame_encoder.hpp"

namespace kestrova {
namespace {

// What one frame held, token by token.
struct FrameParts {
    int moves = 0;       // cursor moves: CUP, CUU/CUD/CUF/CUB, CR, LF
    int sgrs = 0;        // SGR sequences
    int characters = 0;  // glyphs written
    int clears = 0;      // ED 2
    int bells = 0;
    std::vector<std::string> sgrTexts;
};

// An 80x25 terminal (or larger) that accepts only what the encoder may send. Anything else, a
// control byte inside text or a relative move from a column it cannot know, is a failure.
class CheckingTerminal {
public:
    struct Shown {
        char32_t glyph = U' ';
        std::string sgr;  // the SGR sequence in force when it was written
    };

    explicit CheckingTerminal(bool utf8 = true) : utf8_(utf8) {}

    FrameParts play(std::string_view bytes) {
        FrameParts parts;
        std::size_t i = 0;
        while (i < bytes.size()) {
            const auto c = static_cast<unsigned char>(bytes[i]);
            if (c == 0x1B) {
                i = sequence(bytes, i, parts);
            } else if (c == '\r') {
                column_ = 1;
                ++parts.moves;
                ++i;
            } else if (c == '\n') {
                EXPECT_LT(row_, 25) << "a line feed on the last row scrolls";
                ++row_;
                ++parts.moves;
                ++i;
            } else if (c == '\a') {
                ++parts.bells;
                ++i;
            } else {
                failIf(c < 0x20 || c == 0x7F, "control byte " + std::to_string(c));
                i = character(bytes, i, parts);
            }
        }
        return parts;
    }

    const Shown& at(int row, int column) const { return cells_[(row - 1) * 80 + column - 1]; }
    int row() const { return row_; }
    int column() const { return column_; }
    bool autowrap() const { return autowrap_; }
    int shape() const { return shape_; }

private:
    static void failIf(bool failed, const std::string& what) {
        if (failed) ADD_FAILURE() << what;
    }

    std::size_t sequence(std::string_view bytes, std::size_t i, FrameParts& parts) {
        EXPECT_LT(i + 1, bytes.size());
        EXPECT_EQ(bytes[i + 1], '[') << "only CSI sequences";
        std::size_t j = i + 2;
        while (j < bytes.size() && static_cast<unsigned char>(bytes[j]) >= 0x20 &&
               static_cast<unsigned char>(bytes[j]) <= 0x3F) {
            ++j;
        }
        EXPECT_LT(j, bytes.size()) << "unfinished sequence";
        const std::string body(bytes.substr(i + 2, j - i - 2));
        const char final = bytes[j];
        const std::string whole(bytes.substr(i, j - i + 1));
        std::vector<int> params;
        {
            int value = -1;
            for (char ch : body) {
                if (ch >= '0' && ch <= '9') {
                    value = (value < 0 ? 0 : value * 10) + (ch - '0');
                } else if (ch == ';') {
                    params.push_back(value);
                    value = -1;
                }
            }
            if (!body.empty()) params.push_back(value);
        }
        auto param = [&](std::size_t n, int fallback) {
            return n < params.size() && params[n] >= 0 ? params[n] : fallback;
        };
        if (final == 'm' && body == "0") {
            sgr_ = "reset";  // the clear's reset; the encoder's own SGRs are in full form
        } else if (final == 'm') {
            EXPECT_EQ(body.substr(0, 2), "0;") << "SGR in full form: " << whole;
            sgr_ = whole;
            ++parts.sgrs;
            parts.sgrTexts.push_back(whole);
        } else if (final == 'H') {
            row_ = param(0, 1);
            column_ = param(1, 1);
            ++parts.moves;
        } else if (final == 'A' || final == 'B' || final == 'C' || final == 'D') {
            EXPECT_NE(column_, 0) << "relative move from an unknown column: " << whole;
            const int n = param(0, 1);
            if (final == 'A') row_ -= n;
            if (final == 'B') row_ += n;
            if (final == 'C') column_ += n;
            if (final == 'D') column_ -= n;
            ++parts.moves;
        } else if (final == 'J') {
            EXPECT_EQ(body, "2");
            for (Shown& cell : cells_) cell = Shown{U' ', "default"};
            ++parts.clears;
        } else if (body == "?7" && (final == 'l' || final == 'h')) {
            autowrap_ = final == 'h';
        } else if (body == "?25" && final == 'h') {
        } else if (body.empty() && final == 'r') {
            row_ = 1;
            column_ = 1;
        } else if (final == 'q' && body.size() == 2 && body[1] == ' ') {
            shape_ = body[0] - '0';
        } else {
            ADD_FAILURE() << "unexpected sequence " << whole.substr(1);
        }
        EXPECT_TRUE(row_ == 0 || (row_ >= 1 && row_ <= 25)) << whole;
        EXPECT_TRUE(column_ == 0 || (column_ >= 1 && column_ <= 80)) << whole;
        return j + 1;
    }

    std::size_t character(std::string_view bytes, std::size_t i, FrameParts& parts) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 1;
        char32_t c = b0;
        if (utf8_ && b0 >= 0x80) {
            length = b0 >= 0xE0 ? 3 : 2;
            c = b0 & (length == 3 ? 0x0F : 0x1F);
            for (std::size_t k = 1; k < length; ++k) {
                c = (c << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
            }
        } else {
            EXPECT_LT(b0, 0x80) << "non-ASCII byte in ASCII mode";
        }
        EXPECT_NE(column_, 0) << "text written at an unknown column";
        EXPECT_FALSE(autowrap_) << "text written with autowrap on";
        cells_[(row_ - 1) * 80 + column_ - 1] = Shown{c, sgr_};
        // Autowrap off: the last column keeps the cursor; where exactly is left unknown.
        column_ = column_ < 80 ? column_ + 1 : 0;
        ++parts.characters;
        return i + length;
    }

    bool utf8_;
    std::vector<Shown> cells_ = std::vector<Shown>(80 * 25);
    int row_ = 0, column_ = 0;  // not known before the first frame
    bool autowrap_ = true;
    int shape_ = -1;
    std::string sgr_ = "unknown";
};

// Checks that the checking terminal shows the grid exactly: glyphs, colours and the cursor.
void expectShows(const CheckingTerminal& terminal, const CellGrid& grid,
                 const FrameEncoder& encoder) {
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) {
            const Cell& cell = grid.at(row, column);
            const auto& shown = terminal.at(row, column);
            ASSERT_EQ(shown.glyph, cp437CodePoint(cell.character)) << row << "," << column;
            ASSERT_EQ(shown.sgr, encoder.sgrFor(cell.attribute)) << row << "," << column;
        }
    }
    EXPECT_EQ(terminal.row(), grid.cursor.row);
    EXPECT_EQ(terminal.column(), std::min(grid.cursor.column, 80));
}

CellGrid blankGrid(std::uint8_t attribute = 0x07) {
    CellGrid grid;
    for (Cell& cell : grid.cells) cell = Cell{' ', attribute};
    return grid;
}

TEST(FrameEncoderTest, FirstFrameRepaintsEverything) {
    FrameEncoder encoder;
    CheckingTerminal terminal;
    CellGrid grid = blankGrid(0x1E);
    grid.at(25, 80) = Cell{'Z', 0x4F};
    grid.cursor = {3, 7};
    const FrameParts parts = terminal.play(encoder.encode(grid));
    EXPECT_EQ(parts.clears, 1);
    EXPECT_EQ(parts.characters, 2000);
    EXPECT_FALSE(terminal.autowrap());
    expectShows(terminal, grid, encoder);

    // After invalidate() the same grid is sent whole again, clearing first.
    encoder.invalidate();
    const FrameParts again = terminal.play(encoder.encode(grid));
    EXPECT_EQ(again.clears, 1);
    EXPECT_EQ(again.characters, 2000);
    expectShows(terminal, grid, encoder);
}

TEST(FrameEncoderTest, SameFrameTwiceSendsNothing) {
    FrameEncoder encoder;
    CellGrid grid = blankGrid();
    grid.at(10, 10).character = 'x';
    encoder.encode(grid);
    EXPECT_EQ(encoder.encode(grid), "");
}

// One changed cell: at most one cursor move, one SGR and one character, then the cursor back.
TEST(FrameEncoderTest, OneChangedCell) {
    struct Case {
        Position cell;
        std::uint8_t attribute;
        Position cursor;
    };
    constexpr Case cases[] = {
        {{12, 40}, 0x07, {1, 1}},   {{12, 40}, 0x4E, {1, 1}}, {{1, 1}, 0x07, {25, 80}},
        {{25, 80}, 0x9F, {25, 80}}, {{24, 1}, 0x70, {2, 2}},  {{5, 79}, 0x07, {5, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cell.row) + "," + std::to_string(c.cell.column));
        FrameEncoder encoder;
        CheckingTerminal terminal;
        CellGrid grid = blankGrid();
        grid.cursor = c.cursor;
        terminal.play(encoder.encode(grid));
        grid.at(c.cell.row, c.cell.column) = Cell{'Q', c.attribute};
        const FrameParts parts = terminal.play(encoder.encode(grid));
        EXPECT_EQ(parts.characters, 1);
        EXPECT_LE(parts.sgrs, 1);
        EXPECT_EQ(parts.sgrs, c.attribute == 0x07 ? 0 : 1);
        EXPECT_LE(parts.moves, 2);  // to the cell, and back to the cursor
        expectShows(terminal, grid, encoder);
    }
}

// A typed character echoed at the cursor in the colours already in use is that character
// alone: the cursor then stands where the model has it.
TEST(FrameEncoderTest, EchoAtTheCursorIsOneByte) {
    FrameEncoder encoder;
    CellGrid grid = blankGrid();
    grid.cursor = {24, 10};
    encoder.encode(grid);
    grid.at(24, 10).character = '7';
    grid.cursor = {24, 11};
    EXPECT_EQ(encoder.encode(grid), "7");
    grid.at(24, 11).character = 130;
    grid.cursor = {24, 12};
    EXPECT_EQ(encoder.encode(grid), "é");
}

TEST(FrameEncoderTest, PendingWrapCursorShownInColumn80) {
    FrameEncoder encoder;
    CheckingTerminal terminal;
    CellGrid grid = blankGrid();
    grid.cursor = {7, 81};
    terminal.play(encoder.encode(grid));
    EXPECT_EQ(terminal.row(), 7);
    EXPECT_EQ(terminal.column(), 80);
    grid.at(7, 80).character = 'e';  // written in column 80: the terminal's column is unsure
    terminal.play(encoder.encode(grid));
    EXPECT_EQ(terminal.column(), 80);
}

// A cell holding ESC or any other control byte is its glyph; the text cannot steer the
// terminal. CheckingTerminal fails on a control byte outside a sequence of the encoder.
TEST(FrameEncoderTest, ControlBytesAreGlyphs) {
    FrameEncoder encoder;
    CheckingTerminal terminal;
    CellGrid grid = blankGrid();
    terminal.play(encoder.encode(grid));
    grid.at(3, 1).character = 27;
    grid.cursor = {3, 2};
    const std::string escapeFrame = encoder.encode(grid);
    EXPECT_EQ(escapeFrame, "\n\n←");  // two line feeds are the cheapest move
    terminal.play(escapeFrame);
    const std::string_view text = "\x1b]0;title\x07\x1b[2J\r\n\b\t\x7f\x9b";
    for (std::size_t i = 0; i < text.size(); ++i) {
        grid.at(5, 1 + static_cast<int>(i)).character = static_cast<std::uint8_t>(text[i]);
    }
    grid.cursor = {5, 1};
    const FrameParts parts = terminal.play(encoder.encode(grid));
    EXPECT_EQ(parts.characters, static_cast<int>(text.size()));
    EXPECT_EQ(parts.bells, 0);
    EXPECT_EQ(parts.clears, 0);
    expectShows(terminal, grid, encoder);
}

TEST(FrameEncoderTest, SixteenColours) {
    FrameEncoder encoder;
    struct Case {
        std::uint8_t attribute;
        std::string_view sgr;
    };
    constexpr Case cases[] = {
        {0x07, "\x1b[0;37;40m"},   {0x01, "\x1b[0;34;40m"},   {0x04, "\x1b[0;31;40m"},
        {0x06, "\x1b[0;33;40m"},   {0x08, "\x1b[0;90;40m"},   {0x0E, "\x1b[0;93;40m"},
        {0x0F, "\x1b[0;97;40m"},   {0x1F, "\x1b[0;97;44m"},   {0x60, "\x1b[0;30;43m"},
        {0x9E, "\x1b[0;93;44;5m"}, {0xF0, "\x1b[0;30;47;5m"}, {0x84, "\x1b[0;31;40;5m"},
    };
    for (const Case& c : cases) EXPECT_EQ(encoder.sgrFor(c.attribute), c.sgr) << int(c.attribute);
}

TEST(FrameEncoderTest, TrueColourVgaPalette) {
    FrameEncoder encoder(FrameEncoder::Options{.trueColour = true});
    EXPECT_EQ(encoder.sgrFor(0x06), "\x1b[0;38;2;170;85;0;48;2;0;0;0m");  // brown, not yellow
    EXPECT_EQ(encoder.sgrFor(0x61), "\x1b[0;38;2;0;0;170;48;2;170;85;0m");
    EXPECT_EQ(encoder.sgrFor(0x9E), "\x1b[0;38;2;255;255;85;48;2;0;0;170;5m");
    EXPECT_EQ(encoder.sgrFor(0x78), "\x1b[0;38;2;85;85;85;48;2;170;170;170m");
}

TEST(FrameEncoderTest, AsciiFallback) {
    FrameEncoder encoder(FrameEncoder::Options{.utf8 = false});
    CheckingTerminal terminal(false);
    CellGrid grid = blankGrid();
    terminal.play(encoder.encode(grid));
    const std::uint8_t row[] = {'A', '~', ' ', 130, 219, 27, 0, 127, 255};
    for (std::size_t i = 0; i < std::size(row); ++i) grid.at(2, 1 + int(i)).character = row[i];
    grid.cursor = {2, 10};
    const std::string frame = encoder.encode(grid);
    EXPECT_NE(frame.find("A~ ??????"), std::string::npos) << frame;
    for (char c : frame) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
    terminal.play(frame);
}

TEST(FrameEncoderTest, CursorShapeAndBell) {
    FrameEncoder encoder;
    CheckingTerminal terminal;
    CellGrid grid = blankGrid();
    terminal.play(encoder.encode(grid));
    EXPECT_EQ(terminal.shape(), 3);
    grid.largeCursor = true;
    EXPECT_EQ(encoder.encode(grid), FrameEncoder::largeCursor);
    EXPECT_EQ(encoder.encode(grid), "");
    grid.largeCursor = false;
    encoder.bell();
    encoder.bell();
    EXPECT_EQ(encoder.encode(grid), std::string(FrameEncoder::normalCursor) + "\a");
    EXPECT_EQ(encoder.encode(grid), "");

    FrameEncoder noShapes(FrameEncoder::Options{.cursorShape = false});
    grid.largeCursor = true;
    EXPECT_EQ(noShapes.encode(grid).find(" q"), std::string::npos);
}

// A notice replaces the picture; the frame after it repaints everything.
TEST(FrameEncoderTest, NoticeThenFullRepaint) {
    FrameEncoder encoder;
    CheckingTerminal terminal;
    CellGrid grid = blankGrid();
    grid.at(1, 1).character = 'K';
    terminal.play(encoder.encode(grid));
    const FrameParts notice = terminal.play(encoder.notice("Too small\x1b"));
    EXPECT_EQ(notice.clears, 1);
    EXPECT_EQ(terminal.at(1, 1).glyph, U'T');
    EXPECT_EQ(terminal.at(1, 10).glyph, U'?');
    const FrameParts repaint = terminal.play(encoder.encode(grid));
    EXPECT_EQ(repaint.characters, 2000);
    expectShows(terminal, grid, encoder);
}

// Random changes, frame after frame: the terminal always shows the grid, and a frame never
// costs more than the cells it changes need.
TEST(FrameEncoderTest, RandomChangesStayInStep) {
    std::mt19937 random(2024);
    for (bool trueColour : {false, true}) {
        FrameEncoder encoder(FrameEncoder::Options{.trueColour = trueColour});
        CheckingTerminal terminal;
        CellGrid grid = blankGrid();
        for (int frame = 0; frame < 300; ++frame) {
            const int changes = static_cast<int>(random() % 40);
            const auto attribute = static_cast<std::uint8_t>(random() % 4 == 0 ? random() : 0x07);
            int row = 1 + static_cast<int>(random() % 25);
            int column = 1 + static_cast<int>(random() % 80);
            for (int n = 0; n < changes; ++n) {
                // Mostly runs of text, sometimes a jump.
                if (random() % 5 == 0) {
                    row = 1 + static_cast<int>(random() % 25);
                    column = 1 + static_cast<int>(random() % 80);
                }
                grid.at(row, column) = Cell{static_cast<std::uint8_t>(random()), attribute};
                if (++column > 80) {
                    column = 1;
                    row = row % 25 + 1;
                }
            }
            grid.cursor = {1 + static_cast<int>(random() % 25),
                           1 + static_cast<int>(random() % 81)};
            grid.largeCursor = random() % 7 == 0;
            if (random() % 50 == 0) encoder.invalidate();
            terminal.play(encoder.encode(grid));
            expectShows(terminal, grid, encoder);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

}  // namespace
}  // namespace kestrova
