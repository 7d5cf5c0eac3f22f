/*
 * Turns times into "mm:ss.mmm" text and packs scene blocks onto rows: blocks are visited in start
 * order, and each goes to the lowest row whose last placed block ended by its start, so scenes
 * that overlap stack on separate rows.
 */
#include "tools/live/strip.h"

#include <algorithm>
#include <cstdio>

std::string formatTime(std::uint32_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u.%03u", ms / 60000u, ms / 1000u % 60u, ms % 1000u);
    return text;
}

int layoutStrip(std::vector<StripBlock>& blocks) {
    std::vector<std::size_t> order(blocks.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return blocks[a].start < blocks[b].start; });
    std::vector<std::uint32_t> rowEnds;  // where the last block of each row ends
    for (std::size_t i : order) {
        StripBlock& b = blocks[i];
        // An empty or reversed block counts as lasting 1 ms, so one at 500-500 keeps its row busy
        // until 501.
        const std::uint32_t end = std::max(b.end, b.start + 1);
        std::size_t row = 0;
        while (row < rowEnds.size() && rowEnds[row] > b.start) ++row;
        if (row == rowEnds.size()) rowEnds.push_back(0);
        rowEnds[row] = end;
        b.row = static_cast<int>(row);
    }
    return static_cast<int>(rowEnds.size());
}
