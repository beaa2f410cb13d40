// Runtime: wires the run-time services of one program to its platform.
#include "runtime/runtime.hpp"

namespace kestrova {

Runtime::Runtime(Platform platform, std::string_view moduleName)
    : channels(platform.files),
      prompt(*this),
      pause(*this),
      platform_(platform),
      moduleName_(moduleName) {}

void Runtime::present() {
    if (screen.takeBells() > 0) platform_.terminal.bell();
    platform_.terminal.present(screen.grid());
}

Key Runtime::readKey() {
    // Keys already typed (a paste) are taken without a frame each; the frame goes out when
    // the program is about to wait, so a long paste costs one frame, not one per key.
    if (!platform_.keyboard.keyPending()) present();
    return platform_.keyboard.nextKey();
}

}  // namespace kestrova
