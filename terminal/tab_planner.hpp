// TabPlanner: after a clear, the tab stops of its own a frame sets where they save bytes. The
// rows of the new screen start again, after cells the clear made right, in some columns more
// than others; a stop in such a column turns the moves there into a tab or two. The stops are
// chosen by what they save on those moves (a move that passes a stop on its way to another needs
// a tab more), against the clear of the terminal's stops and two bytes to set each; where the
// stops the terminal has are known, adding to them is weighed too. A new stop is set when the
// cursor first reaches its column, and the stops serve the frames after it too.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "terminal/erase_looks.hpp"
#include "terminal/frame_target.hpp"
#include "terminal/shown_screen.hpp"

namespace kestrova {

class TabPlanner {
public:
    // The places where the frame's rows start again on the cleared screen.
    TabPlanner(const EraseLooks& looks, const ShownScreen& cleared, const FrameTarget& frame);

    // Plans the stops on the cleared screen: the stops to set as the cursor reaches them, after
    // a clear of the terminal's stops where that saves more.
    void plan(ShownScreen& cleared, std::string& out) const;

private:
    // Where a row starts again: the column, and the column the cursor comes from (1 after a
    // carriage return at the row's start).
    struct Landing {
        int from, column;
    };
    struct Choice {
        TabStops added;
        long saving;
    };
    // What the stops would save on the moves to the columns they are in, less what setting the
    // `added` ones and the clear (`clearing` bytes) costs.
    long saving(const TabStops& stops, const TabStops& added, std::size_t clearing) const;
    long savingAt(const TabStops& stops, const Landing& landing) const;
    // Stops added to those of `start` one at a time while each adds to the saving.
    Choice choose(const TabStops& start, std::size_t clearing) const;

    std::vector<Landing> landings_;
    std::vector<int> columns_;  // where enough rows start again to weigh a stop
};

}  // namespace kestrova
