// velb: the museum listing, then the hand-back to vela.
#include "apps/posix_main.hpp"
#include "museum/museum_program.hpp"

int main(int argc, char** argv) {
    return kestrova::runPosixProgram(argc, argv, "VELB    ", kestrova::runMuseumProgram);
}
