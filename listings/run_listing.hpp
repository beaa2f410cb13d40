// runListing: the one listing engine, which shows any ListingDef page by page, and
// runAirportsPage, the airports introduction page before the airline listing. Never catches a
// run-time error: a failed open, read or key wait ends the program from inside.
#pragma once

#include "listings/listing_def.hpp"

namespace kestrova {

class Runtime;

// Draws the first page's heading, loads every record of the listing, shows the pages with a key
// wait after each, then closes all channels and returns with the last page still on screen.
void runListing(Runtime& runtime, const ListingDef& def);

// Shows the airports introduction page, waits for a key, then runs the airline listing; the
// airline files are not touched before that key.
void runAirportsPage(Runtime& runtime);

}  // namespace kestrova
