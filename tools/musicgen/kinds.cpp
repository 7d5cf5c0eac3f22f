#include "kinds.h"

namespace lv::music {

const std::vector<ParamInfo>& kindMixParams() {
    static const std::vector<ParamInfo> mix = {
        {"level", -12.0, -80.0, 12.0},  {"pan", 0.0, -1.0, 1.0},   {"reverb", 0.0, 0.0, 1.0},
        {"delay", 0.0, 0.0, 1.0},       {"duck", 0.0, 0.0, 1.0},   {"sidechain", 0.0, 0.0, 1.0},
    };
    return mix;
}

const std::vector<KindInfo>& allKinds() {
    static const std::vector<KindInfo> kinds = {
        // Sine kick: pitch falls from `pitch` to `base` with time constant `pdecay`; `decay`
        // is the time to -60 dB; `click` mixes a short filtered noise transient.
        {"kick", true,
         {{"pitch", 150.0, 40.0, 1000.0}, {"base", 48.0, 20.0, 200.0}, {"pdecay", 0.04, 0.002, 0.5},
          {"decay", 0.45, 0.05, 3.0}, {"click", 0.25, 0.0, 1.0}, {"drive", 1.6, 1.0, 10.0}}},
        // Two-sine body plus high-passed noise.
        {"snare", true,
         {{"tone", 185.0, 60.0, 1000.0}, {"decay", 0.22, 0.03, 2.0}, {"snappy", 0.7, 0.0, 1.0},
          {"cutoff", 1800.0, 200.0, 12000.0}}},
        // Three quick noise bursts and a tail through a band-pass.
        {"clap", true, {{"cutoff", 1300.0, 200.0, 8000.0}, {"decay", 0.18, 0.03, 2.0}, {"res", 0.35, 0.0, 0.95}}},
        // Metallic squares plus noise, high-passed, and a shimmer of inharmonic high partials
        // (6.6 to 18.7 kHz, scaled by `tone`): closed, open hat or crash by `decay`.
        {"hat", true,
         {{"cutoff", 7500.0, 1000.0, 18000.0}, {"decay", 0.06, 0.01, 4.0}, {"noise", 0.6, 0.0, 1.0},
          {"air", 0.4, 0.0, 1.0}, {"shimmer", 0.5, 0.0, 2.0}, {"tone", 1.0, 0.5, 1.15}}},
        // Saw plus a sub sine an octave down into a resonant low-pass with its own envelope.
        {"bass", false,
         {{"cutoff", 380.0, 30.0, 18000.0}, {"res", 0.25, 0.0, 0.95}, {"env", 2.5, 0.0, 6.0},
          {"fdecay", 0.14, 0.005, 4.0}, {"attack", 0.003, 0.001, 4.0}, {"decay", 0.25, 0.005, 4.0},
          {"sustain", 0.7, 0.0, 1.0}, {"release", 0.05, 0.005, 4.0}, {"sub", 0.5, 0.0, 1.0},
          {"drive", 1.5, 1.0, 10.0}, {"octave", 0.0, -3.0, 3.0}}},
        // Two detuned saws and a square through a resonant low-pass; vibrato after onset.
        {"lead", false,
         {{"cutoff", 2200.0, 30.0, 18000.0}, {"res", 0.2, 0.0, 0.95}, {"env", 1.5, 0.0, 6.0},
          {"fdecay", 0.25, 0.005, 4.0}, {"attack", 0.01, 0.001, 4.0}, {"decay", 0.3, 0.005, 4.0},
          {"sustain", 0.75, 0.0, 1.0}, {"release", 0.15, 0.005, 4.0}, {"detune", 9.0, 0.0, 50.0},
          {"square", 0.3, 0.0, 1.0}, {"vibrato", 0.12, 0.0, 1.0}, {"octave", 0.0, -3.0, 3.0}}},
        // Supersaw pad: `voices` detuned saws per note spread across the stereo field.
        {"pad", false,
         {{"cutoff", 1800.0, 30.0, 18000.0}, {"res", 0.15, 0.0, 0.95}, {"attack", 0.4, 0.001, 8.0},
          {"decay", 1.0, 0.005, 8.0}, {"sustain", 0.85, 0.0, 1.0}, {"release", 0.8, 0.005, 8.0},
          {"voices", 5.0, 1.0, 9.0}, {"detune", 14.0, 0.0, 60.0}, {"octave", 0.0, -3.0, 3.0}}},
        // Filtered white noise held for the note: mode 0 low-pass, 1 band-pass, 2 high-pass.
        {"noise", false,
         {{"cutoff", 1200.0, 30.0, 18000.0}, {"res", 0.4, 0.0, 0.95}, {"mode", 1.0, 0.0, 2.0},
          {"attack", 0.5, 0.001, 8.0}, {"release", 0.8, 0.005, 8.0}}},
        // Riser: a saw and noise whose pitch and filter climb `sweep` octaves over the note.
        {"riser", false,
         {{"sweep", 2.0, 0.0, 6.0}, {"cutoff", 600.0, 30.0, 18000.0}, {"res", 0.5, 0.0, 0.95},
          {"noise", 0.5, 0.0, 1.0}, {"release", 0.06, 0.005, 4.0}}},
    };
    return kinds;
}

const KindInfo* findKind(std::string_view name) {
    for (const KindInfo& k : allKinds())
        if (name == k.name) return &k;
    return nullptr;
}

const std::vector<ParamInfo>& masterParams() {
    static const std::vector<ParamInfo> master = {
        {"gain", 0.0, -40.0, 24.0},          // dB before the saturation
        {"drive", 1.2, 1.0, 8.0},            // soft saturation amount
        {"ceiling", -1.0, -20.0, -0.1},      // limiter ceiling, dBFS
        {"release", 0.12, 0.005, 2.0},       // limiter release, seconds
        {"reverb_size", 0.82, 0.0, 0.98},    // comb feedback
        {"reverb_damp", 0.35, 0.0, 1.0},
        {"reverb_level", 0.0, -40.0, 12.0},  // dB of the reverb return
        {"delay_beats", 0.75, 0.0625, 4.0},  // delay time in beats
        {"delay_feedback", 0.38, 0.0, 0.9},
        {"delay_level", -3.0, -40.0, 12.0},  // dB of the delay return
        {"duck_release", 0.16, 0.01, 1.0},   // sidechain recovery, seconds
    };
    return master;
}

const ParamInfo* findParam(const std::vector<ParamInfo>& list, std::string_view name) {
    for (const ParamInfo& p : list)
        if (name == p.name) return &p;
    return nullptr;
}

}  // namespace lv::music
