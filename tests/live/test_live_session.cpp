// lumivane-live's session on the headless device: after seeks, pauses and loops, and after the
// timeline or a shader is saved, the picture is the capture tool's frame of the same content at
// the same time; broken files keep the previous pictures and say where they are broken.
#include <algorithm>
#include <set>

#include "live_fixture.h"

using namespace livetest;

#if defined(__SANITIZE_ADDRESS__)
#define LV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LV_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

void expectSame(const OffscreenImage& live, const OffscreenImage& captured, const char* what) {
    const Difference d = compare(live, captured);
    EXPECT_EQ(d.pixels, 0) << what << ": " << d.pixels << " pixels differ, by up to " << d.largest;
}

}  // namespace

TEST_F(LiveTest, AfterSeeksPausesAndLoopsThePictureIsTheCapturesFrameAndTheMusicFollows) {
    startSession();
    Transport& t = session_.transport();
    LiveMusic& music = session_.music();

    // Seeks in any order, each from wherever the show was: the sphere scene's camera (31875) stays
    // for "Vuvevaredo" at 36000, the picture at 0 follows one at the end, 7600 one of the drop.
    for (std::uint32_t ms : {36000u, 44000u, 0u, 23000u, 7600u, 33000u}) {
        SCOPED_TRACE(ms);
        const OffscreenImage live = pictureAt(ms);
        EXPECT_EQ(t.now(), ms);
        EXPECT_EQ(music.position(), t.frameOf(ms));  // the music stands on that millisecond's frame
        expectSame(live, capture(ms), "seek");
    }

    // Playing, frame after frame, then paused: the music held, the picture the capture's.
    t.seekTo(21000);
    t.togglePause();
    bool jumped = t.takeJump();
    std::uint32_t shown = 0;
    ASSERT_TRUE(waitFor([&] {
        shown = t.now();
        session_.drawPicture(shown, jumped);
        jumped = false;
        return shown > 21400;
    }));
    t.togglePause();
    const std::uint32_t paused = t.now();
    EXPECT_GE(paused, shown);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(t.now(), paused);
    EXPECT_EQ(music.position(), t.frameOf(paused));
    EXPECT_FALSE(music.playing());
    session_.drawPicture(paused, false);
    expectSame(picture(), capture(paused), "paused after playing");

    // A loop of 0.3 s: the music goes round inside it; the picture after it went round is the
    // capture's too (the catch-up runs again after the jump back).
    t.seekTo(15900);
    t.markLoopStart();
    t.seekTo(16200);
    t.markLoopEnd();
    t.togglePause();  // paused on the loop's end: play goes on from its start
    EXPECT_EQ(t.now(), 15900u);
    std::uint32_t last = t.now();
    bool wrapped = false;
    ASSERT_TRUE(waitFor([&] {
        const std::uint32_t now = t.now();
        EXPECT_GE(now, 15900u);
        EXPECT_LT(now, 16200u);
        wrapped = now < last;
        last = now;
        return wrapped;
    }));
    t.togglePause();
    const std::uint32_t inLoop = t.now();
    session_.drawPicture(inLoop, true);
    expectSame(picture(), capture(inLoop), "after the loop went round");
}

