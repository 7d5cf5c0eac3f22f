#pragma once
// Sample kernels of the blur, depth-of-field and bloom passes, computed on the CPU for each
// application and uploaded whole as one SampleKernel block. Each builder writes only the
// entries (and components) it lists and returns how many entries it filled.

#include <cstdint>

#include "post/effect_constants.h"

constexpr int kDiamondKernelTaps = 13;
constexpr int kDownSampleTaps = 16;
constexpr int kGaussianTaps = 15;
constexpr int kStarTaps = 8;
constexpr int kStarStreaks = 5;

// The 13 offsets (i * sx, j * sy, 0, 0) with |i| + |j| <= 2, i outer and j inner from -2 to 2,
// each with the weight 1/13 in all four components.
int buildDiamondKernel(SampleKernel& kernel, float sx, float sy);

// 4 x 4 down-sample: entry 4 * row + col is ((col - 1.5) / qW, (row - 1.5) / qH). Only x and y
// of the 16 offsets are written; weights are not.
int buildDownSampleKernel(SampleKernel& kernel, std::uint32_t qW, std::uint32_t qH);

// The 15-tap Gaussian weight for the tap at x texels from the centre: a normal density with
// standard deviation 3, times 2.
float gaussianWeight(float x);
// 15 taps, x from 7 down to -7: offset (x / size, 0, 0, 0) when horizontal, (0, x / size, 0, 0)
// otherwise, weight (gaussianWeight(x), 0, 0, 0).
int buildGaussianKernel(SampleKernel& kernel, std::uint32_t size, bool horizontal);

// Decay scale of the star streaks for a quarter-size target of qW x qH.
float starDecayScale(std::uint32_t qW, std::uint32_t qH);
// Streak `streak` (0..4, every 60 degrees; 0 runs along the vertical axis): 8 taps of
// offset (dx * k, dy * k, 0, 0) and weight 0.96^(m * k) in all four components; a tap whose
// offset reaches 0.9 in x or y is all zeros.
int buildStarKernel(SampleKernel& kernel, int streak, std::uint32_t qW, std::uint32_t qH);
