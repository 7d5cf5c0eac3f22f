// The timeline strip's rows and the time as text.
#include <gtest/gtest.h>

#include "tools/live/strip.h"

TEST(LiveStrip, OverlappingScenesGoOnSeparateRowsAndTheTimeReadsMinutesSecondsMilliseconds) {
    std::vector<StripBlock> blocks = {
        {0, 7500, "Intro"},       {7500, 11250, "Ocean"},      {11250, 13125, "Smoke"},
        {11250, 11718, "Bokeh"},  {12656, 13125, "Blur"},      {7500, 9375, "Strobo"},
        {9375, 9375, "empty"},    {13125, 15000, "Particles"}, {0, 46000, "everything"},
    };
    EXPECT_EQ(layoutStrip(blocks), 3);
    const int rows[] = {0, 0, 0, 2, 2, 2, 2, 0, 1};
    for (std::size_t i = 0; i < blocks.size(); ++i) EXPECT_EQ(blocks[i].row, rows[i]) << blocks[i].label;
    std::vector<StripBlock> none;
    EXPECT_EQ(layoutStrip(none), 0);

    EXPECT_EQ(formatTime(0), "00:00.000");
    EXPECT_EQ(formatTime(22500), "00:22.500");
    EXPECT_EQ(formatTime(46000), "00:46.000");
    EXPECT_EQ(formatTime(61001), "01:01.001");
}
