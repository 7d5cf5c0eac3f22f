/*
 * Turns the score text into a Score, one line at a time. The Parser tracks the current line, at
 * most one open pattern, and a map of finished patterns. Each line is dispatched on its first
 * word. Patterns stay step grids until a play line lays them into the most recent section as timed
 * notes, and ramp and set lines add automation tied to that section. After the last line the open
 * pattern is closed, then notes and ramps are sorted and the length and fade are checked. Order
 * matters: instruments come before the patterns that name them, and a section comes before its
 * play and automation lines.
 */
#include "score.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "kinds.h"

namespace lv::music {

namespace {

// One cell of a pattern grid. velocity is set only for hits, rolls and notes, and midi holds every
// note of a chord.
struct Step {
    enum Kind { Rest, Hold, Hit, Roll, Notes } kind = Rest;
    double velocity = 0.0;
    std::vector<int> midi;
};

// line is the line of the pattern statement, so an empty pattern can be reported there. steps
// grows by exactly stepsPerBar per bar line.
struct Pattern {
    std::string name;
    int instrument = 0;
    int line = 0;
    std::vector<Step> steps;  // bars × stepsPerBar
};

// Splits on whitespace. A '#' ends the line only at the start of a word, so note names such as C#4
// stay whole.
std::vector<std::string> splitWords(std::string_view line) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i >= line.size()) break;
        if (line[i] == '#') break;  // a comment starts a word
        size_t j = i;
        while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j]))) ++j;
        out.emplace_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

