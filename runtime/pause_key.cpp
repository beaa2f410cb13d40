// PauseKey: the key wait after a listing page. Runs the command interpreter named by COMSPEC
// with "/C PAUSE", or the program's own wait when there is none. Keeps nothing between calls.
#include "runtime/pause_key.hpp"

#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/run_time_error.hpp"
#include "runtime/runtime.hpp"

namespace kestrova {

namespace {

constexpr std::string_view interpreterVariable = "COMSPEC";
// The command tail "/C PAUSE": run the one command, then end.
constexpr std::string_view pauseCommand[] = {"/C", "PAUSE"};
// Where there is no interpreter, the wait shows its own request line.
constexpr std::string_view ownRequest = "Press any key to continue . . .";

struct ChildFailure {
    ChildOutcome outcome;
    int error;
};

constexpr ChildFailure childFailures[] = {
    {ChildOutcome::NotStarted, errorNumber::illegalFunctionCall},
    {ChildOutcome::NoMemory, errorNumber::outOfMemory},
};

// The interpreter draws on the program's own screen: what it writes goes into the model and
// stays there, and every frame of it is presented as the program's own.
class InterpreterScreen : public ChildScreen {
public:
    explicit InterpreterScreen(Runtime& runtime) : runtime_(runtime) {}
    const CellGrid& picture() const override { return runtime_.screen.grid(); }
    void show(const CellGrid& picture) override {
        runtime_.screen.takeCells(picture);
        runtime_.present();
    }

private:
    Runtime& runtime_;
};

}  // namespace

void PauseKey::waitKey() {
    const std::optional<std::string> interpreter = runtime_.host().environment(interpreterVariable);
    // An empty COMSPEC names no interpreter.
    if (!interpreter || interpreter->empty()) waitOwnKey();
    else runInterpreter(*interpreter);
}

// Any key ends the wait, Ctrl+C and the end of redirected input included.
void PauseKey::waitOwnKey() {
    TextScreen& screen = runtime_.screen;
    screen.writeBytes(ownRequest);
    runtime_.readKey();
    screen.lineEnd();
}

void PauseKey::runInterpreter(const std::string& interpreter) {
    // The interpreter starts from the screen as it is, with the cursor where ours is.
    runtime_.present();
    InterpreterScreen childScreen(runtime_);
    const std::vector<std::string> arguments(std::begin(pauseCommand), std::end(pauseCommand));
    const ChildOutcome outcome = runtime_.host().runChild(interpreter, arguments, childScreen);
    for (const ChildFailure& f : childFailures)
        if (outcome == f.outcome) raiseError(f.error);
    // InputEnded: the keys have ended, and the wait with them, as the program's own wait ends at
    // the end of its input; the program meets the end at its next prompt.

    // Go on from where the interpreter left the cursor; row 25 lies outside the scroll area,
    // so a line end brings it back to row 24.
    TextScreen& screen = runtime_.screen;
    if (screen.cursor().row == screenRows) screen.lineEnd();
}

}  // namespace kestrova
