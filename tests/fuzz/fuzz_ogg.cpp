// Ogg Vorbis decoding from bytes, then the level and spectrum over whatever decodes, and the
// same bytes as a memory stream through the player's calls.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/audio/analysis.h"
#include "platform/audio/bass.h"
#include "platform/audio/pcm.h"

// libvorbisfile 1.3.7 leaks its list of stream serial numbers (8 bytes or so) when a stream's
// headers break off after the first page; the library is not ours to mend.
extern "C" const char* __lsan_default_suppressions() { return "leak:libvorbisfile.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A small limit keeps each input fast; the limit's path is the same at any size.
    constexpr std::size_t kLimit = std::size_t{1} << 20;
    lv::audio::Pcm pcm;
    std::string warning;
    const auto status = lv::audio::decodeOgg(data, size, pcm, &warning, kLimit);
    if (status != lv::audio::DecodeStatus::ok) {
        if (!pcm.samples.empty()) __builtin_trap();  // a failure leaves nothing behind
        return 0;
    }
    if (pcm.channels < 1 || pcm.rate < 1 || pcm.samples.size() % std::size_t(pcm.channels) != 0) __builtin_trap();
    for (float v : pcm.samples)
        if (!std::isfinite(v)) __builtin_trap();

    const auto view = pcm.view();
    float mags[1024];
    for (std::int64_t at : {std::int64_t{0}, view.frames / 2, view.frames, view.frames + 3000}) {
        lv::audio::spectrumAt(view, at, 2048, mags);
        for (float m : mags)
            if (!std::isfinite(m)) __builtin_trap();
        const float level = lv::audio::levelAt(view, at, 2205, lv::audio::kMonoMix, true);
        if (!std::isfinite(level)) __builtin_trap();
    }

    // Through the player, when the whole stream is small.
    if (size < 65536 && pcm.samples.size() < kLimit / 4) {
        static const bool ready = BASS_Init(0, 44100, 0, nullptr, nullptr);
        (void)ready;
        const HSTREAM h = BASS_StreamCreateFile(TRUE, data, 0, size, 0);
        if (!h) __builtin_trap();  // it decoded above
        BASS_ChannelPlay(h, TRUE);
        float level = 0.0f;
        BASS_ChannelGetLevelEx(h, &level, 0.05f, BASS_LEVEL_MONO | BASS_LEVEL_RMS);
        BASS_ChannelGetData(h, mags, BASS_DATA_FFT2048);
        BASS_ChannelSetPosition(h, BASS_ChannelGetLength(h, BASS_POS_BYTE), BASS_POS_BYTE);
        BASS_ChannelGetData(h, mags, BASS_DATA_FFT2048);
        BASS_StreamFree(h);
    }
    return 0;
}