TEST_F(LiveTest, ASavedTimelineOrShaderTakesEffectOnTheNextFrameAndBrokenOnesKeepThePreviousPictures) {
    startSession();
    const OffscreenImage ocean = pictureAt(8000);
    ASSERT_TRUE(session_.problems().empty()) << problemText();

    // The timeline: "Ocean" becomes "Smoke"; the next frame is the capture's frame of it.
    replaceOnce(content() / "timeline.json", "\"message\": \"Ocean\"", "\"message\": \"Smoke\"");
    awaitReload();
    session_.drawPicture(8000, false);
    const OffscreenImage smoke = picture();
    EXPECT_GT(compare(smoke, ocean).pixels, 1000);
    expectSame(smoke, capture(8000), "new timeline");

    // Broken: the JSON ends early. The previous timeline plays on; the error names file, line
    // and column; fixed, the error goes.
    const std::string good = readText(content() / "timeline.json");
    writeText(content() / "timeline.json", "{\"scenes\": [\n  {\"start\": 0, \"end\" 7500}\n");
    awaitReload();
    session_.drawPicture(8000, false);
    expectSame(picture(), smoke, "broken timeline");
    ASSERT_EQ(session_.problems().size(), 1u);
    EXPECT_EQ(session_.problems()[0].file, (content() / "timeline.json").string());
    EXPECT_NE(problemText().find("JSON error at line 2, column 22: expected ':' after the name"), std::string::npos)
        << problemText();
    writeText(content() / "timeline.json", good);
    awaitReload();
    EXPECT_TRUE(session_.problems().empty()) << problemText();

    // A shader: the rings' colours turned round. Only its programs are built again.
    const OffscreenImage rings = pictureAt(30500);
    const fs::path source = content() / "shaders" / "Rings.hlsl";
    const std::string ringsGood = readText(source);
    replaceOnce(source, "return float4(colour, 1.0);", "return float4(colour.bgr, 1.0);");
    awaitReload();
    session_.drawPicture(30500, false);
    const OffscreenImage turned = picture();
    EXPECT_GT(compare(turned, rings).pixels, 1000);
    expectSame(turned, capture(30500), "new shader");

    // Broken: a syntax error. The previous programs keep drawing; the compiler's message names
    // the author's file and line.
    std::string broken = ringsGood;
    const std::size_t at = broken.find("static const int kRings = 6;");
    ASSERT_NE(at, std::string::npos);
    broken.replace(at, 28, "static const int kRings = 6 +;");
    const int line = 1 + static_cast<int>(std::count(broken.begin(), broken.begin() + static_cast<long>(at), '\n'));
    writeText(source, broken);
    awaitReload();
    session_.drawPicture(30500, false);
    expectSame(picture(), turned, "broken shader");
    ASSERT_EQ(session_.problems().size(), 1u);
    EXPECT_EQ(session_.problems()[0].file, source.string());
    EXPECT_NE(problemText().find(source.string() + ":" + std::to_string(line) + ": error: "), std::string::npos)
        << problemText();
    writeText(source, ringsGood);
    awaitReload();
    EXPECT_TRUE(session_.problems().empty()) << problemText();
    session_.drawPicture(30500, false);
    expectSame(picture(), rings, "shader fixed");

    // Shared code: a save of an include rebuilds every source that reads it, directly or through
    // another include; the smoke's noise turned over shows at once and is the capture's frame.
    const fs::path include = content() / "shaders" / "include" / "value_noise.hlsli";
    const std::string includeGood = readText(include);
    replaceOnce(include, "return lerp(", "return 1.0 - lerp(");
    awaitReload();
    session_.drawPicture(8000, false);
    const OffscreenImage turnedSmoke = picture();
    EXPECT_GT(compare(turnedSmoke, smoke).pixels, 1000);
    expectSame(turnedSmoke, capture(8000), "new include");

    // Broken: each source that reads it keeps its programs and says so, naming the include's
    // own line (the packer's #line directives), not a line of the flattened text.
    std::string includeBroken = readText(include);
    const std::size_t lerpAt = includeBroken.find("return 1.0 - lerp(");
    includeBroken.insert(lerpAt, "float broken = ;\n    ");
    const int brokenLine =
        1 + static_cast<int>(std::count(includeBroken.begin(), includeBroken.begin() + static_cast<long>(lerpAt), '\n'));
    writeText(include, includeBroken);
    awaitReload();
    session_.drawPicture(8000, false);
    expectSame(picture(), turnedSmoke, "broken include");
    std::set<std::string> complaining;
    for (const LiveProblem& p : session_.problems()) {
        complaining.insert(fs::path(p.file).filename().string());
        EXPECT_NE(p.text.find(include.string() + ":" + std::to_string(brokenLine) + ": error: "), std::string::npos)
            << p.text;
    }
    const std::set<std::string> readers = {"Ocean.hlsl", "Smoke.hlsl", "Terrain.hlsl", "TerrainHeat.hlsl",
                                           "VuvevaredoTerrainHeat.hlsl"};
    EXPECT_EQ(complaining, readers) << problemText();
    writeText(include, includeGood);
    awaitReload();
    EXPECT_TRUE(session_.problems().empty()) << problemText();
    session_.drawPicture(8000, false);
    expectSame(picture(), smoke, "include fixed");
}

