#pragma once
// Building blocks of the synthesiser: a seeded noise source, band-limited oscillators,
// the ADSR envelope, a state-variable filter, saturation, delay and reverb.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace lv::music {

constexpr double kSampleRate = 44100.0;
constexpr double kPi = 3.14159265358979323846;

// xorshift32: deterministic white noise, independent of anything but its seed.
struct Noise {
    std::uint32_t state;
    explicit Noise(std::uint32_t seed) : state(seed ? seed : 0x9E3779B9u) {
        for (int i = 0; i < 4; ++i) next();
    }
    std::uint32_t nextBits() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    double next() { return nextBits() * (2.0 / 4294967296.0) - 1.0; }  // [-1, 1)
    double uniform() { return nextBits() * (1.0 / 4294967296.0); }      // [0, 1)
};

// Mixes a seed from several integers (for per-note noise seeds).
inline std::uint32_t hashSeed(std::uint32_t a, std::uint32_t b, std::uint32_t c = 0) {
    std::uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h ? h : 1u;
}

inline double midiToHz(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }
inline double dbToGain(double db) { return std::pow(10.0, db / 20.0); }
inline double gainToDb(double g) { return g > 1e-12 ? 20.0 * std::log10(g) : -240.0; }

// The polynomial correction that removes the aliasing step of a naive saw/square.
inline double polyBlep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// Band-limited sawtooth and square through polyBLEP. Phase in [0, 1).
struct Oscillator {
    double phase = 0.0;
    double saw(double hz) {
        const double dt = std::min(hz / kSampleRate, 0.5);
        double v = 2.0 * phase - 1.0 - polyBlep(phase, dt);
        advance(dt);
        return v;
    }
    double square(double hz) {
        const double dt = std::min(hz / kSampleRate, 0.5);
        double v = phase < 0.5 ? 1.0 : -1.0;
        v += polyBlep(phase, dt);
        double p2 = phase + 0.5;
        if (p2 >= 1.0) p2 -= 1.0;
        v -= polyBlep(p2, dt);
        advance(dt);
        return v;
    }
    double sine(double hz) {
        double v = std::sin(2.0 * kPi * phase);
        advance(hz / kSampleRate);
        return v;
    }
    void advance(double dt) {
        phase += dt;
        phase -= std::floor(phase);
    }
};

// Attack (linear), decay (exponential towards sustain), release (smooth to exactly 0).
// Evaluated in closed form so that a note's envelope is continuous everywhere: it starts at 0,
// and at the note-off the release starts from whatever level the envelope has reached.
struct Adsr {
    double attack = 0.01, decay = 0.1, sustain = 1.0, release = 0.1;

    double held(double t) const {
        if (t <= 0.0) return 0.0;
        if (t < attack) return t / attack;
        return sustain + (1.0 - sustain) * std::exp(-(t - attack) * 5.0 / decay);
    }
    // t: seconds from the note-on; gate: seconds the note is held.
    double at(double t, double gate) const {
        if (t < gate) return held(t);
        const double r = (t - gate) / release;
        if (r >= 1.0) return 0.0;
        const double k = 1.0 - r;
        return held(gate) * k * k;
    }
    double length(double gate) const { return gate + release; }
};

// Short fade at both ends of a one-shot sound: 0 at t = 0 and at t = len.
inline double edgeFade(double t, double len, double in, double out) {
    double g = 1.0;
    if (t < in) g = t / in;
    if (t > len - out) g = std::min(g, std::max(0.0, (len - t) / out));
    return g;
}

// Trapezoidal state-variable filter (stable while the cutoff moves every sample).
struct Svf {
    double ic1 = 0.0, ic2 = 0.0;
    double low = 0.0, band = 0.0, high = 0.0;
    double g = 0.0, k = 2.0, a1 = 0.0, a2 = 0.0, a3 = 0.0;

