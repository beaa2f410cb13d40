// kestrova, also started as velcheck: one program file. As kestrova, the launcher: without a
// command it starts the guide; its commands list, show and search the listings as plain text,
// CSV or JSON, and check the data. As velcheck, the data checker: reads every listing of both
// programs from a data directory exactly as the guide would, and reports what it finds.
#include "apps/cli/commands.hpp"

int main(int argc, char** argv) { return kestrova::runAsStarted(argc, argv); }
