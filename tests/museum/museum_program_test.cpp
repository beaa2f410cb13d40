// The museum program and the museums item: vela hands over to velb, velb shows the museum
// pages and hands back to vela; a missing partner is velb's own fatal error.
#include <gtest/gtest.h>

#include <string>

#include "listings/museum_listing.hpp"
#include "museum/museum_program.hpp"
#include "shell/main_menu.hpp"
#include "tests/listings/listing_fixture.hpp"
#include "tests/shell/shell_fixture.hpp"

namespace kestrova::testing {
namespace {

// The program files as the name resolves them; the real file system finds `velb` and `vela`
// for them without regard to case, the memory one only by the exact path.
constexpr std::string_view velbPath = "/guide/VELB", velaPath = "/guide/VELA";

void putMuseumFiles(ShellRig& r) {
    for (FileRole role : {FileRole::Name, FileRole::Address, FileRole::Phone, FileRole::Note})
        r.files.files["/guide/" + std::string(museumListing.file(role))] =
            dataFile(generatedFields(role, museumListing.recordCount));
}

TEST(MuseumProgram, MuseumsItemHandsOverToVelb) {
    for (std::string_view answer : {"3", "3.0", "+3", "&H3"}) {
        SCOPED_TRACE(std::string("answer ") + std::string(answer));
        ShellRig r;
        r.files.programs.insert(std::string(velbPath));
        r.answer(answer);
        const Outcome outcome = r.run(runMainMenu);

        EXPECT_EQ(outcome.replacedBy, velbPath);
        EXPECT_TRUE(r.files.opened.empty());  // no data file is read by vela for the museums
        EXPECT_EQ(r.terminal.handOffs, 1);    // the terminal goes to velb
        EXPECT_EQ(r.terminal.releases, 0);
        // The screen is left as it was: the main menu with the answer typed.
        EXPECT_EQ(r.terminal.shown, r.screen().grid());
        EXPECT_EQ(r.screen().rowText(21).substr(50, answer.size()), answer);
    }
}

TEST(MuseumProgram, VelaMissingWhenMuseumsIsChosen) {
    ShellRig r;
    r.answer("3");
    EXPECT_EQ(r.run(runMainMenu).error, 53);
}

// velb shows the thirteen museum pages, each ended by a key wait, then starts vela with page
// 13 still on the screen and every channel closed.
TEST(MuseumProgram, VelbShowsTheMuseumPagesThenStartsVela) {
    ShellRig r("VELB    ");
    putMuseumFiles(r);
    r.files.programs.insert(std::string(velaPath));
    const Outcome outcome = r.run(runMuseumProgram);

    EXPECT_EQ(outcome.replacedBy, velaPath);
    ASSERT_EQ(r.keyWaits.size(), 13u);
    EXPECT_EQ(r.screen().grid().cells, r.keyWaits.back().grid().cells);
    EXPECT_EQ(r.screen().rowText(6).substr(0, 7), "Name 49");
    EXPECT_EQ(r.files.openNow, 0);
    EXPECT_EQ(r.runtime.channels.openCount(), 0u);
    EXPECT_EQ(r.terminal.shown.cells, r.screen().grid().cells);
    EXPECT_TRUE(r.lineStarts.empty());  // no prompt: velb asks nothing
}

// Without vela in the directory the hand-back fails with 53 below page 13; a missing museum
// file fails before any museum is shown and vela is never looked for.
TEST(MuseumProgram, FailuresOfVelb) {
    {
        ShellRig r("VELB    ");
        putMuseumFiles(r);
        EXPECT_EQ(r.run(runMuseumProgram).error, 53);
        EXPECT_EQ(r.keyWaits.size(), 13u);
        EXPECT_EQ(r.screen().rowText(6).substr(0, 7), "Name 49");
    }
    {
        ShellRig r("VELB    ");
        putMuseumFiles(r);
        r.files.files.erase("/guide/MUSENOTE.DAT");
        r.files.programs.insert(std::string(velaPath));
        EXPECT_EQ(r.run(runMuseumProgram).error, 53);
        EXPECT_TRUE(r.keyWaits.empty());
        EXPECT_TRUE(r.files.lookups.empty());
        EXPECT_NE(r.screen().rowText(2).find(" MUSEUMS "), std::string::npos);
    }
}

}  // namespace
}  // namespace kestrova::testing
