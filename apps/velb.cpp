// velb: the museum listing, then the hand-back to vela.
#include "museum/museum_program.hpp"
#include "runtime/platform/posix_main.hpp"

int main(int argc, char** argv) {
    return kestrova::runPosixProgram(argc, argv, "VELB    ", kestrova::runMuseumProgram);
}
