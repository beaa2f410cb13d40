// MenuPrompt: the numeric prompt of every menu: prints the prompt, reads a line with the
// LineEditor and asks again until the line holds one number. Never compares the answer.
#pragma once

#include <string_view>

namespace kestrova {

class Runtime;

class MenuPrompt {
public:
    explicit MenuPrompt(Runtime& runtime) : runtime_(runtime) {}
    // Prints the prompt at the cursor, reads a line and returns its value, asking again with
    // "Redo from start" until the line holds one number.
    float promptNumber(std::string_view promptText);

private:
    Runtime& runtime_;
};

}  // namespace kestrova
