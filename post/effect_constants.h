#pragma once
// Constant blocks of the post-process programs.

#include <cstddef>
#include <cstdint>

// The 32-byte block every single-pass effect writes into its program's constants.
struct EffectConstants {
    float bandLevel;   // band 9 of the music analysis
    float time;        // timeMs / 1000
    float timeCycle;   // (timeMs mod 10000) / 10000 * 500: a saw-tooth 0..500 every 10 s
    float one;         // 1.0
    float half;        // 0.5
    float colorValue;  // the Colorize value; written for Colorize only
    float unused[2];   // never written
};
static_assert(sizeof(EffectConstants) == 32);
static_assert(offsetof(EffectConstants, bandLevel) == 0);
static_assert(offsetof(EffectConstants, time) == 4);
static_assert(offsetof(EffectConstants, timeCycle) == 8);
static_assert(offsetof(EffectConstants, one) == 12);
static_assert(offsetof(EffectConstants, half) == 16);
static_assert(offsetof(EffectConstants, colorValue) == 20);

// Writes the fields at offsets 0 to 16 (single precision from the millisecond clock); the
// colour value and the bytes after it are left as they are.
inline void fillEffectConstants(EffectConstants& c, float bandLevel, std::uint32_t timeMs) {
    c.bandLevel = bandLevel;
    c.time = float(timeMs) / 1000.0f;
    c.timeCycle = float(timeMs % 10000u) / 10000.0f * 500.0f;
    c.one = 1.0f;
    c.half = 0.5f;
}

// The 512-byte block of the kernel programs: 16 sample offsets (x, y texture-coordinate
// offsets; z, w zero unless stated), then 16 weights, four floats each. Each program reads as
// many entries as its producer fills; the rest are not written.
constexpr int kSampleKernelEntries = 16;
struct SampleKernel {
    float offsets[kSampleKernelEntries][4];
    float weights[kSampleKernelEntries][4];
};
static_assert(sizeof(SampleKernel) == 512);
static_assert(offsetof(SampleKernel, weights) == 256);
