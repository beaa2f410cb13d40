// The ends of a program on the rig: the error report at the terminal and redirected, the error
// pause and the keys it ignores, the normal and break ends, and the hand-off: its lookup, the
// refusals while the program is intact, and the loader messages once it is given up.
#include "runtime/program_end.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "runtime/run_time_error.hpp"
#include "tests/support/screen_rows.hpp"
#include "tests/support/test_rig.hpp"

namespace kestrova {
namespace {

using testing::padded;
using testing::ProcessEnded;
using testing::ProcessReplaced;
using testing::Rig;

RunTimeError raised(int number) {
    try {
        raiseError(number);
    } catch (const RunTimeError& error) {
        return error;
    }
    return {};
}

template <typename End>
int exitStatus(End end) {
    try {
        end();
    } catch (const ProcessEnded& ended) {
        return ended.status;
    }
    ADD_FAILURE() << "the program did not end";
    return -1;
}

// A rig with one data file open and the cursor behind some text on row 10.
struct EndRig : Rig {
    explicit EndRig(std::string_view moduleName = "VELA    ") : Rig(moduleName) {
        files.files["/guide/HOTEL.DAT"] = "Plaza\r\n";
        runtime.channels.openInput(18, "HOTEL.DAT");
        screen().locate(10, 1);
        screen().writeBytes("typed");
    }
};

TEST(ReportFatal, AtTheTerminalPrintsTheReportPausesAndEndsWithTheErrorNumber) {
    EndRig rig;
    const RunTimeError error = raised(53);
    // Two keys typed ahead of the pause are discarded; the third ends it.
    rig.keyboard.type("abc");
    rig.keyboard.pendingCount = 2;
    bool requestShownFirst = false;
    rig.keyboard.beforeKey = [&] {
        requestShownFirst = rig.terminal.shown.at(13, 1).character == 'H' &&
                            rig.host.pauses == std::vector<int>{200} && rig.keyboard.discarded == 2;
    };

    EXPECT_EQ(exitStatus([&] { reportFatal(rig.runtime, error); }), 53);

    EXPECT_EQ(rig.screen().rowText(10), padded("typed"));
    EXPECT_EQ(rig.screen().rowText(11),
              padded("File not found in module VELA     at address " + formatAddress(error.site)));
    EXPECT_EQ(rig.screen().rowText(12), padded(""));
    EXPECT_EQ(rig.screen().rowText(13), padded("Hit any key to return to system"));
    EXPECT_EQ(rig.screen().cursor(), (Position{14, 1}));
    EXPECT_TRUE(requestShownFirst);
    EXPECT_TRUE(rig.keyboard.script.empty());
    EXPECT_TRUE(rig.host.output.empty());
    EXPECT_EQ(rig.files.openNow, 0);
    EXPECT_EQ(rig.terminal.releases, 1);
    EXPECT_EQ(rig.terminal.shown, rig.screen().grid());
}

TEST(ReportFatal, TheEndOfTheInputEndsThePause) {
    EndRig rig;
    EXPECT_EQ(exitStatus([&] { reportFatal(rig.runtime, raised(62)); }), 62);
    EXPECT_EQ(rig.screen().rowText(13), padded("Hit any key to return to system"));
}

// With either stream redirected there is no pause; with standard output redirected the
// report goes there as it is and the screen is left alone.
TEST(ReportFatal, RedirectedStreamsLeaveThePauseOut) {
    struct Case {
        bool inputIsConsole;
        bool outputIsConsole;
    };
    for (const Case c : {Case{false, true}, Case{true, false}, Case{false, false}}) {
        SCOPED_TRACE(::testing::Message() << c.inputIsConsole << c.outputIsConsole);
        EndRig rig("VELB    ");
        rig.host.inputIsConsole = c.inputIsConsole;
        rig.host.outputIsConsole = c.outputIsConsole;
        rig.keyboard.type("k");
        const RunTimeError error = raised(76);
        const std::string line =
            "Path not found in module VELB     at address " + formatAddress(error.site);
        const CellGrid before = rig.screen().grid();

        EXPECT_EQ(exitStatus([&] { reportFatal(rig.runtime, error); }), 76);

        EXPECT_TRUE(rig.host.pauses.empty());
        EXPECT_EQ(rig.keyboard.script.size(), 1u);
        EXPECT_EQ(rig.files.openNow, 0);
        EXPECT_EQ(rig.terminal.releases, 1);
        if (c.outputIsConsole) {
            EXPECT_EQ(rig.screen().rowText(11), padded(line));
            EXPECT_EQ(rig.screen().cursor(), (Position{12, 1}));
            EXPECT_TRUE(rig.host.output.empty());
        } else {
            EXPECT_EQ(rig.host.output, "\r\n" + line + "\r\n");
            EXPECT_EQ(rig.screen().grid(), before);
        }
    }
}

TEST(EndProgram, ClosesEverythingAndEndsWithZero) {
    EndRig rig;
    const CellGrid before = rig.screen().grid();
    EXPECT_EQ(exitStatus([&] { endProgram(rig.runtime); }), 0);
    EXPECT_EQ(rig.files.openNow, 0);
    EXPECT_EQ(rig.terminal.releases, 1);
    EXPECT_EQ(rig.terminal.shown, before);
    EXPECT_TRUE(rig.host.output.empty());
    EXPECT_TRUE(rig.host.pauses.empty());
}

// Keys typed while the program ends are dropped before the terminal is given back, so that the
// shell never reads them; keys from a file or pipe are left where they are.
TEST(EndProgram, DiscardsKeysTypedWhileItEnds) {
    for (const bool inputIsConsole : {true, false}) {
        SCOPED_TRACE(inputIsConsole);
        EndRig rig;
        rig.host.inputIsConsole = inputIsConsole;
        rig.keyboard.type("echo LEAKED\r");
        rig.keyboard.pendingCount = 12;
        EXPECT_EQ(exitStatus([&] { endProgram(rig.runtime); }), 0);
        EXPECT_EQ(rig.keyboard.discarded, inputIsConsole ? 12u : 0u);
        EXPECT_EQ(rig.terminal.releases, 1);
    }
}

TEST(EndOnBreak, PrintsBreakAfterTheTypedTextAndPauses) {
    EndRig rig;
    rig.keyboard.type("12k");
    rig.keyboard.pendingCount = 2;  // typed before the break
    EXPECT_EQ(exitStatus([&] { endOnBreak(rig.runtime); }), 0);
    EXPECT_EQ(rig.screen().rowText(10), padded("typed*Break*"));
    EXPECT_EQ(rig.screen().rowText(11), padded("Hit any key to return to system"));
    EXPECT_EQ(rig.screen().cursor(), (Position{12, 1}));
    EXPECT_EQ(rig.keyboard.discarded, 2u);
    EXPECT_TRUE(rig.keyboard.script.empty());
    EXPECT_EQ(rig.host.pauses, std::vector<int>{200});
    EXPECT_EQ(rig.files.openNow, 0);
    EXPECT_EQ(rig.terminal.releases, 1);
}

// Typed while the terminal shows a notice instead of the screen: the break leaves at once, and
// the key after it stays unread.
TEST(EndOnBreak, WithNoScreenShownLeavesWithoutThePause) {
    EndRig rig;
    rig.terminal.screenShown = false;
    rig.keyboard.type("k");
    EXPECT_EQ(exitStatus([&] { endOnBreak(rig.runtime); }), 0);
    EXPECT_EQ(rig.screen().rowText(10), padded("typed*Break*"));
    EXPECT_EQ(rig.screen().rowText(11), padded(""));
    EXPECT_TRUE(rig.host.pauses.empty());
    EXPECT_EQ(rig.keyboard.script.size(), 1u);
    EXPECT_EQ(rig.terminal.releases, 1);
}

TEST(EndOnBreak, RedirectedOutputGetsTheTextAndNoPause) {
    EndRig rig;
    rig.host.outputIsConsole = false;
    EXPECT_EQ(exitStatus([&] { endOnBreak(rig.runtime); }), 0);
    EXPECT_EQ(rig.host.output, "*Break*");
    EXPECT_EQ(rig.screen().rowText(10), padded("typed"));
    EXPECT_TRUE(rig.host.pauses.empty());
}

// The program file found for a name, and the one lookup made for it: the directory and the
// names an entry may have, ".EXE" added to a name without an extension, the name with ".EXE"
// also standing for the host's executable without it.
TEST(RunProgram, FindsTheProgramFileInTheCurrentDirectoryInOneLookup) {
    struct Case {
        std::string_view name;
        std::vector<std::string> programs;
        std::string started;
        ProgramLookup lookup;
    };
    const Case cases[] = {
        {"velb.exe", {"/guide/VELB"}, "/guide/VELB", {"/guide", {"VELB.EXE", "VELB"}}},
        {"velb.exe",
         {"/guide/VELB.EXE", "/guide/VELB"},
         "/guide/VELB.EXE",
         {"/guide", {"VELB.EXE", "VELB"}}},
        {"vela", {"/guide/VELA"}, "/guide/VELA", {"/guide", {"VELA.EXE", "VELA"}}},
        {"bin\\tool.com",
         {"/guide/BIN/TOOL.COM"},
         "/guide/BIN/TOOL.COM",
         {"/guide/BIN", {"TOOL.COM"}}},
        {"C:\\opt\\Vela.Exe", {"/OPT/VELA"}, "/OPT/VELA", {"/OPT", {"VELA.EXE", "VELA"}}},
        {"\\velb", {"/VELB"}, "/VELB", {"/", {"VELB.EXE", "VELB"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        EndRig rig;
        rig.files.programs.insert(c.programs.begin(), c.programs.end());
        std::string started;
        try {
            runProgram(rig.runtime, c.name);
        } catch (const ProcessReplaced& replaced) {
            started = replaced.hostPath;
        }
        EXPECT_EQ(started, c.started);
        ASSERT_EQ(rig.files.lookups.size(), 1u);
        EXPECT_EQ(rig.files.lookups.front(), c.lookup);
        // Given up before the replacement: channels closed, the picture sent, the terminal
        // handed to the program started.
        EXPECT_EQ(rig.files.openNow, 0);
        EXPECT_EQ(rig.terminal.handOffs, 1);
        EXPECT_EQ(rig.terminal.releases, 0);
        EXPECT_EQ(rig.terminal.shown, rig.screen().grid());
    }
}

// Refusals while the program is intact are its own errors: nothing is given up yet.
TEST(RunProgram, RefusalsBeforeTheHandOffAreFatalErrorsOfTheProgram) {
    struct Case {
        std::string_view label;
        std::string_view name;
        std::map<std::string, Refusal> failures;
        int error;
    };
    const Case cases[] = {
        {"missing", "velb.exe", {}, 53},
        {"a bad character", "vel+b.exe", {}, 64},
        {"a wildcard", "vel?.exe", {}, 64},
        {"another drive", "A:velb.exe", {}, 68},
        {"access refused as written", "velb.exe", {{"/guide/VELB.EXE", Refusal::NoPermission}}, 75},
        {"not executable", "velb.exe", {{"/guide/VELB", Refusal::NotExecutable}}, 75},
        {"not a regular file", "velb.exe", {{"/guide/VELB", Refusal::NotRegularFile}}, 75},
        {"no file handle", "velb.exe", {{"/guide/VELB", Refusal::NoHandleLeft}}, 67},
        {"a missing directory", "velb.exe", {{"/guide/VELB", Refusal::PathNotFound}}, 53},
        {"a lock", "velb.exe", {{"/guide/VELB", Refusal::InUse}}, 53},
        {"a device failure", "velb.exe", {{"/guide/VELB", Refusal::DeviceFailed}}, 53},
        {"any other failure", "velb.exe", {{"/guide/VELB", Refusal::Other}}, 53},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EndRig rig;
        rig.files.programFailures = c.failures;
        int error = 0;
        try {
            runProgram(rig.runtime, c.name);
        } catch (const RunTimeError& e) {
            error = e.number;
        }
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(rig.files.openNow, 1);
        EXPECT_EQ(rig.terminal.handOffs, 0);
        EXPECT_EQ(rig.terminal.releases, 0);
    }
}

// Only a program of this build is handed the terminal; any other gets it given back first.
TEST(RunProgram, HandsTheTerminalOnlyToAProgramThatTakesItOver) {
    for (const bool takesOver : {true, false}) {
        SCOPED_TRACE(takesOver);
        EndRig rig;
        rig.files.programs.insert("/guide/VELB");
        rig.host.successorTakesHandOff = takesOver;
        try {
            runProgram(rig.runtime, "velb.exe");
            ADD_FAILURE() << "not replaced";
        } catch (const ProcessReplaced& replaced) {
            EXPECT_EQ(replaced.hostPath, "/guide/VELB");
        }
        EXPECT_EQ(rig.terminal.handOffs, takesOver ? 1 : 0);
        EXPECT_EQ(rig.terminal.releases, takesOver ? 0 : 1);
    }
}

TEST(RunProgram, AFailedLoadPrintsTheLoaderMessageAndEndsWith255) {
    struct Case {
        Refusal refusal;
        std::string_view output;
        int status;
    };
    constexpr std::string_view badFormat = "\r\nrun-time error R6006\r\n- bad format on exec\r\n";
    constexpr std::string_view noMemory =
        "\r\nrun-time error R6005\r\n- not enough memory on exec\r\n";
    const Case cases[] = {
        {Refusal::BadFormat, badFormat, 255},
        {Refusal::ArgumentsTooLong, "\r\nrun-time error R6007\r\n- bad environment on exec\r\n",
         255},
        {Refusal::NoMemory, noMemory, 255},
        {Refusal::NoPermission, noMemory, 255},
        {Refusal::InUse, noMemory, 255},
        {Refusal::Other, noMemory, 255},
        {Refusal::NoRoomForCall, "", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.refusal));
        EndRig rig;
        rig.files.programs.insert("/guide/VELB");
        rig.host.replaceRefusal = c.refusal;
        rig.keyboard.type("ls\r");
        rig.keyboard.pendingCount = 3;  // typed while the load failed
        EXPECT_EQ(exitStatus([&] { runProgram(rig.runtime, "velb.exe"); }), c.status);
        EXPECT_EQ(rig.keyboard.discarded, 3u);
        EXPECT_EQ(rig.host.output, c.output);
        EXPECT_EQ(rig.screen().rowText(10), padded("typed"));  // nothing through the screen
        EXPECT_EQ(rig.files.openNow, 0);
        EXPECT_EQ(rig.terminal.handOffs, 1);  // then given back, as no program is left
        EXPECT_EQ(rig.terminal.releases, 1);
    }
}

}  // namespace
}  // namespace kestrova
