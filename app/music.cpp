#include "app/music.h"

#include <algorithm>

#include "app/engine_state.h"
#include "app/music_bands.h"
#include "platform/audio/analysis.h"
#include "platform/audio/bass.h"

namespace {

constexpr float kLevelSeconds = 0.05f;
constexpr DWORD kLevelMonoRms = BASS_LEVEL_MONO | BASS_LEVEL_RMS;  // 5

// Overwritten by every analysis; static so the frame loop allocates nothing.
float g_spectrum[kSpectrumBins] = {};

}  // namespace

void analyseMusic() {
    const DWORD stream = engineState.musicStream;
    BASS_Update(0);
    float level = 0.0f;
    // The level stays 0 when the player has no level to give (no stream).
    if (!BASS_ChannelGetLevelEx(stream, &level, kLevelSeconds, kLevelMonoRms)) level = 0.0f;
    engineState.musicLevel = level;
    // On failure the spectrum is left as it was.
    BASS_ChannelGetData(stream, g_spectrum, BASS_DATA_FFT2048);
    reduceSpectrumToBands(g_spectrum, engineState.bands);
}

void analyseMusicAt(const lv::audio::PcmView& pcm, int rate, std::int64_t frame) {
    const std::int64_t count = lv::audio::framesForSeconds(kLevelSeconds, rate > 0 ? rate : 44100);
    engineState.musicLevel = lv::audio::levelAt(pcm, frame, count, lv::audio::kMonoMix, true);
    lv::audio::spectrumAt(pcm, frame, 2 * kSpectrumBins, g_spectrum);
    reduceSpectrumToBands(g_spectrum, engineState.bands);
}

const float* musicSpectrum() { return g_spectrum; }

void resetMusicAnalysis() {
    std::fill(std::begin(g_spectrum), std::end(g_spectrum), 0.0f);
    std::fill(std::begin(engineState.bands), std::end(engineState.bands), 0.0f);
    engineState.musicLevel = 0.0f;
}
