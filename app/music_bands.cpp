#include "app/music_bands.h"

#include <cmath>

namespace {

// End of band i for a bin cursor that has reached `cursor`: the cursor runs up to it.
int bandEnd(int i, int cursor) {
    int end = int(std::pow(2.0, double(i) * 10.0 / 31.0));
    if (end <= cursor) end = cursor + 1;
    if (end > kSpectrumBins - 1) end = kSpectrumBins - 1;
    return end;
}

}  // namespace

void reduceSpectrumToBands(const float spectrum[kSpectrumBins], float bands[kMusicBands]) {
    int b = 0;
    for (int i = 0; i < kMusicBands; ++i) {
        float peak = 0.0f;
        const int end = bandEnd(i, b);
        for (; b < end; ++b) {
            if (spectrum[b + 1] > peak) peak = spectrum[b + 1];  // a NaN bin is passed over
        }
        // The cap is applied in double before the truncation, so that an infinite magnitude
        // lands on 127 too.
        const double lifted = std::sqrt(double(peak)) * 3.0 * 127.0 - 4.0;
        const int y = lifted > 127.0 ? 127 : int(lifted);
        bands[i] = float(y + 1) / 127.0f;
    }
}

void bandBinRange(int band, int* firstBin, int* lastBin) {
    int b = 0;
    for (int i = 0; i < band; ++i) b = bandEnd(i, b);
    *firstBin = b + 1;
    *lastBin = bandEnd(band, b);
}
