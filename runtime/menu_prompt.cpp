// MenuPrompt: the prompt loop and the messages below a rejected answer. Leaves editing to the
// LineEditor and reading the number to convertLine; never catches.
#include "runtime/menu_prompt.hpp"

#include <optional>
#include <string>

#include "runtime/line_editor.hpp"
#include "runtime/number_conversion.hpp"
#include "runtime/run_time_error.hpp"
#include "runtime/runtime.hpp"

namespace kestrova {
namespace {

// The error a failed conversion names before "Redo from start", if any.
constexpr std::optional<int> shownError(NumberConversion::Status status) {
    switch (status) {
    case NumberConversion::Status::Overflow: return errorNumber::overflow;
    case NumberConversion::Status::TypeMismatch: return errorNumber::typeMismatch;
    default: return std::nullopt;
    }
}

constexpr std::string_view redoFromStart = "Redo from start";

}  // namespace

float MenuPrompt::promptNumber(std::string_view promptText) {
    TextScreen& screen = runtime_.screen;
    for (;;) {
        screen.writeBytes(promptText);
        const std::string line = LineEditor(runtime_).readLine();
        screen.lineEnd();
        const NumberConversion result = convertLine(line);
        if (result.status == NumberConversion::Status::Value) return result.value;
        if (const std::optional<int> error = shownError(result.status)) {
            screen.lineEnd();
            screen.writeBytes(errorMessage(*error));
        }
        screen.lineEnd();
        screen.writeBytes(redoFromStart);
        screen.lineEnd();
    }
}

}  // namespace kestrova
