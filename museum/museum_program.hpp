// runMuseumProgram: velb from its start to its hand-off: the museum listing, then vela again.
// Keeps nothing; every start reads the museum files afresh.
#pragma once

namespace kestrova {

class Runtime;

// Shows the museum listing page by page, then replaces this program by vela. Never returns.
[[noreturn]] void runMuseumProgram(Runtime& runtime);

}  // namespace kestrova
