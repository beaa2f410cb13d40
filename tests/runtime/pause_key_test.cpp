// The key wait: the command interpreter named by COMSPEC with "/C PAUSE", its failures and the
// cursor it leaves; without COMSPEC the program's own wait for one key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/run_time_error.hpp"
#include "tests/support/screen_rows.hpp"
#include "tests/support/test_rig.hpp"

namespace kestrova {
namespace {

using testing::padded;
using testing::Rig;

// The interpreter starts from the screen as presented, draws into the model (what it writes
// stays), and the program goes on from its cursor.
TEST(PauseKey, RunsTheInterpreterWithPauseOnTheProgramsScreen) {
    Rig rig;
    rig.host.env["COMSPEC"] = "/opt/shell/cmd";
    rig.screen().locate(10, 5);
    rig.screen().writeBytes("page");
    bool presentedFirst = false;
    rig.host.childDraws = [&](ChildScreen& childScreen) {
        presentedFirst = rig.terminal.shown == rig.screen().grid() &&
                         childScreen.picture().cursor == (Position{10, 9});
        CellGrid drawn = childScreen.picture();
        drawn.at(12, 1) = Cell{'C', 0x07};
        drawn.cursor = Position{12, 31};
        const int framesBefore = rig.terminal.frames;
        childScreen.show(drawn);
        EXPECT_EQ(rig.terminal.frames, framesBefore + 1);
        EXPECT_EQ(rig.terminal.shown, drawn);
    };

    rig.runtime.pause.waitKey();

    ASSERT_EQ(rig.host.children.size(), 1u);
    EXPECT_EQ(rig.host.children[0].program, "/opt/shell/cmd");
    EXPECT_EQ(rig.host.children[0].arguments, (std::vector<std::string>{"/C", "PAUSE"}));
    EXPECT_TRUE(presentedFirst);
    EXPECT_EQ(rig.screen().cursor(), (Position{12, 31}));
    EXPECT_EQ(rig.screen().rowText(10), padded("    page"));
    EXPECT_EQ(rig.screen().rowText(12), padded("C"));  // what the child wrote stays
}

// Left on row 25, the cursor comes back to row 24 by a line end, which scrolls rows 1-24.
TEST(PauseKey, CursorLeftOnRow25EndsTheLine) {
    Rig rig;
    rig.host.env["COMSPEC"] = "/bin/cmd";
    rig.screen().locate(24, 1);
    rig.screen().writeBytes("last row");
    rig.screen().setColor(14, 1);
    rig.host.childDraws = [&](ChildScreen& childScreen) {
        CellGrid drawn = childScreen.picture();
        drawn.cursor = Position{25, 40};
        childScreen.show(drawn);
    };

    rig.runtime.pause.waitKey();

    EXPECT_EQ(rig.screen().cursor(), (Position{24, 1}));
    EXPECT_EQ(rig.screen().rowText(23), padded("last row"));
    EXPECT_EQ(rig.screen().foreground(), 14);
    EXPECT_EQ(rig.screen().background(), 1);
}

TEST(PauseKey, AChildThatDrawsNothingKeepsTheModelsCursor) {
    Rig rig;
    rig.host.env["COMSPEC"] = "/bin/cmd";
    rig.screen().locate(7, 3);
    rig.runtime.pause.waitKey();
    EXPECT_EQ(rig.screen().cursor(), (Position{7, 3}));
}

TEST(PauseKey, InterpreterThatCannotStartRaises) {
    struct Case {
        ChildOutcome outcome;
        int error;
    };
    for (const Case& c : {Case{ChildOutcome::NotStarted, 5}, Case{ChildOutcome::NoMemory, 7}}) {
        Rig rig;
        rig.host.env["COMSPEC"] = "/no/such/interpreter";
        rig.host.childOutcome = c.outcome;
        try {
            rig.runtime.pause.waitKey();
            ADD_FAILURE() << "the key wait returned";
        } catch (const RunTimeError& error) {
            EXPECT_EQ(error.number, c.error);
        }
    }
}

// Without COMSPEC, or with COMSPEC empty: the request line in the current colours, one key of any kind, a line end.
TEST(PauseKey, OwnWaitWithoutInterpreter) {
    const std::vector<Key> keys = {{KeyKind::Byte, 'x'},
                                   {KeyKind::Enter},
                                   {KeyKind::Break},
                                   {KeyKind::Byte, 3},
                                   {KeyKind::EndOfInput}};
    for (const Key& key : keys) {
        for (const bool emptyComspec : {false, true}) {
            SCOPED_TRACE(::testing::Message() << static_cast<int>(key.kind) << emptyComspec);
            Rig rig;
            if (emptyComspec) rig.host.env["COMSPEC"] = "";
            rig.screen().setColor(14, 0);
            rig.screen().locate(20, 1);
            rig.keyboard.press(key);
            rig.keyboard.type("next");
            std::string shownAtTheKey;
            rig.keyboard.beforeKey = [&] { shownAtTheKey = rig.screen().rowText(20); };

            rig.runtime.pause.waitKey();

            EXPECT_TRUE(rig.host.children.empty());
            EXPECT_EQ(shownAtTheKey, padded("Press any key to continue . . ."));
            EXPECT_EQ(rig.screen().attr(20, 1), 0x0E);
            EXPECT_EQ(rig.screen().cursor(), (Position{21, 1}));
            EXPECT_EQ(rig.keyboard.script.size(), 4u);  // one key taken
        }
    }
}

}  // namespace
}  // namespace kestrova
