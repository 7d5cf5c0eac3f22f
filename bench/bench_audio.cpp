// The music analysis per frame, opening the track, and the clock: how far the position the
// engine reads is from the time since play.
//
//   cd <run folder> && bench_audio --benchmark_min_time=1
//
// The stream benchmarks use "Data/KAV_rev_cut2_45s.ogg" from the working directory and are
// skipped without it. The clock benchmarks report, as counters, the position's offset from the
// time since play (ms): on the silent output it should be 0; on a sound device (here SDL's
// dummy driver, asked for by number) the position trails by the audio still queued for the
// loudspeaker (two device buffers), which "first_move_ms" shows as the time from play until the
// position first moves.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "app/engine_state.h"
#include "app/music.h"
#include "platform/audio/analysis.h"
#include "platform/audio/bass.h"
#include "platform/audio/pcm.h"
#include "platform/audio/playback.h"
#include "platform/os/files.h"

namespace {

constexpr const char* kTrack = "Data/KAV_rev_cut2_45s.ogg";

// 45 s of stereo: a few sines over noise.
const lv::audio::Pcm& syntheticTrack() {
    static const lv::audio::Pcm pcm = [] {
        lv::audio::Pcm p;
        p.channels = 2;
        p.rate = 44100;
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
        const long frames = 45L * 44100;
        p.samples.resize(std::size_t(frames) * 2);
        for (long i = 0; i < frames; ++i) {
            const double t = double(i) / 44100.0;
            const float v = float(0.3 * std::sin(2 * 3.14159265 * 55 * t) + 0.1 * std::sin(2 * 3.14159265 * 880 * t));
            p.samples[std::size_t(2 * i)] = v + noise(rng);
            p.samples[std::size_t(2 * i + 1)] = v + noise(rng);
        }
        return p;
    }();
    return pcm;
}

// One frame's analysis over decoded samples, the frame advancing by 1/60 s.
void BM_AnalyseMusicAt(benchmark::State& state) {
    const auto& pcm = syntheticTrack();
    std::int64_t frame = 0;
    for (auto _ : state) {
        analyseMusicAt(pcm.view(), pcm.rate, frame);
        benchmark::DoNotOptimize(engineState.bands[0]);
        frame = (frame + 735) % pcm.frames();
    }
}
BENCHMARK(BM_AnalyseMusicAt);

void BM_Spectrum2048(benchmark::State& state) {
    const auto& pcm = syntheticTrack();
    float mags[1024];
    std::int64_t frame = 4096;
    for (auto _ : state) {
        lv::audio::spectrumAt(pcm.view(), frame, 2048, mags);
        benchmark::DoNotOptimize(mags[1]);
        frame = (frame + 735) % pcm.frames();
    }
}
BENCHMARK(BM_Spectrum2048);

// Opening the demo's track: reading and decoding all of it.
void BM_OpenTrack(benchmark::State& state) {
    std::vector<unsigned char> bytes;
    if (!lv::readWholeFile(kTrack, bytes)) {
        state.SkipWithError("Data/KAV_rev_cut2_45s.ogg not found in the working directory");
        return;
    }
    BASS_Init(0, 44100, 0, nullptr, nullptr);
    for (auto _ : state) {
        const HSTREAM h = BASS_StreamCreateFile(FALSE, kTrack, 0, 0, 0);
        benchmark::DoNotOptimize(h);
        BASS_StreamFree(h);
    }
    state.counters["file_MB"] = double(bytes.size()) / 1e6;
    BASS_Free();
}
BENCHMARK(BM_OpenTrack)->Unit(benchmark::kMillisecond)->Iterations(3);

// The frame's analysis as the engine makes it: through the player, on the playing track.
void BM_AnalyseMusicStream(benchmark::State& state) {
    BASS_Init(0, 44100, 0, nullptr, nullptr);
    const HSTREAM h = BASS_StreamCreateFile(FALSE, kTrack, 0, 0, 0);
    if (!h) {
        BASS_Free();
        state.SkipWithError("Data/KAV_rev_cut2_45s.ogg not found in the working directory");
        return;
    }
    BASS_ChannelPlay(h, TRUE);
    engineState.musicStream = h;
    for (auto _ : state) {
        analyseMusic();
        benchmark::DoNotOptimize(engineState.bands[0]);
    }
    engineState.musicStream = 0;
    BASS_Free();
}
BENCHMARK(BM_AnalyseMusicStream);

// The clock read every ~2 ms for 2 s after play: mean and largest offset of the position from
// the time since play.
void clockOffset(benchmark::State& state, int device) {
    if (device > 0) setenv("SDL_AUDIODRIVER", "dummy", 1);
    const BOOL ok = BASS_Init(device, 44100, 0, nullptr, nullptr);
    if (device > 0) unsetenv("SDL_AUDIODRIVER");
    const HSTREAM h = ok ? BASS_StreamCreateFile(FALSE, kTrack, 0, 0, 0) : 0;
    if (!h) {
        if (ok) BASS_Free();
        state.SkipWithError("no output, or Data/KAV_rev_cut2_45s.ogg not found in the working directory");
        return;
    }
    double sum = 0.0, worst = 0.0, firstMove = -1.0;
    long reads = 0;
    for (auto _ : state) {
        const double start = lv::audio::monotonicSeconds();
        BASS_ChannelPlay(h, TRUE);
        double now = start;
        while ((now = lv::audio::monotonicSeconds()) - start < 2.0) {
            const double pos = BASS_ChannelBytes2Seconds(h, BASS_ChannelGetPosition(h, BASS_POS_BYTE));
            const double after = lv::audio::monotonicSeconds();
            const double offset = (0.5 * (now + after) - start) - pos;
            if (firstMove < 0.0 && pos > 0.0) firstMove = now - start;
            sum += offset;
            worst = std::max(worst, std::fabs(offset));
            ++reads;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        BASS_ChannelStop(h);
    }
    state.counters["mean_offset_ms"] = 1000.0 * sum / double(reads);
    state.counters["worst_offset_ms"] = 1000.0 * worst;
    state.counters["first_move_ms"] = 1000.0 * firstMove;
    state.counters["buffer_frames"] = lv::audioDeviceBufferFrames();
    BASS_Free();
}
void BM_ClockOffsetSilentOutput(benchmark::State& state) { clockOffset(state, 0); }
void BM_ClockOffsetDummyDevice(benchmark::State& state) { clockOffset(state, 1); }
BENCHMARK(BM_ClockOffsetSilentOutput)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClockOffsetDummyDevice)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