// The whole word must be consumed ("12abc" fails), and overflow, inf and nan are rejected. errno
// is cleared first because strtod only sets it on error.
bool parseNumber(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || errno == ERANGE || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// "3.0" is accepted as 3 and "3.5" is rejected. The 1e6 bound keeps the cast within int.
bool parseInt(const std::string& s, int& out) {
    double v;
    if (!parseNumber(s, v) || v != std::floor(v) || std::fabs(v) > 1e6) return false;
    out = static_cast<int>(v);
    return true;
}

// Caps both the length statement and the length finish derives from the sections.
constexpr double kMaxSeconds = 600.0;

// Writes straight into the caller's Score. file_ is a reference, so the file name must outlive the
// parser.
class Parser {
public:
    Parser(const std::string& file, Score& score, std::string* error) : file_(file), s_(score), error_(error) {}

    // The score is reset and master defaults are filled in first, so master statements only
    // override them. On failure the Score is left partly filled.
    bool run(std::string_view text) {
        s_ = Score{};
        for (const ParamInfo& p : masterParams()) s_.master[p.name] = p.defaultValue;
        size_t pos = 0;
        // The <= also handles a last line with no newline. A trailing newline yields one extra
        // empty line, which is skipped.
        while (pos <= text.size()) {
            size_t nl = text.find('\n', pos);
            if (nl == std::string_view::npos) nl = text.size();
            std::string_view line = text.substr(pos, nl - pos);
            // Strips the carriage return of CRLF files, which loadScore reads in binary mode.
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            ++line_;
            if (!statement(line)) return false;
            pos = nl + 1;
        }
        // A pattern at the end of the file has no later statement to close it.
        if (!closePattern()) return false;
        return finish();
    }

private:
    // Always returns false, so callers can write return fail(...). line_ is the line being parsed.
    bool fail(const std::string& msg) {
        if (error_) *error_ = file_ + ":" + std::to_string(line_) + ": " + msg;
        return false;
    }
    // For problems of the whole file, which have no line of their own.
    bool failWhole(const std::string& msg) {
        if (error_) *error_ = file_ + ": " + msg;
        return false;
    }

    bool statement(std::string_view line) {
        std::vector<std::string> w = splitWords(line);
        // Blank and comment-only lines return before closePattern, so they may sit between a
        // pattern's bar lines.
        if (w.empty()) return true;
        if (w[0][0] == '|') return barLine(w);
        // Any statement other than a bar line ends the open pattern.
        if (!closePattern()) return false;
        const std::string& cmd = w[0];
        // The comma expression assigns only after the range check passes, then yields true.
        if (cmd == "tempo") return single(w, [&](double v) { return range(v, 40, 300, "tempo") && (s_.tempo = v, true); });
        if (cmd == "beats") return single(w, [&](double v) { return integer(v, 1, 16, "beats", s_.beatsPerBar); });
        if (cmd == "steps") return single(w, [&](double v) { return integer(v, 1, 64, "steps", s_.stepsPerBar); });
        if (cmd == "length") return single(w, [&](double v) { return range(v, 0.5, kMaxSeconds, "length") && (s_.length = v, true); });
        // Limited to the int range because integer() casts to int. It is then stored unsigned.
        if (cmd == "seed") return single(w, [&](double v) { int x; return integer(v, 0, 2147483647, "seed", x) && (s_.seed = static_cast<std::uint32_t>(x), true); });
        if (cmd == "fade") return fade(w);
        if (cmd == "master") return master(w);
        if (cmd == "instrument") return instrument(w);
        if (cmd == "pattern") return pattern(w);
        if (cmd == "section") return section(w);
        if (cmd == "play") return play(w);
        if (cmd == "ramp" || cmd == "set") return automation(w);
        return fail("unknown statement '" + cmd + "'");
    }

    template <class F>
    bool single(const std::vector<std::string>& w, F apply) {
        if (w.size() != 2) return fail("'" + w[0] + "' takes one number");
        double v;
        if (!parseNumber(w[1], v)) return fail("'" + w[1] + "' is not a number");
        // Section times and bar step counts are fixed from tempo, beats and steps when they are
        // parsed, so these values cannot change afterwards. The seed does not affect timing and is
        // exempt.
        if (sawContent_ && w[0] != "seed") return fail("'" + w[0] + "' must come before instruments, patterns and sections");
        return apply(v);
    }

    // Both bounds are inclusive.
    bool range(double v, double lo, double hi, const char* what) {
        if (v < lo || v > hi) {
            std::ostringstream m;
            m << what << " " << v << " is outside " << lo << ".." << hi;
            return fail(m.str());
        }
        return true;
    }

    // The range is checked first, so 2.5 for a 1..2 setting reports the range, not wholeness.
    bool integer(double v, double lo, double hi, const char* what, int& out) {
        if (!range(v, lo, hi, what)) return false;
        if (v != std::floor(v)) return fail(std::string(what) + " must be a whole number");
        out = static_cast<int>(v);
        return true;
    }

    // Only start >= 0 and end > start are checked here. The end is compared with the track length
    // in finish, once the length is known.
    bool fade(const std::vector<std::string>& w) {
        double a, b;
        if (w.size() != 3 || !parseNumber(w[1], a) || !parseNumber(w[2], b))
            return fail("'fade' takes a start and an end time in seconds");
        if (a < 0 || b <= a) return fail("fade end must come after fade start");
        s_.fadeStart = a;
        s_.fadeEnd = b;
        return true;
    }

    // key=value words into a parameter map, checked against a parameter list.
    bool keyValues(const std::vector<std::string>& w, size_t from, const std::vector<ParamInfo>& a,
                   const std::vector<ParamInfo>* b, std::map<std::string, double>& out, const std::string& owner) {
        // Keys are looked up in a before b. A repeated key overwrites the earlier value. "=3" is
        // rejected because the key would be empty.
        for (size_t i = from; i < w.size(); ++i) {
            size_t eq = w[i].find('=');
            if (eq == std::string::npos || eq == 0) return fail("expected key=value, got '" + w[i] + "'");
            std::string key = w[i].substr(0, eq);
            const ParamInfo* p = findParam(a, key);
            if (!p && b) p = findParam(*b, key);
            if (!p) return fail("unknown parameter '" + key + "' for " + owner);
            double v;
            if (!parseNumber(w[i].substr(eq + 1), v)) return fail("'" + w[i].substr(eq + 1) + "' is not a number");
            if (!range(v, p->minValue, p->maxValue, key.c_str())) return false;
            out[key] = v;
        }
        return true;
    }

    // Not restricted by sawContent_, so master lines may appear anywhere.
    bool master(const std::vector<std::string>& w) {
        return keyValues(w, 1, masterParams(), nullptr, s_.master, "master");
    }

    // sawContent_ is set even when the statement fails.
    bool instrument(const std::vector<std::string>& w) {
        sawContent_ = true;
        if (w.size() < 3) return fail("'instrument' needs a name and a kind");
        if (s_.instrumentIndex(w[1]) >= 0) return fail("instrument '" + w[1] + "' defined twice");
        const KindInfo* kind = findKind(w[2]);
        if (!kind) return fail("unknown instrument kind '" + w[2] + "'");
        Instrument ins;
        ins.name = w[1];
        ins.kind = kind->name;
        // Mix defaults go in before kind defaults, so a kind parameter sharing a mix parameter's
        // name takes the kind's default.
        for (const ParamInfo& p : kindMixParams()) ins.params[p.name] = p.defaultValue;
        for (const ParamInfo& p : kind->params) ins.params[p.name] = p.defaultValue;
        if (!keyValues(w, 3, kind->params, &kindMixParams(), ins.params, "instrument '" + w[1] + "' (" + kind->name + ")"))
            return false;
        s_.instruments.push_back(std::move(ins));
        return true;
    }

    // The instrument must already be defined. Any earlier open pattern has already been closed by
    // statement().
    bool pattern(const std::vector<std::string>& w) {
        sawContent_ = true;
        if (w.size() != 3) return fail("'pattern' needs a name and an instrument");
        if (patterns_.count(w[1])) return fail("pattern '" + w[1] + "' defined twice");
        int ins = s_.instrumentIndex(w[2]);
        if (ins < 0) return fail("unknown instrument '" + w[2] + "'");
        open_ = Pattern{w[1], ins, line_, {}};
        inPattern_ = true;
        return true;
    }

    // An empty pattern is reported at its own pattern line by rewinding line_.
    bool closePattern() {
        if (!inPattern_) return true;
        inPattern_ = false;
        if (open_.steps.empty()) {
            line_ = open_.line;
            return fail("pattern '" + open_.name + "' has no bars (bar lines start with '|')");
        }
        patterns_[open_.name] = std::move(open_);
        return true;
    }

    // A word that starts with A-G is one note or chord step. Any other word is a run of
    // one-character steps. A '|' is stripped from the front of the first word and the end of any
    // word, so "|x... x...|" counts 8 steps.
    bool barLine(const std::vector<std::string>& w) {
        if (!inPattern_) return fail("bar line outside a pattern");
        // findKind cannot return null here, because instrument() only stores kinds it found.
        const bool drum = findKind(s_.instruments[open_.instrument].kind)->drum;
        size_t count = 0;
        for (size_t i = 0; i < w.size(); ++i) {
            std::string t = w[i];
            if (i == 0) t.erase(0, 1);  // leading '|'
            if (!t.empty() && t.back() == '|') t.pop_back();
            if (t.empty()) continue;
            // 'X' lies after 'G', so accented hits are not taken for notes.
            if (t[0] >= 'A' && t[0] <= 'G') {
                if (drum) return fail("note '" + t + "' given to drum instrument '" + s_.instruments[open_.instrument].name + "'");
                Step st;
                st.kind = Step::Notes;
                st.velocity = 0.85;
                // A trailing '!' accents every note of the chord.
                if (t.back() == '!') {
                    st.velocity = 1.0;
                    t.pop_back();
                }
                size_t start = 0;
                // Splits on '+'. "A3+C4+E4" gives 57, 60, 64. A trailing '+' leaves an empty
                // piece, which noteNumber rejects.
                while (start <= t.size()) {
                    size_t plus = t.find('+', start);
                    if (plus == std::string::npos) plus = t.size();
                    int n = noteNumber(std::string_view(t).substr(start, plus - start));
                    if (n < 0) return fail("'" + t + "' is not a note or chord (e.g. A3, C#4, Bb2, A3+C4+E4)");
                    st.midi.push_back(n);
                    start = plus + 1;
                }
                open_.steps.push_back(st);
                ++count;
                continue;
            }
            for (char c : t) {
                Step st;
                switch (c) {
                    case '.': st.kind = Step::Rest; break;
                    case '-': st.kind = Step::Hold; break;
                    case 'x': st.kind = Step::Hit; st.velocity = 0.8; break;
                    case 'X': st.kind = Step::Hit; st.velocity = 1.0; break;
                    case 'o': st.kind = Step::Hit; st.velocity = 0.45; break;
                    case 'r': st.kind = Step::Roll; st.velocity = 0.6; break;
                    default: return fail("'" + t + "' is neither a note nor steps (x X o r . -)");
                }
                if ((st.kind == Step::Hit || st.kind == Step::Roll) && !drum)
                    return fail(std::string("hit '") + c + "' given to melodic instrument '" +
                                s_.instruments[open_.instrument].name + "' (write notes such as A3)");
                // Searches backwards past other holds. The nearest earlier step must be a note
                // step in this pattern, so "A3 . -" fails and "A3 - -" passes.
                if (st.kind == Step::Hold) {
                    if (drum) return fail("hold '-' given to drum instrument");
                    // A hold needs a sounding note before it in this pattern.
                    bool sounding = false;
                    for (auto it = open_.steps.rbegin(); it != open_.steps.rend(); ++it) {
                        if (it->kind == Step::Hold) continue;
                        sounding = it->kind == Step::Notes;
                        break;
                    }
                    if (!sounding) return fail("hold '-' with no note before it in pattern '" + open_.name + "'");
                }
                open_.steps.push_back(st);
                ++count;
            }
        }
        // Each bar line must hold exactly stepsPerBar steps, which keeps every pattern a whole
        // number of bars.
        if (count != static_cast<size_t>(s_.stepsPerBar))
            return fail("bar has " + std::to_string(count) + " steps, expected " + std::to_string(s_.stepsPerBar));
        return true;
    }

    // Sections are laid end to end. At tempo 120 with 4 beats (2 s bars), bars=8 covers 0..16 s,
    // and a following bars=4 starts at bar 8 and covers 16..24 s.
    bool section(const std::vector<std::string>& w) {
        sawContent_ = true;
        if (w.size() != 3 || w[2].rfind("bars=", 0) != 0) return fail("'section' needs a name and bars=N");
        int bars;
        if (!parseInt(w[2].substr(5), bars) || bars < 1 || bars > 10000) return fail("bars must be a whole number from 1");
        for (const Section& s : s_.sections)
            if (s.name == w[1]) return fail("section '" + w[1] + "' defined twice");
        Section sec;
        sec.name = w[1];
        sec.firstBar = s_.sections.empty() ? 0 : s_.sections.back().firstBar + s_.sections.back().bars;
        sec.bars = bars;
        sec.start = sec.firstBar * s_.barSeconds();
        sec.end = (sec.firstBar + bars) * s_.barSeconds();
        s_.sections.push_back(sec);
        return true;
    }

    // Fills the most recent section from its first step. Several play lines in one section overlay
    // each other, since each one starts at step 0.
    bool play(const std::vector<std::string>& w) {
        if (s_.sections.empty()) return fail("'play' outside a section");
        if (w.size() < 2) return fail("'play' needs at least one pattern");
        // "rest" is one bar of silence for whichever instrument the line plays.
        std::vector<const Pattern*> seq;
        int instrument = -1;
        for (size_t i = 1; i < w.size(); ++i) {
            std::string name = w[i];
            int repeat = 1;
            // A "*N" suffix repeats an entry 1..1000 times and also works on rest.
            size_t star = name.find('*');
            if (star != std::string::npos) {
                if (!parseInt(name.substr(star + 1), repeat) || repeat < 1 || repeat > 1000)
                    return fail("bad repeat count in '" + w[i] + "'");
                name.erase(star);
            }
            const Pattern* p = nullptr;
            if (name != "rest") {
                auto it = patterns_.find(name);
                if (it == patterns_.end()) return fail("unknown pattern '" + name + "'");
                p = &it->second;
                if (instrument >= 0 && instrument != p->instrument)
                    return fail("one 'play' line plays one instrument; '" + name + "' belongs to another");
                instrument = p->instrument;
            }
            for (int r = 0; r < repeat; ++r) seq.push_back(p);
        }
        // A line of only rests has no instrument to play.
        if (instrument < 0) return fail("'play' needs at least one pattern besides rest");
        const Section& sec = s_.sections.back();
        const long total = static_cast<long>(sec.bars) * s_.stepsPerBar;
        const double dt = s_.stepSeconds();
        long step = 0;
        size_t idx = 0;
        // Holds extend the last note; the sequence repeats until the section is full and is
        // cut at its end.
        std::vector<size_t> lastNotes;
        while (step < total) {
            // The sequence cycles. "play a*2 b", with one-bar a and two-bar b, covers 4 bars, so
            // an 8-bar section plays it twice.
            const Pattern* p = seq[idx % seq.size()];
            ++idx;
            // Cleared at each pattern boundary, so a hold never extends a note from the previous
            // pattern.
            lastNotes.clear();
            if (!p) {
                step += s_.stepsPerBar;
                continue;
            }
            // Stops at the section end, cutting a pattern that runs past it.
            for (size_t k = 0; k < p->steps.size() && step < total; ++k, ++step) {
                const Step& st = p->steps[k];
                const double t = sec.start + step * dt;
                switch (st.kind) {
                    case Step::Rest: lastNotes.clear(); break;
                    case Step::Hold:
                        // Each hold lengthens every note of the last chord by one step. Indices
                        // are kept instead of pointers because push_back may reallocate notes.
                        for (size_t n : lastNotes) s_.notes[n].length += dt;
                        break;
                    case Step::Hit:
                        s_.notes.push_back({p->instrument, t, dt, -1, st.velocity});
                        lastNotes.clear();
                        break;
                    case Step::Roll:
                        // A roll is two hits of half a step each.
                        s_.notes.push_back({p->instrument, t, dt / 2, -1, st.velocity});
                        s_.notes.push_back({p->instrument, t + dt / 2, dt / 2, -1, st.velocity});
                        lastNotes.clear();
                        break;
                    case Step::Notes:
                        lastNotes.clear();
                        for (int m : st.midi) {
                            lastNotes.push_back(s_.notes.size());
                            s_.notes.push_back({p->instrument, t, dt, m, st.velocity});
                        }
                        break;
                }
            }
        }
        return true;
    }

    // ramp INST.PARAM FROM TO [bars=A-B]   |   set INST.PARAM VALUE [bar=A]
    // Bars are counted from 1 within the section; a ramp spans the whole section by default.
    bool automation(const std::vector<std::string>& w) {
        // Like play, automation applies to the most recent section.
        if (s_.sections.empty()) return fail("'" + w[0] + "' outside a section");
        const bool isRamp = w[0] == "ramp";
        const size_t values = isRamp ? 2 : 1;
        // The command, the target and the values, plus an optional bars or bar word.
        if (w.size() != 2 + values && w.size() != 3 + values)
            return fail(isRamp ? "usage: ramp INSTRUMENT.PARAM FROM TO [bars=A-B]"
                               : "usage: set INSTRUMENT.PARAM VALUE [bar=A]");
        size_t dot = w[1].find('.');
        if (dot == std::string::npos) return fail("expected INSTRUMENT.PARAM, got '" + w[1] + "'");
        int ins = s_.instrumentIndex(w[1].substr(0, dot));
        if (ins < 0) return fail("unknown instrument '" + w[1].substr(0, dot) + "'");
        std::string param = w[1].substr(dot + 1);
        const Instrument& I = s_.instruments[ins];
        // findKind cannot be null for a stored instrument. Kind parameters are searched before mix
        // parameters, matching keyValues.
        const ParamInfo* p = findParam(findKind(I.kind)->params, param);
        if (!p) p = findParam(kindMixParams(), param);
        if (!p) return fail("unknown parameter '" + param + "' for instrument '" + I.name + "'");
        double v[2] = {0, 0};
        for (size_t i = 0; i < values; ++i) {
            if (!parseNumber(w[2 + i], v[i])) return fail("'" + w[2 + i] + "' is not a number");
            if (!range(v[i], p->minValue, p->maxValue, param.c_str())) return false;
        }
        const Section& sec = s_.sections.back();
        // By default a = 1 and b = bars + 1, so t0 is the section start and t1 its end.
        int a = 1, b = sec.bars + 1;
        if (w.size() == 3 + values) {
            const std::string& opt = w.back();
            if (isRamp) {
                size_t dash = opt.find('-');
                if (opt.rfind("bars=", 0) != 0 || dash == std::string::npos || !parseInt(opt.substr(5, dash - 5), a) ||
                    !parseInt(opt.substr(dash + 1), b))
                    return fail("expected bars=A-B, got '" + opt + "'");
            } else {
                if (opt.rfind("bar=", 0) != 0 || !parseInt(opt.substr(4), a)) return fail("expected bar=A, got '" + opt + "'");
                b = a;
            }
            // b may be bars + 1, meaning the section's end. For set, b equals a, so a must name a
            // real bar.
            if (a < 1 || a > sec.bars || b > sec.bars + 1)
                return fail("bars outside section '" + sec.name + "' (1.." + std::to_string(sec.bars + 1) + ")");
            if (isRamp && b <= a) return fail("a ramp's bars run forward: bars=A-B with A < B");
        }
        Ramp r;
        r.instrument = ins;
        r.param = param;
        // Bar 3 of a section starting at 16 s with 2 s bars gives t0 = 16 + 2 * 2 = 20 s.
        r.t0 = sec.start + (a - 1) * s_.barSeconds();
        r.t1 = isRamp ? sec.start + (b - 1) * s_.barSeconds() : r.t0;
        r.v0 = v[0];
        r.v1 = isRamp ? v[1] : v[0];
        s_.ramps.push_back(r);
        return true;
    }

    bool finish() {
        if (s_.sections.empty()) return failWhole("the score has no sections");
        // stable_sort keeps parse order for equal starts, such as a chord's notes or notes from
        // different play lines.
        std::stable_sort(s_.notes.begin(), s_.notes.end(), [](const Note& a, const Note& b) { return a.start < b.start; });
        // Orders by instrument, then parameter, then t0, keeping parse order when t0 is equal.
        std::stable_sort(s_.ramps.begin(), s_.ramps.end(), [](const Ramp& a, const Ramp& b) {
            if (a.instrument != b.instrument) return a.instrument < b.instrument;
            if (a.param != b.param) return a.param < b.param;
            return a.t0 < b.t0;
        });
        // The length statement's minimum is 0.5, so only an unset length reaches this.
        if (s_.length <= 0) s_.length = s_.sections.back().end;
        // The renderer holds the whole track in memory; keep a typo from asking for hours.
        if (s_.length > kMaxSeconds) return failWhole("the sections run past the longest track musicgen renders (600 s)");
        // The 1e-9 tolerance lets a fade end exactly at a computed track length.
        if (s_.fadeEnd > s_.length + 1e-9) return failWhole("the fade ends after the end of the track");
        return true;
    }

    const std::string& file_;
    Score& s_;
    std::string* error_;
    // Counts from 1 once the first line is read.
    int line_ = 0;
    // Set by instrument, pattern and section. It locks the timing settings.
    bool sawContent_ = false;
    bool inPattern_ = false;
    // Meaningful only while inPattern_ is true.
    Pattern open_;
    // play keeps pointers into this map. std::map values do not move, and nothing is inserted
    // while play runs.
    std::map<std::string, Pattern> patterns_;
};

}  // namespace

