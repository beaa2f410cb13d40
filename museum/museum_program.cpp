// runMuseumProgram: the museum listing on the listing engine and the hand-back to vela. Never
// clears the last page: vela clears the screen as it starts.
#include "museum/museum_program.hpp"

#include "listings/museum_listing.hpp"
#include "listings/run_listing.hpp"
#include "runtime/program_end.hpp"

namespace kestrova {

void runMuseumProgram(Runtime& runtime) {
    runListing(runtime, museumListing);
    runProgram(runtime, "vela.exe");
}

}  // namespace kestrova
