// runOnPlatform on the rig: a fatal error about a data file is reported as always, and then,
// once the terminal has been given back, told on standard error with its file and record; the
// line's forms.
#include "runtime/program_run.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/run_time_error.hpp"
#include "tests/support/test_rig.hpp"

namespace kestrova {
namespace {

using testing::ProcessEnded;
using testing::Rig;

std::string_view hotelsOnly(std::string_view file) {
    return file == "HOTELFON.DAT" ? "hotels" : "";
}

// Runs the body as the program, on the rig, and returns its exit status.
int runAsProgram(Rig& rig, void (*body)(Runtime&)) {
    try {
        runOnPlatform(Platform{rig.terminal, rig.keyboard, rig.files, rig.host}, "VELA    ", body,
                      hotelsOnly);
    } catch (const ProcessEnded& ended) {
        return ended.status;
    }
}

TEST(ProgramRun, AFatalDataErrorIsToldWithItsFileAfterTheTerminalIsGivenBack) {
    Rig rig;
    rig.files.files["/guide/HOTELFON.DAT"] = "(212) 555-0100\r\n(212) 555-0101\r\n";
    rig.keyboard.type("x");  // ends the error pause
    const int status = runAsProgram(rig, [](Runtime& runtime) {
        runtime.channels.openInput(20, "HOTELFON.DAT");
        std::vector<std::string> phones(3);
        runtime.channels.readFields(20, phones);
    });
    EXPECT_EQ(status, 62);
    EXPECT_EQ(rig.host.errors,
              "vela: hotels: Input past end of file: HOTELFON.DAT, record 3; velcheck lists "
              "every problem of the data files\n");
    EXPECT_EQ(rig.host.releasesBeforeError, 1);
    // The report itself is the guide's own, on the screen shown.
    const std::string report = "Input past end of file in module VELA     at address ";
    bool reported = false;
    for (int row = 1; row <= 25 && !reported; ++row) {
        std::string text;
        for (int column = 1; column <= static_cast<int>(report.size()); ++column)
            text += static_cast<char>(rig.terminal.shown.at(row, column).character);
        reported = text == report;
    }
    EXPECT_TRUE(reported);
}

TEST(ProgramRun, TheNoteNamesWhatIsKnownAndAnErrorOfNoFileHasNone) {
    struct Case {
        RunTimeError error;
        std::string note;
    };
    const Case cases[] = {
        {{53, "File not found", 0, "HOTELFON.DAT", 0},
         "velb: hotels: File not found: HOTELFON.DAT; velcheck lists every problem of the data "
         "files\n"},
        {{5, "Illegal function call", 0, "OTHER.DAT", 12},
         "velb: Illegal function call: OTHER.DAT, record 12; velcheck lists every problem of the "
         "data files\n"},
        {{53, "File not found", 0, "", 0}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fatalDataNote("VELB    ", c.error, hotelsOnly), c.note) << c.note;

    Rig rig;
    rig.keyboard.type("x");
    EXPECT_EQ(runAsProgram(rig, [](Runtime&) { raiseError(errorNumber::fileNotFound); }), 53);
    EXPECT_EQ(rig.host.errors, "");
}

}  // namespace
}  // namespace kestrova