// Linear search. Names are unique because instrument() rejects duplicates. Returns -1 when the
// name is not found.
int Score::instrumentIndex(std::string_view name) const {
    for (size_t i = 0; i < instruments.size(); ++i)
        if (instruments[i].name == name) return static_cast<int>(i);
    return -1;
}

// A letter, an optional '#' or lowercase 'b', an optional '-', then one octave digit. MIDI is
// (octave + 1) * 12 + semitone, so Bb2 gives (2 + 1) * 12 + 10 = 46 and C-1 gives 0. G#9 would be
// 128 and is rejected.
int noteNumber(std::string_view name) {
    static const int base[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (name.size() < 2 || name[0] < 'A' || name[0] > 'G') return -1;
    int n = base[name[0] - 'A'];
    size_t i = 1;
    if (name[i] == '#') ++n, ++i;
    else if (name[i] == 'b') --n, ++i;
    // "A#" with no octave fails here.
    if (i >= name.size()) return -1;
    bool neg = false;
    if (name[i] == '-') neg = true, ++i;
    if (i + 1 != name.size() || name[i] < '0' || name[i] > '9') return -1;
    int octave = name[i] - '0';
    if (neg) octave = -octave;
    int midi = (octave + 1) * 12 + n;
    return (midi < 0 || midi > 127) ? -1 : midi;
}

// The parser resets out before reading, so out does not keep its earlier contents even when
// parsing fails.
bool parseScore(std::string_view text, const std::string& fileName, Score& out, std::string* error) {
    Parser p(fileName, out, error);
    return p.run(text);
}

// Reads the whole file into memory and reports errors under the given path.
bool loadScore(const std::string& path, Score& out, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = path + ": cannot open the score";
        return false;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    return parseScore(ss.str(), path, out, error);
}

}  // namespace lv::music
