// PauseKey: the key wait after a listing page, run by the command interpreter named by
// COMSPEC, or by the program's own wait where there is none.
#pragma once

#include <string>

namespace kestrova {

class Runtime;

class PauseKey {
public:
    explicit PauseKey(Runtime& runtime) : runtime_(runtime) {}
    // Returns after one key. Raises 5 when the interpreter cannot be started, 7 for no memory.
    void waitKey();

private:
    // The program's own wait, where there is no interpreter: a request line and one key.
    void waitOwnKey();
    void runInterpreter(const std::string& interpreter);

    Runtime& runtime_;
};

}  // namespace kestrova
