// kestrova: the launcher. Without a command it starts the guide in its data directory; its
// commands list, show and search the listings as plain text, CSV or JSON, and check the data.
#include "apps/cli/commands.hpp"

int main(int argc, char** argv) { return kestrova::runKestrova(argc, argv); }