    // res 0..1 (0.95 is close to self-oscillation)
    void set(double hz, double res) {
        hz = std::clamp(hz, 10.0, kSampleRate * 0.45);
        g = std::tan(kPi * hz / kSampleRate);
        k = 2.0 - 1.95 * std::clamp(res, 0.0, 0.98);
        a1 = 1.0 / (1.0 + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }
    void process(double x) {
        const double v3 = x - ic2;
        const double v1 = a1 * ic1 + a2 * v3;
        const double v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2.0 * v1 - ic1;
        ic2 = 2.0 * v2 - ic2;
        low = v2;
        band = v1;
        high = x - k * v1 - v2;
    }
};

// Saturation normalised so that full scale stays at full scale.
inline double saturate(double x, double drive) { return drive <= 1.0 ? x : std::tanh(x * drive) / std::tanh(drive); }

// Stereo ping-pong delay with a low-passed feedback path.
struct StereoDelay {
    std::vector<double> bufL, bufR;
    size_t pos = 0, length = 1;
    double feedback = 0.35, lpL = 0.0, lpR = 0.0, damp = 0.35;

    void init(double seconds, double fb) {
        length = std::max<size_t>(1, static_cast<size_t>(seconds * kSampleRate + 0.5));
        bufL.assign(length, 0.0);
        bufR.assign(length, 0.0);
        pos = 0;
        feedback = fb;
    }
    // Input is mono-summed into the left line; the right line echoes the left, so repeats
    // alternate sides.
    void process(double inL, double inR, double& outL, double& outR) {
        const double dl = bufL[pos], dr = bufR[pos];
        lpL += (dl - lpL) * (1.0 - damp);
        lpR += (dr - lpR) * (1.0 - damp);
        bufL[pos] = 0.5 * (inL + inR) + lpR * feedback;
        bufR[pos] = lpL;
        outL = dl;
        outR = dr;
        if (++pos >= length) pos = 0;
    }
};

// Comb-and-allpass stereo reverb (eight damped combs and four allpasses per side).
class Reverb {
public:
    void init(double size, double damp) {
        static const int combs[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
        static const int allpasses[4] = {556, 441, 341, 225};
        const int spread = 23;
        for (int c = 0; c < 2; ++c) {
            for (int i = 0; i < 8; ++i) comb_[c][i].init(combs[i] + c * spread, size, damp);
            for (int i = 0; i < 4; ++i) ap_[c][i].init(allpasses[i] + c * spread);
        }
        preL_.assign(static_cast<size_t>(0.012 * kSampleRate), 0.0);
        preR_ = preL_;
        prePos_ = 0;
    }
    void process(double inL, double inR, double& outL, double& outR) {
        // 12 ms pre-delay keeps the attack of the dry sound clear.
        const double xl = preL_[prePos_], xr = preR_[prePos_];
        preL_[prePos_] = inL;
        preR_[prePos_] = inR;
        if (++prePos_ >= preL_.size()) prePos_ = 0;
        const double in = (xl + xr) * 0.015;
        double l = 0.0, r = 0.0;
        for (int i = 0; i < 8; ++i) {
            l += comb_[0][i].process(in);
            r += comb_[1][i].process(in);
        }
        for (int i = 0; i < 4; ++i) {
            l = ap_[0][i].process(l);
            r = ap_[1][i].process(r);
        }
        outL = l;
        outR = r;
    }

private:
    struct Comb {
        std::vector<double> buf;
        size_t pos = 0;
        double feedback = 0.8, damp = 0.3, store = 0.0;
        void init(int len, double fb, double d) {
            buf.assign(static_cast<size_t>(len), 0.0);
            pos = 0;
            feedback = fb;
            damp = d;
            store = 0.0;
        }
        double process(double x) {
            const double y = buf[pos];
            store = y * (1.0 - damp) + store * damp;
            buf[pos] = x + store * feedback;
            if (++pos >= buf.size()) pos = 0;
            return y;
        }
    };
    struct Allpass {
        std::vector<double> buf;
        size_t pos = 0;
        void init(int len) {
            buf.assign(static_cast<size_t>(len), 0.0);
            pos = 0;
        }
        double process(double x) {
            const double b = buf[pos];
            buf[pos] = x + b * 0.5;
            if (++pos >= buf.size()) pos = 0;
            return b - x;
        }
    };
    Comb comb_[2][8];
    Allpass ap_[2][4];
    std::vector<double> preL_, preR_;
    size_t prePos_ = 0;
};

}  // namespace lv::music
