#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/music_bands.h"

namespace {

// Bins of each band: 0..11 one bin each (1..12), then widening toward the top.
const int kBandBins[32][2] = {
    {1, 1},     {2, 2},     {3, 3},     {4, 4},     {5, 5},     {6, 6},     {7, 7},     {8, 8},
    {9, 9},     {10, 10},   {11, 11},   {12, 12},   {13, 14},   {15, 18},   {19, 22},   {23, 28},
    {29, 35},   {36, 44},   {45, 55},   {56, 69},   {70, 87},   {88, 109},  {110, 136}, {137, 171},
    {172, 214}, {215, 267}, {268, 334}, {335, 418}, {419, 523}, {524, 654}, {655, 818}, {819, 1023},
};

constexpr float kSilence = -3.0f / 127.0f;
constexpr float kFull = 128.0f / 127.0f;

}  // namespace

TEST(MusicBands, SilenceGivesMinusThreeOver127Everywhere) {
    std::vector<float> spectrum(kSpectrumBins, 0.0f);
    float bands[kMusicBands];
    reduceSpectrumToBands(spectrum.data(), bands);
    for (float b : bands) EXPECT_EQ(b, kSilence);
}

TEST(MusicBands, EveryBinFeedsExactlyItsBand) {
    for (int band = 0; band < 32; ++band) {
        int first, last;
        bandBinRange(band, &first, &last);
        EXPECT_EQ(first, kBandBins[band][0]) << band;
        EXPECT_EQ(last, kBandBins[band][1]) << band;
    }
    // A loud bin at each band's edges lights that band alone; bin 0 lights none.
    for (int bin = 0; bin < kSpectrumBins; ++bin) {
        std::vector<float> spectrum(kSpectrumBins, 0.0f);
        spectrum[bin] = 1.0f;
        float bands[kMusicBands];
        reduceSpectrumToBands(spectrum.data(), bands);
        for (int band = 0; band < 32; ++band) {
            const bool mine = bin >= kBandBins[band][0] && bin <= kBandBins[band][1];
            ASSERT_EQ(bands[band], mine ? kFull : kSilence) << "bin " << bin << " band " << band;
        }
    }
}

TEST(MusicBands, LevelsFollowTheSquareRootAndSaturate) {
    const struct {
        float magnitude, band;
    } cases[] = {
        {0.11823f, kFull},                     // (131/381)^2 = 0.118220... and above reach the cap
        {0.1182f, 127.0f / 127.0f},            // just below it: 126.99, truncated to 126
        {100.0f, kFull},
        {INFINITY, kFull},                     // an infinite bin still lands on the cap
        {0.118f, 127.0f / 127.0f},             // sqrt * 381 - 4 = 126.88, truncated to 126
        {0.01f, 35.0f / 127.0f},               // 0.1 * 381 - 4 = 34.1 -> 34
        {0.0001f, 1.0f / 127.0f},              // 0.01 * 381 - 4 = -0.19, truncated toward zero
        {-1.0f, kSilence},                     // below zero never raises the peak
        {NAN, kSilence},                       // a NaN bin is passed over
    };
    for (const auto& c : cases) {
        std::vector<float> spectrum(kSpectrumBins, 0.0f);
        spectrum[900] = c.magnitude;  // band 31: the largest of 205 bins
        float bands[kMusicBands];
        reduceSpectrumToBands(spectrum.data(), bands);
        EXPECT_EQ(bands[31], c.band) << c.magnitude;
    }
}