// Every kind of broken edit, over and over: nothing crashes, hangs or leaks (the sanitizer build
// runs this too), and memory after 200 reloads is within a few MB of memory after the first.
TEST_F(LiveTest, TwoHundredHostileReloadsLeaveTheShowPlayingAndMemoryBounded) {
    // A texture the engine holds, as a file of this test's own.
    const fs::path noise = runDir() / "Data" / "noise.png";
    const std::string noiseGood = readText(noise);
    fs::remove(noise);
    std::ofstream(noise, std::ios::binary) << noiseGood;
    startSession();
    const OffscreenImage ringsBefore = pictureAt(30500);
    const OffscreenImage introBefore = pictureAt(2000);

    const fs::path timeline = content() / "timeline.json";
    const fs::path rings = content() / "shaders" / "Rings.hlsl";
    const fs::path post = content() / "shaders" / "PostProcess.hlsl";  // the source of the most programs
    const fs::path block = content() / "shaders" / "include" / "scene_block_16.hlsli";  // read by 4 sources
    const std::string timelineGood = readText(timeline);
    const std::string ringsGood = readText(rings);
    const std::string postGood = readText(post);
    const std::string blockGood = readText(block);
    std::string garbage(4096, '\0');
    unsigned seed = 12345;
    for (char& c : garbage) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);
    std::string outOfRange = ringsGood;  // compiles; reads far outside the array at run time
    const std::size_t at = outOfRange.find("mul(ringFrame[id], pos)");
    ASSERT_NE(at, std::string::npos);
    outOfRange.replace(at, 23, "mul(ringFrame[id + int(time * 1000.0)], pos)");
    std::string longTimeline = timelineGood;
    longTimeline.replace(longTimeline.find("\"end\": 7500"), 11, "\"end\": 99999999999999999999");

    struct Edit {
        const fs::path* file;
        const std::string* text;  // null: delete the file
        std::uint32_t showAt;
    };
    const std::string empty;
    const Edit edits[] = {
        {&timeline, &empty, 2000},     {&timeline, &garbage, 2000},   {&timeline, nullptr, 2000},
        {&timeline, &longTimeline, 2000}, {&timeline, &timelineGood, 2000}, {&rings, &empty, 30500},
        {&rings, &garbage, 30500},     {&rings, nullptr, 30500},      {&rings, &outOfRange, 30500},
        {&rings, &ringsGood, 30500},   {&noise, &garbage, 2000},      {&noise, &empty, 2000},
        {&noise, &noiseGood, 2000},    {&post, &postGood, 2000},      {&block, &garbage, 2000},
        {&block, nullptr, 2000},       {&block, &blockGood, 2000},
    };
    auto residentKb = [] {
        std::ifstream statm("/proc/self/statm");
        long pages = 0, resident = 0;
        statm >> pages >> resident;
        return resident * (sysconf(_SC_PAGESIZE) / 1024);
    };
    [[maybe_unused]] long afterFirst = 0;  // not read under the address sanitizer
    int reloads = 0;
    for (int round = 0; reloads < 200; ++round) {
        for (const Edit& e : edits) {
            // Every save of a shader is a new text, as an author's are (a comment that counts).
            const bool shader = e.file != &timeline && e.file != &noise && e.text && !e.text->empty() && e.text != &garbage;
            if (shader)
                writeText(*e.file, *e.text + "\n// save " + std::to_string(reloads) + "\n");
            else if (e.text)
                writeText(*e.file, *e.text);
            else
                fs::remove(*e.file);
            session_.reload({e.file->string()});
            session_.drawPicture(e.showAt, true);
            if (++reloads == 1) afterFirst = residentKb();
        }
    }
    EXPECT_TRUE(session_.problems().empty()) << problemText();
    expectSame(pictureAt(30500), ringsBefore, "the rings after it all");
    expectSame(pictureAt(2000), introBefore, "the intro after it all");
#if !defined(LV_ADDRESS_SANITIZER)  // its quarantine holds freed memory back on purpose
    const long grown = residentKb() - afterFirst;
    std::printf("resident memory after %d reloads: %+ld kB over the first\n", reloads, grown);
    EXPECT_LT(grown, 4 * 1024) << "resident memory grew by " << grown << " kB over " << reloads << " reloads";
#endif
}
