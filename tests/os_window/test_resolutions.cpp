// The settings dialog's resolution list: which modes become items, in which order, which item
// is preselected, and what "Run" copies back.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/settings_dialog.h"

namespace {

struct Mode {
    DWORD width, height, bits;
};

// A display-mode source over a table, with EnumDisplaySettingsA's signature.
std::vector<Mode> g_modes;
BOOL readTableMode(LPCSTR, DWORD number, DEVMODEA* mode) {
    if (number >= g_modes.size()) return FALSE;
    mode->dmPelsWidth = g_modes[number].width;
    mode->dmPelsHeight = g_modes[number].height;
    mode->dmBitsPerPel = g_modes[number].bits;
    return TRUE;
}

std::vector<std::string> items(const ResolutionList& list) {
    std::vector<std::string> out;
    char text[kResolutionTextSize];
    for (int i = 0; i < list.count; ++i) {
        formatResolution(text, list.entries[i]);
        out.emplace_back(text);
    }
    return out;
}

struct ListCase {
    const char* name;
    std::vector<Mode> modes;
    std::vector<std::string> expected;
    int preselected;  // for the defaults 1280 x 720
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class ResolutionListRules : public ::testing::TestWithParam<ListCase> {};

TEST_P(ResolutionListRules, ItemsAndPreselection) {
    const ListCase& c = GetParam();
    g_modes = c.modes;
    auto list = std::make_unique<ResolutionList>();
    EXPECT_EQ(buildResolutionList(*list, 32, readTableMode), static_cast<int>(c.expected.size()));
    EXPECT_EQ(items(*list), c.expected);
    EXPECT_EQ(preselectedResolution(*list, 1280, 720), c.preselected);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ResolutionListRules,
    ::testing::Values(
        ListCase{"EnumerationOrderKeptUnsorted",
                 {{1920, 1080, 32}, {800, 600, 32}, {1280, 720, 32}, {1024, 768, 32}},
                 {"1920 * 1080", "800 * 600", "1280 * 720", "1024 * 768"},
                 2},
        ListCase{"OnlyThirtyTwoBitModes",
                 {{640, 480, 8}, {640, 480, 16}, {640, 480, 32}, {800, 600, 24}, {1280, 720, 16}},
                 {"640 * 480"},
                 0},
        // Refresh-rate variants come as consecutive equal sizes and collapse; a size that comes
        // back after another is listed again.
        ListCase{"ConsecutiveDuplicatesCollapse",
                 {{1280, 720, 32}, {1280, 720, 32}, {1280, 720, 16}, {1280, 720, 32}, {1920, 1080, 32},
                  {1280, 720, 32}, {1920, 1080, 32}},
                 {"1280 * 720", "1920 * 1080", "1280 * 720", "1920 * 1080"},
                 2},
        ListCase{"WithoutTheDefaultTheLastItemIsChosen",
                 {{1920, 1080, 32}, {1024, 768, 32}, {800, 600, 32}},
                 {"1920 * 1080", "1024 * 768", "800 * 600"},
                 2},
        ListCase{"NoThirtyTwoBitModeLeavesTheListEmpty", {{1280, 720, 16}, {800, 600, 8}}, {}, -1},
        ListCase{"NoModesAtAll", {}, {}, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResolutionList, StopsOnceItHoldsMoreThan4096Entries) {
    g_modes.clear();
    for (DWORD i = 0; i < 5000; ++i) g_modes.push_back({640 + i, 480, 32});
    auto list = std::make_unique<ResolutionList>();
    EXPECT_EQ(buildResolutionList(*list, 32, readTableMode), 4097);
    EXPECT_EQ(list->entries[4096].width, 640 + 4096);

    // Once full, even a mode that would be skipped ends the enumeration.
    DEVMODEA skipped{};
    skipped.dmBitsPerPel = 16;
    EXPECT_EQ(addResolution(*list, skipped, 32), ResolutionStep::Full);
    EXPECT_EQ(list->count, 4097);

    // Building again starts from an empty list.
    g_modes = {{800, 600, 32}};
    EXPECT_EQ(buildResolutionList(*list, 32, readTableMode), 1);
}

TEST(ResolutionList, PreselectsTheLastMatchingEntry) {
    ResolutionList list;
    list.entries[0] = {1280, 720};
    list.entries[1] = {1920, 1080};
    list.entries[2] = {1280, 720};
    list.entries[3] = {800, 600};
    list.count = 4;
    EXPECT_EQ(preselectedResolution(list, 1280, 720), 2);
    EXPECT_EQ(preselectedResolution(list, 1920, 1080), 1);
    EXPECT_EQ(preselectedResolution(list, 720, 1280), 3);  // width and height both have to match
}

TEST(ResolutionList, ItemTextIsWidthStarHeight) {
    char text[kResolutionTextSize];
    formatResolution(text, {2147483647, -1});
    EXPECT_STREQ(text, "2147483647 * -1");
}

TEST(RunChoice, CopiesTheSelectedEntryAndTheCheckBoxes) {
    ResolutionList list;
    list.entries[0] = {1920, 1080};
    list.entries[1] = {800, 600};
    list.count = 2;

    DemoSettings s;
    applyRunChoice(s, list, 1, BST_CHECKED, BST_UNCHECKED);
    EXPECT_EQ(s.width, 800);
    EXPECT_EQ(s.height, 600);
    EXPECT_EQ(s.windowed, 1);
    EXPECT_EQ(s.multisampling, 0);
    EXPECT_EQ(s.bitsPerPixel, 32);

    applyRunChoice(s, list, 0, BST_UNCHECKED, BST_CHECKED);
    EXPECT_EQ(s.width, 1920);
    EXPECT_EQ(s.windowed, 0);
    EXPECT_EQ(s.multisampling, 1);
}

TEST(RunChoice, NothingSelectedKeepsTheSize) {
    // Only an empty list leaves nothing selected; a stray index must not read past the list.
    ResolutionList list;
    for (int selected : {-1, 0, 4097, 1 << 30}) {
        DemoSettings s;
        applyRunChoice(s, list, selected, BST_CHECKED, BST_UNCHECKED);
        EXPECT_EQ(s.width, 1280) << selected;
        EXPECT_EQ(s.height, 720) << selected;
        EXPECT_EQ(s.windowed, 1) << selected;
    }
}

}  // namespace
