/*
 * Renders a Score to a stereo float buffer. An instrument's parameters are read at any time
 * through ParamTrack, which is a base value changed by the score's ramps. renderScore renders
 * every note of one instrument into a bus with the synth chosen by its kind. It then mixes that
 * bus into dry, reverb-send and delay-send buffers with level, pan and sidechain ducking. It adds
 * the delay and reverb returns and finishes with a DC filter, gain, saturation, a true-peak
 * look-ahead limiter and an optional cosine fade.
 */
#include "render.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "dsp.h"
#include "kinds.h"
#include "truepeak.h"

namespace lv::music {

namespace {

// The value of one instrument parameter over time: its base value, changed by the ramps and
// jumps of the sections (each held until the next one).
class ParamTrack {
public:
    double base = 0.0;
    // Points into score.ramps, so the Score must outlive the track; the order is that of
    // score.ramps.
    std::vector<const Ramp*> ramps;  // sorted by t0

    // Takes the last ramp starting at or before t, relying on the t0 order; before any ramp the
    // base holds, and after t1 or for a zero-length ramp (a jump) v1 holds until the next ramp.
    // Example: v0 0, v1 10, t0 2, t1 4 gives 5 at t 3.
    double at(double t) const {
        const Ramp* last = nullptr;
        for (const Ramp* r : ramps) {
            if (r->t0 > t) break;
            last = r;
        }
        if (!last) return base;
        if (t >= last->t1 || last->t1 <= last->t0) return last->v1;
        return last->v0 + (last->v1 - last->v0) * (t - last->t0) / (last->t1 - last->t0);
    }
};

class InstrumentRt {
public:
    // Builds one track per named parameter with its base value and adds this instrument's ramps in
    // score order. A ramp naming a parameter absent from params creates a track with base 0, and
    // p() throws std::out_of_range for a name with no track.
    InstrumentRt(const Score& score, int index) : ins_(score.instruments[index]) {
        for (const auto& [name, value] : ins_.params) tracks_[name].base = value;
        for (const Ramp& r : score.ramps)
            if (r.instrument == index) tracks_[r.param].ramps.push_back(&r);
        kind_ = ins_.kind;
    }
    double p(const std::string& name, double t) const { return tracks_.at(name).at(t); }
    const std::string& kind() const { return kind_; }

private:
    const Instrument& ins_;
    std::map<std::string, ParamTrack> tracks_;
    std::string kind_;
};

// Also the block length over which the mixer holds pan, ducking depth and sends.
constexpr size_t kBlock = 32;  // samples between updates of automated filter cutoffs

// Negative times clamp to 0 and the result is rounded to the nearest frame; at 44100 Hz, 0.003 s
// gives 132.3, so 132.
size_t secondsToFrames(double s) { return static_cast<size_t>(std::max(0.0, s) * kSampleRate + 0.5); }

// A clap lasts 30 ms longer than its decay because its tail only starts after the bursts, matching
// renderClap.
double drumLength(const InstrumentRt& I, const Note& n) {
    const double decay = I.p("decay", n.start);
    if (I.kind() == "clap") return 0.03 + decay;
    return decay;
}

// Drums last for their decay with no release; other kinds last the note length plus the release
// read at the note's start.
double voiceSeconds(const InstrumentRt& I, const Note& n) {
    const std::string& k = I.kind();
    if (k == "kick" || k == "snare" || k == "clap" || k == "hat") return drumLength(I, n);
    return n.length + I.p("release", n.start);
}

Adsr adsrAt(const InstrumentRt& I, double t) {
    Adsr e;
    e.attack = I.p("attack", t);
    e.release = I.p("release", t);
    e.decay = I.p("decay", t);
    e.sustain = I.p("sustain", t);
    return e;
}

// Mono kick: a sine whose pitch falls from pitch toward base with time constant pdecay, decaying
// by exp(-6.9 t/decay), which is about -60 dB at t equal to decay. A low-passed noise click decays
// over 4 ms after a 0.3 ms ramp. The sum is saturated and written identically to both channels.
void renderKick(const InstrumentRt& I, const Note& n, std::uint32_t seed, double* L, double* R, size_t frames) {
    const double t0 = n.start;
    const double pitch = I.p("pitch", t0), base = I.p("base", t0), pdecay = I.p("pdecay", t0);
    const double decay = I.p("decay", t0), click = I.p("click", t0), drive = I.p("drive", t0);
    const double len = frames / kSampleRate;
    Noise noise(seed);
    Svf clickFilter;
    clickFilter.set(3500.0, 0.1);
    double phase = 0.0;
    for (size_t i = 0; i < frames; ++i) {
        const double t = i / kSampleRate;
        const double hz = base + (pitch - base) * std::exp(-t / pdecay);
        const double body = std::sin(2.0 * kPi * phase) * std::exp(-6.9 * t / decay);
        phase += hz / kSampleRate;
        phase -= std::floor(phase);
        clickFilter.process(noise.next());
        const double clk = clickFilter.low * click * std::exp(-t / 0.004) * std::min(1.0, t / 0.0003);
        const double v = saturate(body + clk, drive) * edgeFade(t, len, 0.0006, 0.012) * n.velocity;
        L[i] += v;
        R[i] += v;
    }
}

// Two sine partials at tone and 1.78 times tone start 40% sharp and bend down within about 12 ms,
// and this body decays in 0.45 of decay. The rattle is high-passed noise plus a band of it, and
// snappy crossfades body (0) into rattle (1).
void renderSnare(const InstrumentRt& I, const Note& n, std::uint32_t seed, double* L, double* R, size_t frames) {
    const double t0 = n.start;
    const double tone = I.p("tone", t0), decay = I.p("decay", t0), snappy = I.p("snappy", t0);
    const double len = frames / kSampleRate;
    Noise noise(seed);
    Svf hp, shape;
    hp.set(I.p("cutoff", t0), 0.2);
    shape.set(5000.0, 0.3);
    Oscillator a, b;
    for (size_t i = 0; i < frames; ++i) {
        const double t = i / kSampleRate;
        const double bend = 1.0 + 0.4 * std::exp(-t / 0.012);
        const double body = (a.sine(tone * bend) + 0.5 * b.sine(tone * 1.78 * bend)) * std::exp(-6.9 * t / (decay * 0.45));
        hp.process(noise.next());
        shape.process(hp.high);
        const double rattle = (hp.high * 0.7 + shape.band * 0.6) * std::exp(-6.9 * t / decay);
        const double v = ((1.0 - snappy) * body + snappy * rattle) * edgeFade(t, len, 0.0005, 0.01) * n.velocity;
        L[i] += v;
        R[i] += v;
    }
}

// Band-passed noise under an envelope of three 4.5 ms bursts at 0, 11 and 22 ms plus a tail; at 30
// ms both tail branches give 0.8, so the envelope is continuous there.
void renderClap(const InstrumentRt& I, const Note& n, std::uint32_t seed, double* L, double* R, size_t frames) {
    const double t0 = n.start;
    const double decay = I.p("decay", t0);
    const double len = frames / kSampleRate;
    Noise noise(seed);
    Svf bp;
    bp.set(I.p("cutoff", t0), I.p("res", t0));
    for (size_t i = 0; i < frames; ++i) {
        const double t = i / kSampleRate;
        double env = 0.0;
        for (double tb : {0.0, 0.011, 0.022})
            if (t >= tb) env += std::exp(-(t - tb) / 0.0045) * std::min(1.0, (t - tb) / 0.0004);
        if (t >= 0.03) env += 0.8 * std::exp(-6.9 * (t - 0.03) / decay);
        else env += 0.8 * (t / 0.03);  // the tail swells in under the bursts
        bp.process(noise.next());
        const double v = bp.band * 2.2 * env * edgeFade(t, len, 0.0004, 0.01) * n.velocity;
        L[i] += v;
        R[i] += v;
    }
}

// Six square oscillators are band-passed and mixed against white noise by noiseMix, then
// high-passed twice. Noise above 14 kHz is added scaled by air, and twelve sine partials scaled by
// shimmer times 0.3.
void renderHat(const InstrumentRt& I, const Note& n, std::uint32_t seed, double* L, double* R, size_t frames) {
    static const double metal[6] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    // One strong partial in each of the top six display bands, each with a weaker neighbour
    // a little above it that beats against it.
    static const double partials[12] = {6480, 6710, 7950, 8320, 9870, 10460,
                                        12380, 13150, 15400, 16250, 18150, 18900};
    static const double partialGain[12] = {1.0, 0.5, 1.0, 0.5, 1.0, 0.5, 1.0, 0.5, 1.0, 0.5, 1.0, 0.5};
    const double t0 = n.start;
    const double decay = I.p("decay", t0), noiseMix = I.p("noise", t0), air = I.p("air", t0);
    const double shimmer = I.p("shimmer", t0) * 0.3, tone = I.p("tone", t0);
    const double len = frames / kSampleRate;
    Noise noise(seed);
    Oscillator osc[6], high[12];
    for (int k = 0; k < 6; ++k) osc[k].phase = noise.uniform();
    // Each hit detunes its partials a little (within their bands), so repeated hits do not
    // sound like one pitched tone.
    double partialHz[12];
    for (int k = 0; k < 12; ++k) {
        high[k].phase = noise.uniform();
        // Each partial is scaled by tone and by 1 plus 0.02 times a noise value, and capped at
        // 20500 Hz.
        partialHz[k] = std::min(partials[k] * tone * (1.0 + 0.02 * noise.next()), 20500.0);
    }
    Svf bp, hp1, hp2, airHp;
    bp.set(9500.0, 0.3);
    hp1.set(I.p("cutoff", t0), 0.1);
    hp2.set(I.p("cutoff", t0), 0.1);
    airHp.set(14000.0, 0.0);
    for (size_t i = 0; i < frames; ++i) {
        const double t = i / kSampleRate;
        double m = 0.0;
        for (int k = 0; k < 6; ++k) m += osc[k].square(metal[k]);
        bp.process(m / 6.0);
        const double white = noise.next();
        hp1.process(bp.band * (1.0 - noiseMix) * 3.0 + white * noiseMix);
        hp2.process(hp1.high);
        airHp.process(white);
        double sh = 0.0;
        for (int k = 0; k < 12; ++k) sh += partialGain[k] * high[k].sine(partialHz[k]);
        const double env = std::exp(-6.9 * t / decay);
        // The closing fade is at most 10 ms or 30% of the voice, so short hats still end smoothly.
        const double v = (hp2.high + airHp.high * air + sh * shimmer) * env * edgeFade(t, len, 0.0003, std::min(0.01, len * 0.3)) * n.velocity;
        L[i] += v;
        R[i] += v;
    }
}

// Saw through a filter whose cutoff is the automated value raised env times velocity octaves,
// falling back with time constant fdecay. With env 3, velocity 1 and t 0, the cutoff is 8 times
// the automated value. A sine one octave down is added in by sub.
void renderBass(const InstrumentRt& I, const Note& n, std::uint32_t, double* L, double* R, size_t frames) {
    const double t0 = n.start;
    const Adsr env = adsrAt(I, t0);
    const double hz = midiToHz(n.midi + 12.0 * I.p("octave", t0));
    const double res = I.p("res", t0), envAmt = I.p("env", t0), fdecay = I.p("fdecay", t0);
    const double sub = I.p("sub", t0), drive = I.p("drive", t0);
    Oscillator saw, sine;
    saw.phase = 0.5;  // the saw's zero crossing
    Svf f;
    for (size_t i = 0; i < frames; ++i) {
        const double t = i / kSampleRate;
        if (i % kBlock == 0) {
            // Recomputed every kBlock samples, reading the cutoff automation at song time t0 + t,
            // not note time.
            const double cutoff = I.p("cutoff", t0 + t) * std::pow(2.0, envAmt * n.velocity * std::exp(-t / fdecay));
            f.set(cutoff, res);
        }
        f.process(saw.saw(hz));
        const double x = f.low + sub * sine.sine(hz * 0.5);
        const double v = saturate(x * 0.7, drive) * env.at(t, n.length) * n.velocity;
        L[i] += v;
        R[i] += v;
    }
}

// Two saws detuned up and down by detune cents (divided by 1200 into octaves) plus an optional
// square, weighted 0.6/0.4 differently per side for width.
void renderLead(const InstrumentRt& I, const Note& n, std::uint32_t, double* L, double* R, size_t frames) {
    const double t0 = n.start;
    const Adsr env = adsrAt(I, t0);
    const double midi = n.midi + 12.0 * I.p("octave", t0);
    const double res = I.p("res", t0), envAmt = I.p("env", t0), fdecay = I.p("fdecay", t0);
    const double detune = I.p("detune", t0) / 1200.0, sq = I.p("square", t0), vib = I.p("vibrato", t0);
    Oscillator a, b, c, lfo;
    a.phase = 0.5;
    b.phase = 0.5;
    Svf fl, fr;
    for (size_t i = 0; i < frames; ++i) {
        const double t = i / kSampleRate;
        if (i % kBlock == 0) {
            const double cutoff = I.p("cutoff", t0 + t) * std::pow(2.0, envAmt * n.velocity * std::exp(-t / fdecay));
            fl.set(cutoff, res);
            fr.set(cutoff, res);
        }
        // Vibrato depth in semitones fades in from 0.15 s to 0.45 s; at t 0.3 it is half of vib.
        const double vibDepth = vib * std::clamp((t - 0.15) / 0.3, 0.0, 1.0);
        const double hz = midiToHz(midi + vibDepth * lfo.sine(5.5));
        const double s1 = a.saw(hz * std::pow(2.0, detune)), s2 = b.saw(hz * std::pow(2.0, -detune));
        const double s3 = c.square(hz) * sq;
        fl.process(0.6 * s1 + 0.4 * s2 + s3 * 0.5);
        fr.process(0.4 * s1 + 0.6 * s2 + s3 * 0.5);
        const double e = env.at(t, n.length) * n.velocity * 0.6;
        L[i] += fl.low * e;
        R[i] += fr.low * e;
    }
}

// Stacks voices saws spread evenly across plus and minus detune cents, with alternating pans and
// constant-power gains, normalised by 0.5 over the square root of voices. With 4 voices the
// spreads are -1, -1/3, 1/3, 1 and the pans +0.8, -0.27, +0.27, -0.8.
void renderPad(const InstrumentRt& I, const Note& n, std::uint32_t seed, double* L, double* R, size_t frames) {
    const double t0 = n.start;
    const Adsr env = adsrAt(I, t0);
    const double hz = midiToHz(n.midi + 12.0 * I.p("octave", t0));
    const int voices = static_cast<int>(I.p("voices", t0));
    const double detune = I.p("detune", t0), res = I.p("res", t0);
    Noise rnd(seed);
    std::vector<Oscillator> osc(voices);
    std::vector<double> freq(voices), panL(voices), panR(voices);
    for (int v = 0; v < voices; ++v) {
        osc[v].phase = rnd.uniform();
        const double spread = voices == 1 ? 0.0 : 2.0 * v / (voices - 1) - 1.0;  // -1..1
        freq[v] = hz * std::pow(2.0, spread * detune / 1200.0);
        const double pan = (v % 2 ? -1.0 : 1.0) * std::fabs(spread) * 0.8;
        panL[v] = std::cos((pan + 1.0) * kPi / 4.0);
        panR[v] = std::sin((pan + 1.0) * kPi / 4.0);
    }
    const double norm = 0.5 / std::sqrt(static_cast<double>(voices));
    Svf fl, fr;
    for (size_t i = 0; i < frames; ++i) {
        const double t = i / kSampleRate;
        if (i % kBlock == 0) {
            const double cutoff = I.p("cutoff", t0 + t);
            fl.set(cutoff, res);
            fr.set(cutoff, res);
        }
        double l = 0.0, r = 0.0;
        for (int v = 0; v < voices; ++v) {
            const double s = osc[v].saw(freq[v]);
            l += s * panL[v];
            r += s * panR[v];
        }
        fl.process(l * norm);
        fr.process(r * norm);
        const double e = env.at(t, n.length) * n.velocity;
        L[i] += fl.low * e;
        R[i] += fr.low * e;
    }
}

// Two noise sources with different seeds give uncorrelated left and right. With decay and sustain
// at 1 the envelope holds full level from attack until release, and mode rounds to 0 for low-pass,
// 1 for band-pass, and anything else for high-pass.
void renderNoise(const InstrumentRt& I, const Note& n, std::uint32_t seed, double* L, double* R, size_t frames) {
    const double t0 = n.start;
    Adsr env;
    env.attack = I.p("attack", t0);
    env.release = I.p("release", t0);
    env.decay = 1.0;
    env.sustain = 1.0;
    const int mode = static_cast<int>(std::lround(I.p("mode", t0)));
    const double res = I.p("res", t0);
    Noise nl(seed), nr(seed ^ 0x5bd1e995u);
    Svf fl, fr;
    for (size_t i = 0; i < frames; ++i) {
        const double t = i / kSampleRate;
        if (i % kBlock == 0) {
            const double cutoff = I.p("cutoff", t0 + t);
            fl.set(cutoff, res);
            fr.set(cutoff, res);
        }
        fl.process(nl.next());
        fr.process(nr.next());
        const double e = env.at(t, n.length) * n.velocity * 0.5;
        auto pick = [mode](const Svf& f) { return mode == 0 ? f.low : mode == 1 ? f.band : f.high; };
        L[i] += pick(fl) * e;
        R[i] += pick(fr) * e;
    }
}

// Progress p runs 0 to 1 over the note length. rise = 2^(sweep p) lifts pitch by sweep octaves and
// cutoff by twice that: sweep 2 at p 0.5 doubles the pitch and quadruples the cutoff. The level
// swells as p squared, then falls quadratically over release.
void renderRiser(const InstrumentRt& I, const Note& n, std::uint32_t seed, double* L, double* R, size_t frames) {
    const double t0 = n.start;
    const double sweep = I.p("sweep", t0), cutoff = I.p("cutoff", t0), res = I.p("res", t0);
    const double noiseMix = I.p("noise", t0), release = I.p("release", t0);
    const double hz = midiToHz(n.midi);
    Noise nl(seed), nr(seed ^ 0x27d4eb2du);
    Oscillator a, b;
    a.phase = 0.5;
    b.phase = 0.25;
    Svf fl, fr;
    for (size_t i = 0; i < frames; ++i) {
        const double t = i / kSampleRate;
        const double p = std::min(1.0, t / n.length);
        const double rise = std::pow(2.0, sweep * p);
        if (i % kBlock == 0) {
            fl.set(cutoff * rise * rise, res);
            fr.set(cutoff * rise * rise, res);
        }
        const double tone = 0.5 * (a.saw(hz * rise * 1.003) + b.saw(hz * rise * 0.997));
        fl.process(tone * (1.0 - noiseMix) + nl.next() * noiseMix);
        fr.process(tone * (1.0 - noiseMix) + nr.next() * noiseMix);
        double e = p * p;  // swells from silence
        if (t > n.length) {
            const double k = std::max(0.0, 1.0 - (t - n.length) / release);
            e = k * k;
        }
        e *= n.velocity * 0.7;
        L[i] += fl.band * e;
        R[i] += fr.band * e;
    }
}

// A kind not listed here adds nothing, so its notes are silent.
void renderVoice(const InstrumentRt& I, const Note& n, std::uint32_t seed, double* L, double* R, size_t frames) {
    const std::string& k = I.kind();
    if (k == "kick") renderKick(I, n, seed, L, R, frames);
    else if (k == "snare") renderSnare(I, n, seed, L, R, frames);
    else if (k == "clap") renderClap(I, n, seed, L, R, frames);
    else if (k == "hat") renderHat(I, n, seed, L, R, frames);
    else if (k == "bass") renderBass(I, n, seed, L, R, frames);
    else if (k == "lead") renderLead(I, n, seed, L, R, frames);
    else if (k == "pad") renderPad(I, n, seed, L, R, frames);
    else if (k == "noise") renderNoise(I, n, seed, L, R, frames);
    else if (k == "riser") renderRiser(I, n, seed, L, R, frames);
}

// The sidechain: 0 between kicks, rising to 1 within 3 ms of each hit of a sidechain
// instrument, then recovering exponentially.
std::vector<float> sidechain(const Score& score, size_t frames) {
    // Reads duck_release from the master parameters and sidechain from every instrument that has
    // notes; at() throws if either is missing.
    std::vector<float> d(frames, 0.0f);
    const double release = score.master.at("duck_release");
    const size_t attack = secondsToFrames(0.003);
    // After 7 release time constants the curve is about e^-7 (0.001), so it is cut there.
    const size_t span = secondsToFrames(release * 7.0);
    for (const Note& n : score.notes) {
        if (score.instruments[n.instrument].params.at("sidechain") < 0.5) continue;
        const size_t s = secondsToFrames(n.start);
        for (size_t k = 0; k < span && s + k < frames; ++k) {
            const double v = k < attack ? double(k) / attack : std::exp(-double(k - attack) / (release * kSampleRate));
            // Overlapping hits keep the larger value instead of summing, so the curve stays within
            // 0..1.
            d[s + k] = std::max(d[s + k], static_cast<float>(v));
        }
    }
    return d;
}

}  // namespace

// Same length that renderNote allocates for this note.
size_t voiceFrames(const Score& score, const Note& note) {
    InstrumentRt I(score, note.instrument);
    return secondsToFrames(voiceSeconds(I, note));
}

void renderNote(const Score& score, const Note& note, std::vector<double>& left, std::vector<double>& right) {
    InstrumentRt I(score, note.instrument);
    const size_t frames = secondsToFrames(voiceSeconds(I, note));
    left.assign(frames, 0.0);
    right.assign(frames, 0.0);
    // The seed uses fixed 1 and 2 in place of instrument index and note number, so noise-based
    // voices may differ from the same note inside renderScore.
    renderVoice(I, note, hashSeed(score.seed, 1u, 2u), left.data(), right.data(), frames);
}

// Look-ahead peak limiter: a per-sample needed gain, a sliding minimum and then a sliding mean
// over plus and minus look, and a release smoother. look is 1.5 ms, 66 frames at 44100 Hz.
LimiterStats limit(std::vector<double>& left, std::vector<double>& right, double ceiling, double releaseSeconds) {
    LimiterStats stats;
    const size_t n = left.size();
    if (n == 0) return stats;
    const long look = static_cast<long>(secondsToFrames(0.0015));
    // Gain each sample needs on its own, judged by the true peak (the sample and the waveform
    // up to the next one, 4x oversampled): a lossy codec rebuilds the peaks between samples.
    const TruePeakMeter meter;
    std::vector<double> need(n);
    for (size_t i = 0; i < n; ++i) {
        const long at = static_cast<long>(i), len = static_cast<long>(n);
        const double a = std::max(meter.at(left.data(), len, at), meter.at(right.data(), len, at));
        // With a ceiling of 0.9 and a true peak of 1.2, the sample needs a gain of 0.75.
        need[i] = a > ceiling ? ceiling / a : 1.0;
    }
    // Minimum over [i - look, i + look] (monotonic queue), then the mean over the same
    // window: every sample inside the window needs at most its own gain, so the smoothed
    // gain never exceeds what the loudest sample needs.
    std::vector<double> held(n);
    std::deque<long> q;
    long next = 0;
    for (long i = 0; i < static_cast<long>(n); ++i) {
        const long hi = std::min<long>(i + look, static_cast<long>(n) - 1);
        for (; next <= hi; ++next) {
            while (!q.empty() && need[q.back()] >= need[next]) q.pop_back();
            q.push_back(next);
        }
        while (q.front() < i - look) q.pop_front();
        held[i] = need[q.front()];
    }
    std::vector<double> gain(n);
    double sum = 0.0;
    long count = 0;
    long lo = 0, hiIdx = -1;
    for (long i = 0; i < static_cast<long>(n); ++i) {
        const long a = std::max<long>(0, i - look), b = std::min<long>(static_cast<long>(n) - 1, i + look);
        while (hiIdx < b) sum += held[++hiIdx], ++count;
        while (lo < a) sum -= held[lo++], --count;
        // count is never 0 because each window holds at least sample i; min keeps the gain from
        // exceeding 1.
        gain[i] = std::min(1.0, sum / count);
    }
    // Release: the gain may fall at once but recovers with the release time constant.
    const double rel = 1.0 - std::exp(-1.0 / (releaseSeconds * kSampleRate));
    double g = 1.0, minGain = 1.0;
    size_t reduced = 0;
    for (size_t i = 0; i < n; ++i) {
        // A new lower gain is taken at once; the look-ahead window has already ramped it down
        // before the peak.
        g = std::min(gain[i], g + (1.0 - g) * rel);
        minGain = std::min(minGain, g);
        if (g < 0.98855) ++reduced;  // -0.1 dB
        left[i] *= g;
        right[i] *= g;
        // Guard against rounding in the running mean.
        left[i] = std::clamp(left[i], -ceiling, ceiling);
        right[i] = std::clamp(right[i], -ceiling, ceiling);
    }
    // Reported as positive dB of the deepest reduction.
    stats.maxReductionDb = -gainToDb(minGain);
    stats.reducedFraction = double(reduced) / double(n);
    return stats;
}

// Instruments are rendered one at a time into a shared bus, so only one bus is held at a time
// besides the six mix buffers.
LimiterStats renderScore(const Score& score, StereoBuffer& out) {
    const size_t frames = secondsToFrames(score.length);
    std::vector<double> dryL(frames, 0.0), dryR(frames, 0.0);
    std::vector<double> revL(frames, 0.0), revR(frames, 0.0), dlyL(frames, 0.0), dlyR(frames, 0.0);
    const std::vector<float> duck = sidechain(score, frames);

    std::vector<double> busL, busR;
    for (size_t idx = 0; idx < score.instruments.size(); ++idx) {
        InstrumentRt I(score, static_cast<int>(idx));
        busL.assign(frames, 0.0);
        busR.assign(frames, 0.0);
        std::uint32_t noteNo = 0;
        bool any = false;
        for (const Note& n : score.notes) {
            if (n.instrument != static_cast<int>(idx)) continue;
            ++noteNo;
            const size_t start = secondsToFrames(n.start);
            // Notes past the end are skipped but still counted in noteNo, so the seeds of later
            // notes do not shift.
            if (start >= frames) continue;
            // Voices running past the end of the track are cut off there.
            const size_t len = std::min(secondsToFrames(voiceSeconds(I, n)), frames - start);
            renderVoice(I, n, hashSeed(score.seed, static_cast<std::uint32_t>(idx), noteNo), &busL[start], &busR[start], len);
            any = true;
        }
        if (!any) continue;
        // Mixer: level, pan, sidechain depth and sends, interpolated between blocks.
        for (size_t b = 0; b < frames; b += kBlock) {
            // Level is interpolated in linear gain from block start to block end; pan, ducking
            // depth and sends are read at the block start.
            const double ta = b / kSampleRate, tb = std::min(b + kBlock, frames) / kSampleRate;
            const double ga = dbToGain(I.p("level", ta)), gb = dbToGain(I.p("level", tb));
            const double pan = I.p("pan", ta), depth = I.p("duck", ta);
            const double sendRev = I.p("reverb", ta), sendDly = I.p("delay", ta);
            // Constant-power pan scaled by sqrt(2), so a centre pan gives exactly 1 per side:
            // cos(pi/4) times sqrt(2) is 1.
            const double pl = std::cos((pan + 1.0) * kPi / 4.0) * std::sqrt(2.0);
            const double pr = std::sin((pan + 1.0) * kPi / 4.0) * std::sqrt(2.0);
            const size_t e = std::min(b + kBlock, frames);
            for (size_t i = b; i < e; ++i) {
                // With depth 1 the instrument is silent at the duck peak; with depth 0.5 it falls
                // to half.
                const double g = (ga + (gb - ga) * double(i - b) / kBlock) * (1.0 - depth * duck[i]);
                const double l = busL[i] * g * pl, r = busR[i] * g * pr;
                dryL[i] += l;
                dryR[i] += r;
                revL[i] += l * sendRev;
                revR[i] += r * sendRev;
                dlyL[i] += l * sendDly;
                dlyR[i] += r * sendDly;
            }
        }
    }

    // Effect returns. The delay's echoes also feed the reverb.
    const auto& m = score.master;
    StereoDelay delay;
    // The delay time is given in beats and converted with the score's beat length.
    delay.init(m.at("delay_beats") * score.beatSeconds(), m.at("delay_feedback"));
    Reverb reverb;
    reverb.init(m.at("reverb_size"), m.at("reverb_damp"));
    const double dlyGain = dbToGain(m.at("delay_level")), revGain = dbToGain(m.at("reverb_level"));
    Svf revHp;
    revHp.set(180.0, 0.0);
    for (size_t i = 0; i < frames; ++i) {
        double dl, dr;
        delay.process(dlyL[i], dlyR[i], dl, dr);
        dl *= dlyGain;
        dr *= dlyGain;
        // Keep the lows out of the reverb: mono high-pass of the send.
        revHp.process(0.5 * (revL[i] + revR[i] + 0.3 * (dl + dr)));
        const double side = 0.5 * (revL[i] - revR[i]);
        double rl, rr;
        reverb.process(revHp.high + side, revHp.high - side, rl, rr);
        dryL[i] += dl + rl * revGain;
        dryR[i] += dr + rr * revGain;
    }

    // Master: DC/sub-rumble filter, gain, saturation, limiter, fade.
    const double gain = dbToGain(m.at("gain")), drive = m.at("drive");
    Svf dcL, dcR;
    // A 22 Hz high-pass per channel removes DC and sub-rumble before gain and saturation.
    dcL.set(22.0, 0.3);
    dcR.set(22.0, 0.3);
    for (size_t i = 0; i < frames; ++i) {
        dcL.process(dryL[i]);
        dcR.process(dryR[i]);
        dryL[i] = saturate(dcL.high * gain, drive);
        dryR[i] = saturate(dcR.high * gain, drive);
    }
    // The limiter runs after saturation; the fade below only lowers levels, so the ceiling still
    // holds.
    const LimiterStats stats = limit(dryL, dryR, dbToGain(m.at("ceiling")), m.at("release"));
    out.left.resize(frames);
    out.right.resize(frames);
    for (size_t i = 0; i < frames; ++i) {
        const double t = i / kSampleRate;
        double f = 1.0;
        // A negative fadeStart disables the fade; otherwise a raised cosine falls from 1 to 0
        // between fadeStart and fadeEnd and stays 0 after. Halfway, x is 0.5 and f is 0.5.
        if (score.fadeStart >= 0.0 && t >= score.fadeStart) {
            const double x = std::min(1.0, (t - score.fadeStart) / (score.fadeEnd - score.fadeStart));
            f = 0.5 + 0.5 * std::cos(kPi * x);
        }
        out.left[i] = static_cast<float>(dryL[i] * f);
        out.right[i] = static_cast<float>(dryR[i] * f);
    }
    return stats;
}

}  // namespace lv::music
