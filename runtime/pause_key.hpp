// PauseKey: the key wait after a listing page, run by the command interpreter named by
// COMSPEC, or by the program's own wait where there is none.
#pragma once

namespace kestrova {

class Runtime;

class PauseKey {
public:
    explicit PauseKey(Runtime& runtime) : runtime_(runtime) {}
    // Returns after one key. Raises 5 when the interpreter cannot be started, 7 for no memory.
    void waitKey();

private:
    Runtime& runtime_;
};

}  // namespace kestrova
