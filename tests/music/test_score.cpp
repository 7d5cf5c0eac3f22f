// The score format: what a score turns into, the errors it reports, and the demo's own score.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>

#include "kinds.h"
#include "render.h"
#include "score.h"

using namespace lv::music;

namespace {

Score parseOk(const std::string& text) {
    Score s;
    std::string error;
    EXPECT_TRUE(parseScore(text, "t.score", s, &error)) << error;
    return s;
}

const char* kHeader =
    "tempo 120\n"      // a beat is 0.5 s, a bar 2 s, a step 0.125 s
    "steps 16\n"
    "instrument k kick level=-6\n"
    "instrument b bass cutoff=500\n";

}  // namespace

TEST(Score, PatternsSectionsAndAutomationBecomeTimedNotes) {
    const std::string text = std::string(kHeader) +
                             "# a comment line\n"
                             "pattern beat k   # trailing comment\n"
                             "| x... X... o... r... |\n"
                             "pattern line b\n"
                             "| A2 - - C#3!  . . . .  . . . .  Bb2+D3 - - - |\n"
                             "| -- .. ........ .... |\n"
                             "section one bars=2\n"
                             "  play beat rest\n"
                             "  play line\n"
                             "  ramp b.cutoff 500 1500 bars=1-2\n"
                             "section two bars=1\n"
                             "  play beat*3\n"
                             "  set k.level -12\n";
    Score s = parseOk(text);
    EXPECT_DOUBLE_EQ(s.stepSeconds(), 0.125);
    ASSERT_EQ(s.sections.size(), 2u);
    EXPECT_DOUBLE_EQ(s.sections[1].start, 4.0);
    EXPECT_DOUBLE_EQ(s.sections[1].end, 6.0);
    EXPECT_DOUBLE_EQ(s.length, 6.0);  // defaults to the end of the last section

    std::vector<Note> kick, bass;
    for (const Note& n : s.notes) (n.instrument == 0 ? kick : bass).push_back(n);
    // Bar 1: x X o r (the roll is two hits); bar 2 rests; section two: the beat once (cut to 1 bar).
    ASSERT_EQ(kick.size(), 10u);
    const double starts[] = {0.0, 0.5, 1.0, 1.5, 1.5625, 4.0, 4.5, 5.0, 5.5, 5.5625};
    const double vel[] = {0.8, 1.0, 0.45, 0.6, 0.6, 0.8, 1.0, 0.45, 0.6, 0.6};
    for (size_t i = 0; i < kick.size(); ++i) {
        EXPECT_DOUBLE_EQ(kick[i].start, starts[i]) << i;
        EXPECT_DOUBLE_EQ(kick[i].velocity, vel[i]) << i;
        EXPECT_EQ(kick[i].midi, -1);
    }
    // A2 held 3 steps, C#3 accented (1 step), a two-note chord held over into bar 2:
    // 4 steps in bar 1 and the "--" run that opens bar 2.
    ASSERT_EQ(bass.size(), 4u);
    EXPECT_EQ(bass[0].midi, 45);
    EXPECT_DOUBLE_EQ(bass[0].length, 3 * 0.125);
    EXPECT_EQ(bass[1].midi, 49);
    EXPECT_DOUBLE_EQ(bass[1].velocity, 1.0);
    EXPECT_DOUBLE_EQ(bass[2].start, 12 * 0.125);
    EXPECT_EQ(bass[2].midi, 46);
    EXPECT_EQ(bass[3].midi, 50);
    EXPECT_DOUBLE_EQ(bass[2].length, 0.125 * 6);
    EXPECT_DOUBLE_EQ(bass[3].length, bass[2].length);

    // The ramp runs over bar 1 of section one, the jump at section two's start.
    ASSERT_EQ(s.ramps.size(), 2u);
    for (const Ramp& r : s.ramps) {
        if (r.param == "cutoff") {
            EXPECT_DOUBLE_EQ(r.t0, 0.0);
            EXPECT_DOUBLE_EQ(r.t1, 2.0);
            EXPECT_DOUBLE_EQ(r.v1, 1500.0);
        } else {
            EXPECT_EQ(r.param, "level");
            EXPECT_DOUBLE_EQ(r.t0, 4.0);
            EXPECT_DOUBLE_EQ(r.t1, 4.0);
        }
    }
    // Defaults fill every parameter of the kind; given values replace them.
    EXPECT_DOUBLE_EQ(s.instruments[1].params.at("cutoff"), 500.0);
    EXPECT_DOUBLE_EQ(s.instruments[1].params.at("res"), findParam(findKind("bass")->params, "res")->defaultValue);
}

