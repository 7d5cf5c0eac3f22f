#pragma once
// The pieces of lumivane-live's screen that are plain layout: the time as text, and the scenes of
// the timeline as blocks on rows (scenes that overlap in time on separate rows).

#include <cstdint>
#include <string>
#include <vector>

// "mm:ss.mmm".
std::string formatTime(std::uint32_t ms);

struct StripBlock {
    std::uint32_t start = 0, end = 0;  // milliseconds, end excluded
    std::string label;
    int scene = 0;  // index of the scene in the timeline
    int row = 0;    // set by layoutStrip
};

// Gives each block a row: by start time (file order among equal starts), each on the first row
// where it overlaps no block placed before it. Returns the number of rows (0 for no blocks).
// Blocks that hold no time (end <= start) take no row space but still get one.
int layoutStrip(std::vector<StripBlock>& blocks);
