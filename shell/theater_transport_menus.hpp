// The theatre and transport menus, the two box menus of the main menu, one constant row each.
// Data only: runSubMenu draws them and starts their choices, the main menu's item table names
// them.
#pragma once

#include <array>
#include <string_view>

#include "listings/run_listing.hpp"
#include "listings/theater_transport.hpp"
#include "shell/sub_menu.hpp"

namespace kestrova {

// Both keep the defaults of SubMenuDef: light red on blue, the hint "0 = Main Menu", 0 leaving.
inline constexpr std::array<std::string_view, 5> theaterBoxLines{
    "   THEATER MENU   ", "                  ", " 1 - BROADWAY     ",
    " 2 - OFF-BROADWAY ", "                  ",
};
inline constexpr std::array<SubMenuChoice, 2> theaterChoices{{
    {1, &broadwayListing},
    {2, &offBroadwayListing},
}};
inline constexpr SubMenuDef theaterMenu{
    .boxLines = theaterBoxLines,
    .boxTop = 13,
    .boxColumn = 21,
    .promptText = " Make Selection  ",
    .choices = theaterChoices,
};
static_assert(validSubMenu(theaterMenu));
static_assert(theaterBoxLines.front().size() == 18);

inline constexpr std::array<std::string_view, 6> transportBoxLines{
    " TRANSPORTATION MENU ", "                     ", " 1 - AIRPORTS        ",
    " 2 - COMMUTER RAIL   ", " 3 - BUS SERVICES    ", "                     ",
};
inline constexpr std::array<SubMenuChoice, 3> transportChoices{{
    {1, &runAirportsPage},
    {2, &railListing},
    {3, &busListing},
}};
inline constexpr SubMenuDef transportMenu{
    .boxLines = transportBoxLines,
    .boxTop = 14,
    .boxColumn = 45,
    .promptText = "   Make Selection   ",
    .choices = transportChoices,
};
static_assert(validSubMenu(transportMenu));
static_assert(transportBoxLines.front().size() == 21);

}  // namespace kestrova
