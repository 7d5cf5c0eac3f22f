// lumivane-live's command line: what it accepts and the one line it gives for what it does not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/live/live_options.h"

namespace {

// Every command line is also read without asking for the reason: the answer must be the same.
bool parse(const std::vector<const char*>& args, LiveOptions& options, std::string& error) {
    // Each command line is parsed twice, once with a null error pointer, so the two answers can be
    // compared. 46000 is the upper time bound that the refusal messages quote.
    LiveOptions unasked;
    const bool answer = parseLiveOptions(static_cast<int>(args.size()), args.data(), 46000, unasked, nullptr);
    // Only this second call fills the caller's options and error.
    const bool ok = parseLiveOptions(static_cast<int>(args.size()), args.data(), 46000, options, &error);
    EXPECT_EQ(answer, ok) << "with no reason asked for";
    return ok;
}

}  // namespace

TEST(LiveOptions, AcceptedCommandLines) {
    LiveOptions o;
    std::string error;
    // An empty command line is accepted, with no content folder, 1280x720, time 0, and no loop,
    // pause or help.
    ASSERT_TRUE(parse({}, o, error));
    EXPECT_TRUE(o.contentDir.empty());
    EXPECT_EQ(o.width, 1280);
    EXPECT_EQ(o.height, 720);
    EXPECT_EQ(o.atMs, 0u);
    EXPECT_FALSE(o.loop || o.paused || o.help);

    // "my show" arrives as a single argument and is kept whole, blank included.
    ASSERT_TRUE(parse({"--content", "my show", "--size", "640x360", "--at", "22500", "--paused"}, o, error));
    EXPECT_EQ(o.contentDir, "my show");
    EXPECT_EQ(o.width, 640);
    EXPECT_EQ(o.height, 360);
    EXPECT_EQ(o.atMs, 22500u);
    EXPECT_TRUE(o.paused);

    // A loop starts playback at its start unless --at says otherwise.
    ASSERT_TRUE(parse({"--loop", "22500-26250"}, o, error));
    EXPECT_TRUE(o.loop);
    EXPECT_EQ(o.loopFromMs, 22500u);
    EXPECT_EQ(o.loopToMs, 26250u);
    // With no --at, the start time follows the loop start, 22500.
    EXPECT_EQ(o.atMs, 22500u);
    // An explicit --at 0 stays 0 even though it comes before --loop. A loop ending exactly at the
    // 46000 bound is accepted.
    ASSERT_TRUE(parse({"--at", "0", "--loop", "0-46000"}, o, error));
    EXPECT_EQ(o.atMs, 0u);
    EXPECT_EQ(o.loopToMs, 46000u);

    // The line is accepted with help set, although "--bogus" follows "--help"; 1x1 is the smallest
    // allowed size.
    ASSERT_TRUE(parse({"--size", "1x1", "--help", "--bogus"}, o, error));
    EXPECT_TRUE(o.help);
}

TEST(LiveOptions, RefusalsNameTheProblem) {
    struct Case {
        std::vector<const char*> args;
        const char* message;
    };
    // Each refusal quotes the bad argument and the range it must fit: sizes 1 to 4096 per side,
    // whole milliseconds up to the bound, and a loop whose end is after its start, so equal ends
    // are refused too.
    const Case cases[] = {
        {{"--fullscreen"}, "unknown option '--fullscreen' (--help lists the options)"},
        {{"--content"}, "option --content needs a value"},
        {{"--content", ""}, "--content needs a folder name"},
        {{"--size", "1280"}, "bad size '1280': expected WxH with both sides from 1 to 4096, e.g. 1280x720"},
        {{"--size", "0x720"}, "bad size '0x720': expected WxH with both sides from 1 to 4096, e.g. 1280x720"},
        {{"--at", "-5"}, "bad time '-5' for --at: expected whole milliseconds from 0 to 46000, e.g. 22500"},
        {{"--at", "46001"}, "bad time '46001' for --at: expected whole milliseconds from 0 to 46000, e.g. 22500"},
        {{"--at", "1.5"}, "bad time '1.5' for --at: expected whole milliseconds from 0 to 46000, e.g. 22500"},
        {{"--loop", "5000"}, "bad range '5000' for --loop: expected FROM_MS-TO_MS within 0-46000, e.g. 22500-26250"},
        {{"--loop", "5000-50000"},
         "bad range '5000-50000' for --loop: expected FROM_MS-TO_MS within 0-46000, e.g. 22500-26250"},
        {{"--loop", "-5000"}, "bad range '-5000' for --loop: expected FROM_MS-TO_MS within 0-46000, e.g. 22500-26250"},
        {{"--loop", "6000-5000"}, "empty range '6000-5000' for --loop: its end must be after its start"},
        {{"--loop", "5000-5000"}, "empty range '5000-5000' for --loop: its end must be after its start"},
    };
    for (const Case& c : cases) {
        LiveOptions o;
        std::string error;
        // Reports the first argument so that a failing case can be identified.
        EXPECT_FALSE(parse(c.args, o, error)) << c.args[0];
        EXPECT_EQ(error, c.message);
    }
}
