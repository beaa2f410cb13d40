// TabPlanner: the landings of the rows, the saving of a set of stops, and the choice.
#include "terminal/tab_planner.hpp"

#include <algorithm>
#include <array>

#include "terminal/control_sequences.hpp"

namespace kestrova {

namespace {

using sequences::countedLength;

// Stops are weighed in the columns where at least this many rows start again after at least
// this many cells the clear made right; at most this many are set.
constexpr int minimumTabLandings = 3;
constexpr int minimumTabGap = 3;
constexpr std::size_t mostTabStops = 4;

}  // namespace

TabPlanner::TabPlanner(const EraseLooks& looks, const ShownScreen& cleared,
                       const FrameTarget& frame) {
    std::array<int, screenColumns + 1> count{};
    for (int row = 1; row <= screenRows; ++row) {
        int clean = minimumTabGap, end = 1;  // the row's start counts as a stretch
        for (int column = 1; column <= screenColumns; ++column) {
            const std::size_t i = cellIndex(row, column);
            if (looks.looksRight(cleared.cells[i], frame.cells[i], false)) {
                ++clean;
                continue;
            }
            if (clean >= minimumTabGap && column > 1) {
                landings_.push_back({end, column});
                ++count[static_cast<std::size_t>(column)];
            }
            clean = 0;
            end = column + 1;
        }
    }
    for (int column = 2; column <= screenColumns; ++column) {
        if (count[static_cast<std::size_t>(column)] >= minimumTabLandings)
            columns_.push_back(column);
    }
}

// The bytes the stops save on the move to one landing: the move without them (a column address,
// or a relative move, after a carriage return at the row's start) less the tabs.
long TabPlanner::savingAt(const TabStops& stops, const Landing& landing) const {
    long plain = countedLength(landing.column);
    long tabs = landing.from == 1 ? 1 : 0;  // a carriage return first
    if (landing.from == 1) {
        plain = std::min(plain, 1L + countedLength(landing.column - 1));
    } else {
        plain = std::min(plain, long{countedLength(landing.column - landing.from)});
    }
    for (int stop = landing.from + 1; stop <= landing.column; ++stop) {
        if (stops[static_cast<std::size_t>(stop)]) ++tabs;
    }
    return std::max(0L, plain - tabs);
}

long TabPlanner::saving(const TabStops& stops, const TabStops& added, std::size_t clearing) const {
    long total = -static_cast<long>(clearing + sequences::setTabStop.size() * added.count());
    for (const Landing& landing : landings_) {
        if (stops[static_cast<std::size_t>(landing.column)]) total += savingAt(stops, landing);
    }
    return total;
}

TabPlanner::Choice TabPlanner::choose(const TabStops& start, std::size_t clearing) const {
    Choice choice{TabStops{}, saving(start, TabStops{}, clearing)};
    while (choice.added.count() < mostTabStops) {
        int pick = 0;
        for (int column : columns_) {
            const auto at = static_cast<std::size_t>(column);
            if (start[at] || choice.added[at]) continue;
            TabStops more = choice.added;
            more.set(at);
            const long gain = saving(start | more, more, clearing);
            if (gain > choice.saving) {
                choice.saving = gain;
                pick = column;
            }
        }
        if (pick == 0) break;
        choice.added.set(static_cast<std::size_t>(pick));
    }
    return choice;
}

// The stops the terminal has, with more or as they are; or all cleared for new ones.
void TabPlanner::plan(ShownScreen& cleared, std::string& out) const {
    if (columns_.empty()) return;
    const Choice renewed = choose({}, sequences::clearTabStops.size());
    if (cleared.tabsKnown) {
        const Choice added = choose(cleared.tabs, 0);
        if (added.saving >= renewed.saving) {
            cleared.pendingTabs = added.added;
            return;
        }
    }
    if (renewed.saving <= 0) return;
    out += sequences::clearTabStops;
    cleared.tabsKnown = true;
    cleared.tabsChanged = true;
    cleared.tabs.reset();
    cleared.pendingTabs = renewed.added;
}

}  // namespace kestrova
