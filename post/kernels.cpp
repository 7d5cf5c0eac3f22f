/*
 * Fills the SampleKernel blocks that the bloom passes write into their programs' constants.
 * Offsets are texture-coordinate steps scaled by a target's size, and each builder returns how
 * many entries it filled.
 */
#include "post/kernels.h"

#include <cmath>
#include <cstdlib>

int buildDiamondKernel(SampleKernel& kernel, float sx, float sy) {
    int count = 0;
    for (int i = -2; i <= 2; ++i) {
        for (int j = -2; j <= 2; ++j) {
            // Keeps points with |i| + |j| <= 2: rows of 1, 3, 5, 3 and 1 taps, 13 in all, each
            // weighted 1/13 by the loop below.
            if (std::abs(i) + std::abs(j) > 2) continue;
            float* offset = kernel.offsets[count];
            offset[0] = float(i) * sx;
            offset[1] = float(j) * sy;
            offset[2] = 0.0f;
            offset[3] = 0.0f;
            for (int c = 0; c < 4; ++c) kernel.weights[count][c] = 1.0f;
            ++count;
        }
    }
    for (int k = 0; k < count; ++k)
        for (int c = 0; c < 4; ++c) kernel.weights[k][c] /= float(count);
    return count;
}

int buildDownSampleKernel(SampleKernel& kernel, std::uint32_t qW, std::uint32_t qH) {
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            float* offset = kernel.offsets[4 * row + col];
            // Columns 0..3 give -1.5, -0.5, 0.5 and 1.5 texels of the quarter-size target,
            // centring the grid on the sampled point.
            offset[0] = (float(col) - 1.5f) / float(qW);
            offset[1] = (float(row) - 1.5f) / float(qH);
        }
    }
    return kDownSampleTaps;
}

float gaussianWeight(float x) {
    // 2 / (3 * sqrt(2 pi)), with 2 pi as the float nearest to it.
    const double scale = 2.0 / (3.0 * std::sqrt(6.283184051513672));
    // Dividing by 18 (2 * 3 * 3) gives a Gaussian with sigma 3; at x = 0 the weight is the scale
    // alone, about 0.266.
    const float exponent = -(x * x) / 18.0f;
    return float(scale * std::exp(double(exponent)));
}

int buildGaussianKernel(SampleKernel& kernel, std::uint32_t size, bool horizontal) {
    for (int k = 0; k < kGaussianTaps; ++k) {
        // Tap 0 lies 7 texels to the positive side, and each later tap lies one texel further
        // towards the negative side.
        const float x = float(7 - k);
        const float step = x / float(size);
        float* offset = kernel.offsets[k];
        offset[0] = horizontal ? step : 0.0f;
        offset[1] = horizontal ? 0.0f : step;
        offset[2] = 0.0f;
        offset[3] = 0.0f;
        float* weight = kernel.weights[k];
        weight[0] = gaussianWeight(x);
        weight[1] = 0.0f;
        weight[2] = 0.0f;
        weight[3] = 0.0f;
    }
    return kGaussianTaps;
}

float starDecayScale(std::uint32_t qW, std::uint32_t qH) {
    // The spread is a constant, so the decay per tap shrinks as the quarter-size target grows.
    const float spread = (std::atan(0.3926990032196045f) + 0.1f) * 280.0f;
    return spread / float(qW + qH) * 1.2f;
}

int buildStarKernel(SampleKernel& kernel, int streak, std::uint32_t qW, std::uint32_t qH) {
    const float m = starDecayScale(qW, qH);
    const float angle = float(streak) * 60.0f * 3.141592f / 180.0f;
    const float dx = std::sin(angle) / float(qW) * 4.5f;
    const float dy = std::cos(angle) / float(qH) * 4.5f;
    for (int k = 0; k < kStarTaps; ++k) {
        const float ox = dx * float(k);
        const float oy = dy * float(k);
        float* offset = kernel.offsets[k];
        float* weight = kernel.weights[k];
        // Taps reaching 0.9 on either axis get zero offset and weight, so they add nothing.
        if (std::fabs(ox) >= 0.9f || std::fabs(oy) >= 0.9f) {
            for (int c = 0; c < 4; ++c) offset[c] = weight[c] = 0.0f;
            continue;
        }
        offset[0] = ox;
        offset[1] = oy;
        offset[2] = 0.0f;
        offset[3] = 0.0f;
        // Weight is 0.96 to the power m * k: tap 0 has weight 1.
        const float w = float(std::pow(double(0.96f), double(m * float(k))));
        for (int c = 0; c < 4; ++c) weight[c] = w;
    }
    return kStarTaps;
}