TEST(Score, ReportsTheLineAndTheProblem) {
    struct Case {
        const char* body;
        const char* expected;
    };
    const Case cases[] = {
        {"bogus 1\n", "t.score:5: unknown statement 'bogus'"},
        {"instrument x flute\n", ":5: unknown instrument kind 'flute'"},
        {"instrument k snare\n", ":5: instrument 'k' defined twice"},
        {"instrument x bass cutof=3\n", ":5: unknown parameter 'cutof'"},
        {"instrument x bass cutoff=1e9\n", ":5: cutoff 1e+09 is outside 30..18000"},
        {"instrument x bass cutoff=abc\n", ":5: 'abc' is not a number"},
        {"pattern p k\n| x... x... |\n", ":6: bar has 8 steps, expected 16"},
        {"pattern p k\n| x... x... x... x..A3 |\n", ":6: 'x..A3' is neither a note nor steps (x X o r . -)"},
        {"pattern p k\n| A3 ... .... .... .... |\n", ":6: note 'A3' given to drum instrument 'k'"},
        {"pattern p b\n| x... .... .... .... |\n", ":6: hit 'x' given to melodic instrument 'b'"},
        {"pattern p b\n| - ... .... .... .... |\n", ":6: hold '-' with no note before it"},
        {"pattern p b\n| H3 ... .... .... .... |\n", ":6: 'H3' is neither a note nor steps"},
        {"pattern p b\n| A3+Q ... .... .... .... |\n", ":6: 'A3+Q' is not a note or chord"},
        {"pattern p b\nsection s bars=1\n", ":5: pattern 'p' has no bars"},
        {"| x... |\n", ":5: bar line outside a pattern"},
        {"play p\n", ":5: 'play' outside a section"},
        {"section s bars=1\nplay nothing\n", ":6: unknown pattern 'nothing'"},
        {"section s bars=1\nplay rest\n", ":6: 'play' needs at least one pattern besides rest"},
        {"pattern p k\n| x... .... .... .... |\npattern q b\n| A2 ... .... .... .... |\nsection s bars=1\nplay p q\n",
         ":10: one 'play' line plays one instrument"},
        {"section s bars=2\nramp b.cutoff 100 200 bars=2-5\n", ":6: bars outside section 's' (1..3)"},
        {"section s bars=2\nramp b.cutoff 100 200 bars=2-2\n", ":6: a ramp's bars run forward"},
        {"section s bars=2\nset b.cutoff 100 bar=x\n", ":6: expected bar=A, got 'bar=x'"},
        {"section s bars=2\nramp b.nothing 1 2\n", ":6: unknown parameter 'nothing' for instrument 'b'"},
        {"section s bars=2\nset zz.level 1\n", ":6: unknown instrument 'zz'"},
        {"section s bars=0\n", ":5: bars must be a whole number from 1"},
        {"section s bars=1\nsection s bars=1\n", ":6: section 's' defined twice"},
        {"tempo 130\n", ":5: 'tempo' must come before instruments"},
        {"fade 3 2\n", ":5: fade end must come after fade start"},
        {"", "t.score: the score has no sections"},
        {"section s bars=400\n", "t.score: the sections run past the longest track musicgen renders (600 s)"},
        {"fade 1 9\nsection s bars=1\n", "t.score: the fade ends after the end of the track"},
    };
    for (const Case& c : cases) {
        Score s;
        std::string error;
        EXPECT_FALSE(parseScore(std::string(kHeader) + c.body, "t.score", s, &error)) << c.body;
        EXPECT_NE(error.find(c.expected), std::string::npos) << "got: " << error << "\nwanted: " << c.expected;
    }
    std::string error;
    Score s;
    EXPECT_FALSE(loadScore("/nonexistent/dir/x.score", s, &error));
    EXPECT_EQ(error, "/nonexistent/dir/x.score: cannot open the score");
}

TEST(Score, NoteNames) {
    const std::pair<const char*, int> cases[] = {
        {"A4", 69}, {"C4", 60}, {"C#3", 49}, {"Db3", 49}, {"Bb2", 46}, {"B#3", 60}, {"Cb4", 59},
        {"C-1", 0}, {"G9", 127}, {"A9", -1}, {"H2", -1}, {"A", -1}, {"A#", -1}, {"A10", -1}, {"a4", -1},
    };
    for (auto [name, midi] : cases) EXPECT_EQ(noteNumber(name), midi) << name;
}

// The demo's score: 128 BPM, 24 bars = 45 s, sections on the bar grid the timeline is cut to,
// and everything (release tails included) over before the end of the track.
TEST(Score, TheDemoTrackFitsTheShow) {
    // The tests run in tests/music, two levels below the repository root.
    const char* root = std::getenv("LV_SOURCE_DIR");
    const std::string repo = root ? root : "../..";
    Score s;
    std::string error;
    ASSERT_TRUE(loadScore(repo + "/content/music/kav_rev_cut2.score", s, &error)) << error;
    EXPECT_DOUBLE_EQ(s.tempo, 128.0);
    EXPECT_DOUBLE_EQ(s.barSeconds(), 1.875);
    EXPECT_DOUBLE_EQ(s.length, 45.0);
    ASSERT_EQ(s.sections.size(), 4u);
    const char* names[] = {"intro", "build", "drop", "outro"};
    const int firstBars[] = {0, 8, 12, 20};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s.sections[i].name, names[i]);
        EXPECT_EQ(s.sections[i].firstBar, firstBars[i]);
    }
    EXPECT_DOUBLE_EQ(s.sections.back().end, 45.0);
    EXPECT_GT(s.fadeStart, 43.5);
    EXPECT_LT(s.fadeEnd, 45.0);

    std::set<std::string> kinds;
    double lastGate = 0.0;
    for (const Note& n : s.notes) {
        kinds.insert(s.instruments[n.instrument].kind);
        // In A minor: every pitch is a white key.
        if (n.midi >= 0) {
            const int pc = n.midi % 12;
            EXPECT_TRUE(pc == 0 || pc == 2 || pc == 4 || pc == 5 || pc == 7 || pc == 9 || pc == 11)
                << s.instruments[n.instrument].name << " note " << n.midi << " at " << n.start;
        }
        lastGate = std::max(lastGate, n.start + n.length);
        // Every voice has died away before the fade closes; the fade only takes effect tails.
        const double end = n.start + voiceFrames(s, n) / 44100.0;
        EXPECT_LT(end, s.fadeEnd) << s.instruments[n.instrument].name << " at " << n.start;
    }
    EXPECT_EQ(kinds.size(), allKinds().size());  // every instrument kind is played
    EXPECT_LT(lastGate, s.fadeStart);  // every note is released before the fade begins
}
