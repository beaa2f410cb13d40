// SubMenuDef and runSubMenu: the numeric sub-menus drawn over the main menu, one procedure
// applied to constant rows. Holds no state between calls and never catches a run-time error.
#pragma once

#include <array>
#include <span>
#include <string_view>
#include <variant>

#include "listings/listing_def.hpp"
#include "listings/run_listing.hpp"
#include "listings/theater_transport.hpp"
#include "shell/fixed_text.hpp"

namespace kestrova {

class Runtime;

// One number a sub-menu accepts besides 0, and what it starts: a listing row, or a page
// procedure of its own (the airports page).
struct SubMenuChoice {
    int number = 0;
    std::variant<const ListingDef*, void (*)(Runtime&)> action = {};
};

// One sub-menu. The prompt stands on the row below the last box line, at boxColumn. The box
// colours, the hint "0 = Main Menu" and the meaning of 0 are the same for every sub-menu.
struct SubMenuDef {
    std::span<const std::string_view> boxLines = {};
    int boxTop = 1;
    int boxColumn = 1;
    std::string_view promptText = {};
    std::span<const SubMenuChoice> choices = {};

    constexpr int promptRow() const { return boxTop + static_cast<int>(boxLines.size()); }
};

// Whether a row draws a box of one width inside the screen, with its prompt above the hint's
// row, and accepts distinct numbers other than 0.
constexpr bool validSubMenu(const SubMenuDef& def) {
    if (!linesOfOneWidth(def.boxLines)) return false;
    if (def.boxTop < 1 || def.promptRow() >= 22) return false;
    if (def.boxColumn < 1 || def.boxColumn + static_cast<int>(def.boxLines.front().size()) - 1 > 80)
        return false;
    for (std::size_t i = 0; i < def.choices.size(); ++i) {
        if (def.choices[i].number == 0) return false;
        for (std::size_t j = 0; j < i; ++j)
            if (def.choices[i].number == def.choices[j].number) return false;
    }
    return !def.choices.empty();
}

inline constexpr std::array<std::string_view, 5> theaterBoxLines{
    "   THEATER MENU   ", "                  ", " 1 - BROADWAY     ",
    " 2 - OFF-BROADWAY ", "                  ",
};
inline constexpr std::array<SubMenuChoice, 2> theaterChoices{{
    {1, &broadwayListing},
    {2, &offBroadwayListing},
}};
inline constexpr SubMenuDef TheaterMenu{
    .boxLines = theaterBoxLines,
    .boxTop = 13,
    .boxColumn = 21,
    .promptText = " Make Selection  ",
    .choices = theaterChoices,
};
static_assert(validSubMenu(TheaterMenu));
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
inline constexpr SubMenuDef TransportMenu{
    .boxLines = transportBoxLines,
    .boxTop = 14,
    .boxColumn = 45,
    .promptText = "   Make Selection   ",
    .choices = transportChoices,
};
static_assert(validSubMenu(TransportMenu));
static_assert(transportBoxLines.front().size() == 21);

// Draws the sub-menu over what the screen shows and reads a number: 0 leaves, a choice runs
// and then leaves, any other number draws the sub-menu again in place. Leaves a black, cleared
// screen with the colours 0, 0, 0.
void runSubMenu(Runtime& runtime, const SubMenuDef& def);

}  // namespace kestrova
