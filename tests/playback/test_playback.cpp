// Timeline playback without a device: fades, flash intervals, effect names, and which scenes
// play at a given time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/engine_state.h"
#include "timeline/playback.h"

namespace {

SceneFunction withFades(bool fadeIn, std::uint32_t inStart, std::uint32_t inEnd, bool fadeOut,
                        std::uint32_t outStart, std::uint32_t outEnd) {
    SceneFunction f;
    f.hasFadeIn = fadeIn;
    f.fadeInStart = inStart;
    f.fadeInEnd = inEnd;
    f.hasFadeOut = fadeOut;
    f.fadeOutStart = outStart;
    f.fadeOutEnd = outEnd;
    return f;
}

TEST(Fade, AlphaAtSampleTimes) {
    const SceneFunction in = withFades(true, 1000, 2000, false, 0, 0);
    const SceneFunction out = withFades(false, 0, 0, true, 3000, 4000);
    const SceneFunction both = withFades(true, 1000, 2000, true, 5000, 6000);
    const SceneFunction backwards = withFades(false, 0, 0, true, 4000, 3000);  // end before start
    const SceneFunction none;
    struct Case {
        const char* name;
        const SceneFunction* function;
        float alpha;
        std::uint32_t timeMs;
        float expected;
    } cases[] = {
        {"in, before", &in, 1, 999, 0},         {"in, at start", &in, 1, 1000, 0},
        {"in, middle", &in, 1, 1500, 0.5f},      {"in, at end", &in, 1, 2000, 1},
        {"in, scaled", &in, 0.5f, 1500, 0.25f},  {"out, before", &out, 1, 2999, 1},
        {"out, middle", &out, 1, 3500, 0.5f},    {"out, at end", &out, 1, 4000, 0},
        {"out, later", &out, 1, 90000, 0},       {"both, rising", &both, 1, 1250, 0.25f},
        {"both, held", &both, 0.8f, 3000, 0.8f}, {"both, falling", &both, 1, 5750, 0.25f},
        {"both, gone", &both, 1, 6000, 0},       {"backwards, before end", &backwards, 1, 2999, 1},
        {"backwards, at end", &backwards, 1, 3000, 0}, {"backwards, inside", &backwards, 1, 3500, 0},
        {"backwards, after start", &backwards, 1, 4500, 0}, {"none", &none, 0.3f, 12345, 0.3f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(fadedAlpha(*c.function, c.alpha, c.timeMs), c.expected) << c.name;
    EXPECT_TRUE(std::isnan(fadedAlpha(in, NAN, 1500)));
}

// A flash is open at its start and closed at its end, unlike a scene.
TEST(Strobo, Interval) {
    struct Case {
        std::uint32_t t0, t1, timeMs;
        bool on;
        float fraction;
    } cases[] = {
        {1000, 1100, 1000, false, 0}, {1000, 1100, 1001, true, 0.01f}, {1000, 1100, 1050, true, 0.5f},
        {1000, 1100, 1100, true, 1},  {1000, 1100, 1101, false, 0},    {1100, 1000, 1050, false, 0},
        {1000, 1000, 1000, false, 0},
    };
    for (const auto& c : cases) {
        float fraction = -1;
        EXPECT_EQ(stroboFraction(c.t0, c.t1, c.timeMs, &fraction), c.on) << c.t0 << "-" << c.t1 << " @" << c.timeMs;
        if (c.on) {
            EXPECT_FLOAT_EQ(fraction, c.fraction) << c.timeMs;
        }
    }
}

TEST(PostProcessNames, ExactNamesOnly) {
    const char* names[16] = {"ChromaticAberration", "Bokeh",   "RGB",  "Glitch",    "Pixelate",  "DOF",
                             "MPEGArtifact",        "LensDistort", "Kaleidoscope", "Blur", "Bloom", "FakeDOF",
                             "VHS",                 "FilmGrain", "Grayscale", "Colorize"};
    for (int id = 1; id <= 16; ++id) EXPECT_EQ(effectIdOfName(names[id - 1]), id) << names[id - 1];
    for (const char* other : {"", "bloom", "Bloom ", "Greyscale", "Blurr", "Notify"})
        EXPECT_EQ(effectIdOfName(other), 0) << '"' << other << '"';
    EXPECT_EQ(effectIdOfName(nullptr), 0);
}

// Without a device nothing draws, but a Colorize command still stores its value, which shows
// which scenes play: start <= time < end, every active scene in file order, the stored number of
// "multiplier" only.
class PlaybackUnit : public ::testing::Test {
protected:
    void SetUp() override {
        engineState.scenes.clear();
        engineState.postProcessor.colorizeValue = 1.0f;
        engineState.postProcessor.chainActive = false;
    }
    void TearDown() override {
        engineState.scenes.clear();
        engineState.postProcessor.colorizeValue = 1.0f;
    }
    static SceneFunction colorize(float multiplier, const char* text = "") {
        SceneFunction f;
        f.kind = FunctionPostProcess;
        std::strcpy(f.message, "Colorize");
        f.multiplier.value = multiplier;
        std::strcpy(f.multiplier.text, text);
        return f;
    }
    static void addScene(std::uint32_t start, std::uint32_t end, const SceneFunction& f) {
        Scene s;
        s.start = start;
        s.end = end;
        s.functions.push_back(f);
        engineState.scenes.push_back(s);
    }
    float colorizeAt(std::uint32_t timeMs) {
        engineState.postProcessor.colorizeValue = -1.0f;
        engineState.timeMs = timeMs;
        engineState.timeSec = timeMs / 1000.0f;
        playTimeline(engineState.scenes, engineSceneContext());
        return engineState.postProcessor.colorizeValue;
    }
};

TEST_F(PlaybackUnit, ScenesPlayFromStartUntilBeforeEnd) {
    addScene(1000, 2000, colorize(0.25f));
    addScene(1500, 3000, colorize(0.75f));
    EXPECT_EQ(colorizeAt(999), -1.0f);
    EXPECT_EQ(colorizeAt(1000), 0.25f);
    EXPECT_EQ(colorizeAt(1999), 0.75f);  // both play; the later one in the file stores last
    EXPECT_EQ(colorizeAt(2000), 0.75f);
    EXPECT_EQ(colorizeAt(3000), -1.0f);
}

TEST_F(PlaybackUnit, ColorizeTakesTheStoredNumberNotTheExpression) {
    addScene(0, 1000, colorize(1.0f, "0.5*2+time"));
    EXPECT_EQ(colorizeAt(500), 1.0f);
}

// One time in each stretch in which the same commands draw: stretches end where scenes start or
// end and where fades and flashes begin or end, up to the end of the show; each is sampled in
// its middle (a stretch of 1 ms at its start).
TEST_F(PlaybackUnit, SampleTimesOnePerStretchOfTheSameDraws) {
    EXPECT_EQ(playbackSampleTimes(engineState.scenes, 1000), (std::vector<std::uint32_t>{500}));

    addScene(1000, 2000, colorize(0.5f));
    SceneFunction sprite;
    sprite.kind = FunctionDrawSprite;
    sprite.hasFadeIn = 1;
    sprite.fadeInStart = 1200;
    sprite.fadeInEnd = 1400;
    sprite.hasFadeOut = 1;
    sprite.fadeOutStart = 2600;  // at and after the end of the show: no cut
    sprite.fadeOutEnd = 2800;
    addScene(1500, 3000, sprite);
    SceneFunction flash;
    flash.kind = FunctionStrobo;
    flash.hasFadeOut = 1;
    flash.fadeOutStart = 2000;  // also where the first scene ends
    flash.fadeOutEnd = 2001;
    addScene(0, 5000, flash);
    EXPECT_EQ(playbackSampleTimes(engineState.scenes, 2500),
              (std::vector<std::uint32_t>{500, 1100, 1300, 1450, 1750, 2000, 2250}));
}

}  // namespace
