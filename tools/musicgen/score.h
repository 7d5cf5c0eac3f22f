#pragma once
// The score: a small text format that describes the whole track (tempo, instruments,
// patterns and sections). parseScore turns it into a flat list of timed notes plus the
// parameter automation, which the renderer plays. The format is documented at the top of
// content/music/kav_rev_cut2.score.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace lv::music {

// One instrument of the score: a synthesiser kind with its parameter values.
struct Instrument {
    std::string name;
    std::string kind;
    std::map<std::string, double> params;  // every parameter of the kind, defaults filled in
};

// One note (or drum hit), in seconds from the start of the track.
struct Note {
    int instrument = 0;
    double start = 0.0;
    double length = 0.0;   // gate time; drums ignore it
    int midi = -1;         // MIDI note number, -1 for drum hits
    double velocity = 1.0; // 0..1
};

// A change of one instrument parameter over [t0, t1]: linear from v0 to v1, then held.
// A jump ("set") has t0 == t1.
struct Ramp {
    int instrument = 0;
    std::string param;
    double t0 = 0.0, t1 = 0.0;
    double v0 = 0.0, v1 = 0.0;
};

struct Section {
    std::string name;
    int firstBar = 0;  // 0-based bar index of the section's first bar
    int bars = 0;
    double start = 0.0, end = 0.0;  // seconds
};

struct Score {
    double tempo = 128.0;      // beats per minute
    int beatsPerBar = 4;
    int stepsPerBar = 16;
    double length = 0.0;       // seconds of audio written; 0 = end of the last section
    double fadeStart = -1.0;   // final fade-out, seconds; < 0 when none
    double fadeEnd = -1.0;
    std::uint32_t seed = 1;
    std::map<std::string, double> master;  // master bus parameters, defaults filled in
    std::vector<Instrument> instruments;
    std::vector<Section> sections;
    std::vector<Note> notes;   // sorted by start time
    std::vector<Ramp> ramps;   // sorted by t0 per instrument and parameter

    double beatSeconds() const { return 60.0 / tempo; }
    double barSeconds() const { return beatSeconds() * beatsPerBar; }
    double stepSeconds() const { return barSeconds() / stepsPerBar; }
    int instrumentIndex(std::string_view name) const;
};

// Parses a score. On failure returns false and sets error to "<file>:<line>: <problem>".
bool parseScore(std::string_view text, const std::string& fileName, Score& out, std::string* error = nullptr);
// Reads and parses a score file.
bool loadScore(const std::string& path, Score& out, std::string* error = nullptr);

// "A4" -> 69, "C#3" -> 49, "Bb2" -> 46; -1 when the text is not a note name.
int noteNumber(std::string_view name);

}  // namespace lv::music
