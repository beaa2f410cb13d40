// velcheck: the data checker. Reads every listing of both programs from a data directory (the
// current one unless one is given) exactly as the guide would, and reports what it finds.
// Reads only: never writes, creates or deletes a file.
#include "apps/cli/commands.hpp"

int main(int argc, char** argv) { return kestrova::runVelcheck(argc, argv); }
