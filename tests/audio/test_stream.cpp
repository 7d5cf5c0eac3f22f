// The music calls over decoded test tones (Ogg Vorbis written by the fixture), on the silent
// output: opening, errors, the clock, byte and second conversions, the level and the bands.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "app/engine_state.h"
#include "app/music.h"
#include "app/music_bands.h"
#include "ogg_fixture.h"
#include "platform/audio/analysis.h"
#include "platform/audio/bass.h"
#include "platform/audio/pcm.h"
#include "platform/audio/playback.h"

using namespace audiotest;

namespace {

constexpr float kSilentBand = -3.0f / 127.0f;

// Segments of tones.ogg, one second each.
struct Segment {
    const char* what;
    int bin;           // FFT bin the sine is centred on (0: no sine)
    double amplitude;
    std::vector<float> gain;
};
const Segment kSegments[] = {
    {"bin 5, quiet", 5, 0.02, {}},
    {"silence", 0, 0.0, {}},
    {"bin 40, quiet", 40, 0.02, {}},
    {"bin 300, quiet", 300, 0.02, {}},
    {"bin 93, full scale", 93, 1.0, {}},
    {"bin 93, full scale on the left only", 93, 1.0, {1.0f, 0.0f}},
};
constexpr int kSilenceSegment = 1;
constexpr int kFullScaleSegment = 4;
constexpr int kLeftOnlySegment = 5;

long segmentMiddle(int segment) { return long(segment) * kRate + kRate / 2; }

class AudioStream : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = makeTempDir();
        ASSERT_FALSE(dir_.empty());
        Tone tones;
        for (const Segment& s : kSegments) {
            if (s.bin) tones.sine(1.0, binFrequency(s.bin), s.amplitude, s.gain);
            else tones.silence(1.0);
        }
        ASSERT_TRUE(writeOgg(path("tones.ogg"), tones));
        Tone mono;
        mono.channels = 1;
        mono.rate = 22050;
        mono.sine(1.0, 1000.0, 0.5);
        ASSERT_TRUE(writeOgg(path("mono22k.ogg"), mono));
        Tone shortTone;
        shortTone.sine(0.2, 440.0, 0.5);
        ASSERT_TRUE(writeOgg(path("short.ogg"), shortTone));
        std::ofstream(path("text.ogg")) << "this is not an Ogg Vorbis stream\n";
        // The first half of tones.ogg: the headers and part of the audio.
        std::ifstream in(path("tones.ogg"), std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(path("truncated.ogg"), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size() / 2));
    }
    static void TearDownTestSuite() { removeTree(dir_); }

    void SetUp() override { ASSERT_TRUE(BASS_Init(0, 44100, 0, nullptr, nullptr)); }
    void TearDown() override {
        BASS_Free();
        engineState.musicStream = 0;
        resetMusicAnalysis();
    }

    static std::string path(const char* name) { return dir_ + "/" + name; }
    static HSTREAM open(const char* name, DWORD flags = 0) {
        return BASS_StreamCreateFile(FALSE, path(name).c_str(), 0, 0, flags);
    }
    static QWORD framesToBytes(long frames) { return QWORD(frames) * 4; }  // stereo, 16-bit

    static std::string dir_;
};
std::string AudioStream::dir_;

}  // namespace

TEST_F(AudioStream, MissingFileGivesHandleZeroAndEveryChannelCallFailsWithoutEffect) {
    EXPECT_EQ(open("missing.ogg"), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);

    float level = 42.0f;
    std::vector<float> spectrum(1024, 42.0f);
    EXPECT_FALSE(BASS_ChannelPlay(0, TRUE));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    EXPECT_FALSE(BASS_ChannelStop(0));
    EXPECT_EQ(BASS_ChannelGetPosition(0, BASS_POS_BYTE), ~QWORD{0});
    EXPECT_LT(BASS_ChannelBytes2Seconds(0, 176400), 0.0);
    EXPECT_FALSE(BASS_ChannelGetLevelEx(0, &level, 0.05f, BASS_LEVEL_MONO | BASS_LEVEL_RMS));
    EXPECT_EQ(BASS_ChannelGetData(0, spectrum.data(), BASS_DATA_FFT2048), 0xFFFFFFFFu);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    EXPECT_EQ(level, 42.0f);
    EXPECT_TRUE(std::all_of(spectrum.begin(), spectrum.end(), [](float v) { return v == 42.0f; }));

    // The demo without music: zero spectrum, every band at the silence value, level 0.
    engineState.musicStream = 0;
    engineState.musicLevel = 5.0f;
    analyseMusic();
    for (float b : engineState.bands) EXPECT_EQ(b, kSilentBand);
    EXPECT_EQ(engineState.musicLevel, 0.0f);
}

TEST_F(AudioStream, OpenFailuresNameTheirCause) {
    const std::string folder = dir_;
    const std::string shortPath = path("short.ogg");
    static const unsigned char bytes[4] = {'O', 'g', 'g', 'S'};
    struct Case {
        const char* what;
        HSTREAM (*call)(const std::string& folder, const std::string& shortPath);
        int error;
    };
    const Case cases[] = {
        {"not Ogg Vorbis", [](const std::string&, const std::string&) { return open("text.ogg"); }, BASS_ERROR_FILEFORM},
        {"a folder", [](const std::string& f, const std::string&) { return BASS_StreamCreateFile(FALSE, f.c_str(), 0, 0, 0); },
         BASS_ERROR_FILEOPEN},
        {"no name", [](const std::string&, const std::string&) { return BASS_StreamCreateFile(FALSE, nullptr, 0, 0, 0); },
         BASS_ERROR_FILEOPEN},
        {"offset past the end",
         [](const std::string&, const std::string& p) { return BASS_StreamCreateFile(FALSE, p.c_str(), 1u << 30, 0, 0); },
         BASS_ERROR_ILLPARAM},
        {"empty memory", [](const std::string&, const std::string&) { return BASS_StreamCreateFile(TRUE, bytes, 0, 0, 0); },
         BASS_ERROR_ILLPARAM},
        {"four bytes of memory",
         [](const std::string&, const std::string&) { return BASS_StreamCreateFile(TRUE, bytes, 0, 4, 0); },
         BASS_ERROR_FILEFORM},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(folder, shortPath), 0u) << c.what;
        EXPECT_EQ(BASS_ErrorGetCode(), c.error) << c.what;
    }

    // Not initialised, or initialised twice.
    BASS_Free();
    EXPECT_EQ(open("short.ogg"), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
    ASSERT_TRUE(BASS_Init(0, 44100, 0, nullptr, nullptr));
    EXPECT_FALSE(BASS_Init(0, 44100, 0, nullptr, nullptr));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);

    // A truncated file plays what it has.
    const HSTREAM cut = open("truncated.ogg");
    ASSERT_NE(cut, 0u);
    const double seconds = BASS_ChannelBytes2Seconds(cut, BASS_ChannelGetLength(cut, BASS_POS_BYTE));
    EXPECT_GT(seconds, 1.0);
    EXPECT_LT(seconds, 5.0);

    // Handles die with the player.
    const HSTREAM h = open("short.ogg");
    ASSERT_NE(h, 0u);
    BASS_Free();
    ASSERT_TRUE(BASS_Init(0, 44100, 0, nullptr, nullptr));
    EXPECT_FALSE(BASS_ChannelPlay(h, TRUE));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
}

TEST_F(AudioStream, PeakLandsInTheBandOfItsBin) {
    const HSTREAM h = open("tones.ogg");
    ASSERT_NE(h, 0u);
    engineState.musicStream = h;
    for (const Segment& s : kSegments) {
        if (!s.bin || s.amplitude > 0.1) continue;  // full-scale tones saturate several bands
        SCOPED_TRACE(s.what);
        ASSERT_TRUE(BASS_ChannelSetPosition(h, framesToBytes(segmentMiddle(int(&s - kSegments))), BASS_POS_BYTE));
        analyseMusic();
        int band = 0;
        for (int i = 0; i < kMusicBands; ++i) {
            int first = 0, last = 0;
            bandBinRange(i, &first, &last);
            if (s.bin >= first && s.bin <= last) band = i;
        }
        const float* bands = engineState.bands;
        const int loudest = int(std::max_element(bands, bands + kMusicBands) - bands);
        EXPECT_EQ(loudest, band);
        // sqrt(0.02) * 381 - 4 = 49: (49 + 1) / 127, give or take the codec.
        EXPECT_NEAR(bands[band], 50.0f / 127.0f, 3.0f / 127.0f);
        for (int i = 0; i < kMusicBands; ++i)
            if (std::abs(i - band) > 1) {
                EXPECT_LT(bands[i], 0.1f) << "band " << i;
            }
        EXPECT_NEAR(engineState.musicLevel, 0.02 / std::sqrt(2.0), 0.001);
    }
}

TEST_F(AudioStream, SilenceGivesTheSilenceValueInEveryBand) {
    const HSTREAM h = open("tones.ogg");
    ASSERT_NE(h, 0u);
    engineState.musicStream = h;
    // Before play (position 0) and in the middle of the silent second.
    for (long frame : {0L, segmentMiddle(kSilenceSegment)}) {
        SCOPED_TRACE(frame);
        ASSERT_TRUE(BASS_ChannelSetPosition(h, framesToBytes(frame), BASS_POS_BYTE));
        analyseMusic();
        for (int i = 0; i < kMusicBands; ++i) EXPECT_EQ(engineState.bands[i], kSilentBand) << "band " << i;
        EXPECT_EQ(engineState.musicLevel, 0.0f);
    }
}

TEST_F(AudioStream, LevelOfAFullScaleSine) {
    const HSTREAM h = open("tones.ogg");
    ASSERT_NE(h, 0u);
    struct Case {
        int segment;
        DWORD flags;
        std::vector<float> expected;
    };
    const float r = float(std::sqrt(0.5));
    const Case cases[] = {
        {kFullScaleSegment, BASS_LEVEL_MONO | BASS_LEVEL_RMS, {r}},  // what the demo asks for (flags 5)
        {kFullScaleSegment, BASS_LEVEL_STEREO | BASS_LEVEL_RMS, {r, r}},
        {kLeftOnlySegment, BASS_LEVEL_MONO | BASS_LEVEL_RMS, {r / 2}},
        {kLeftOnlySegment, BASS_LEVEL_RMS, {r, 0.0f}},
        {kFullScaleSegment, BASS_LEVEL_MONO, {1.0f}},  // peak
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "segment " << c.segment << " flags " << c.flags);
        ASSERT_TRUE(BASS_ChannelSetPosition(h, framesToBytes(segmentMiddle(c.segment)), BASS_POS_BYTE));
        float levels[2] = {-1.0f, -1.0f};
        ASSERT_TRUE(BASS_ChannelGetLevelEx(h, levels, 0.05f, c.flags));
        for (std::size_t i = 0; i < c.expected.size(); ++i) EXPECT_NEAR(levels[i], c.expected[i], 0.02f) << i;
        if (c.expected.size() == 1) {
            EXPECT_EQ(levels[1], -1.0f);  // one value only
        }
    }
    float level = 0.0f;
    for (float bad : {0.0f, -0.05f, 1.5f, std::nanf("")}) {
        EXPECT_FALSE(BASS_ChannelGetLevelEx(h, &level, bad, 5)) << bad;
        EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
    }
    EXPECT_FALSE(BASS_ChannelGetLevelEx(h, nullptr, 0.05f, 5));
}

TEST_F(AudioStream, AnalysisDependsOnlyOnThePosition) {
    const HSTREAM h = open("tones.ogg");
    ASSERT_NE(h, 0u);
    const QWORD frame = 3 * kRate + 12345;
    float a[1024], b[1024], pure[1024];
    ASSERT_TRUE(BASS_ChannelSetPosition(h, framesToBytes(frame), BASS_POS_BYTE));
    ASSERT_EQ(BASS_ChannelGetData(h, a, BASS_DATA_FFT2048), 4096u);
    ASSERT_TRUE(BASS_ChannelSetPosition(h, 0, BASS_POS_BYTE));
    ASSERT_TRUE(BASS_ChannelSetPosition(h, framesToBytes(frame), BASS_POS_BYTE));
    ASSERT_EQ(BASS_ChannelGetData(h, b, BASS_DATA_FFT2048), 4096u);
    EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);

    // The same numbers from the decoded samples, as off-screen rendering gets them.
    std::ifstream in(path("tones.ogg"), std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    lv::audio::Pcm pcm;
    ASSERT_EQ(lv::audio::decodeOgg(bytes.data(), bytes.size(), pcm, nullptr), lv::audio::DecodeStatus::ok);
    ASSERT_TRUE(lv::audio::spectrumAt(pcm.view(), std::int64_t(frame), 2048, pure));
    EXPECT_EQ(std::memcmp(a, pure, sizeof a), 0);

    engineState.musicStream = h;
    analyseMusic();
    float bands[kMusicBands];
    std::copy(std::begin(engineState.bands), std::end(engineState.bands), bands);
    const float level = engineState.musicLevel;
    resetMusicAnalysis();
    analyseMusicAt(pcm.view(), pcm.rate, std::int64_t(frame));
    EXPECT_EQ(std::memcmp(bands, engineState.bands, sizeof bands), 0);
    EXPECT_EQ(level, engineState.musicLevel);

    // Without a stream the spectrum is left as it was: the bands hold, the level drops to 0.
    engineState.musicStream = 0;
    analyseMusic();
    EXPECT_EQ(std::memcmp(bands, engineState.bands, sizeof bands), 0);
    EXPECT_EQ(engineState.musicLevel, 0.0f);

    // Other FFT sizes; requests this player does not offer leave the buffer alone.
    std::vector<float> big(4096, -1.0f);
    EXPECT_EQ(BASS_ChannelGetData(h, big.data(), BASS_DATA_FFT8192), 16384u);
    std::vector<float> untouched(1024, -1.0f);
    for (DWORD bad : {DWORD(0), DWORD(4096), DWORD(BASS_DATA_FFT2048 | 0x10), DWORD(0x80000008)}) {
        EXPECT_EQ(BASS_ChannelGetData(h, untouched.data(), bad), 0xFFFFFFFFu) << bad;
        EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
    }
    EXPECT_EQ(untouched[0], -1.0f);
}

TEST_F(AudioStream, BytesAndSeconds) {
    const HSTREAM stereo = open("tones.ogg");
    const HSTREAM stereoFloat = open("tones.ogg", BASS_SAMPLE_FLOAT);
    const HSTREAM mono = open("mono22k.ogg");
    const HSTREAM mixedDown = open("tones.ogg", BASS_SAMPLE_MONO);
    ASSERT_TRUE(stereo && stereoFloat && mono && mixedDown);
    struct Case {
        const char* what;
        HSTREAM h;
        QWORD bytesPerSecond;
    };
    const Case cases[] = {
        {"stereo 16-bit", stereo, 176400},
        {"stereo float", stereoFloat, 352800},
        {"mono 22 kHz 16-bit", mono, 44100},
        {"mixed down to mono", mixedDown, 88200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DOUBLE_EQ(BASS_ChannelBytes2Seconds(c.h, c.bytesPerSecond), 1.0);
        EXPECT_DOUBLE_EQ(BASS_ChannelBytes2Seconds(c.h, c.bytesPerSecond * 45 / 2), 22.5);
        EXPECT_EQ(BASS_ChannelSeconds2Bytes(c.h, 0.5), c.bytesPerSecond / 2);
        EXPECT_EQ(BASS_ChannelSeconds2Bytes(c.h, -1.0), ~QWORD{0});
        // Positions are whole frames: a byte inside a frame counts as the frame's start.
        const QWORD frameBytes = c.bytesPerSecond / (c.h == mono ? 22050 : 44100);
        ASSERT_TRUE(BASS_ChannelSetPosition(c.h, 1000 * frameBytes + 1, BASS_POS_BYTE));
        EXPECT_EQ(BASS_ChannelGetPosition(c.h, BASS_POS_BYTE), 1000 * frameBytes);
        const QWORD length = BASS_ChannelGetLength(c.h, BASS_POS_BYTE);
        EXPECT_EQ(length % frameBytes, 0u);
        EXPECT_FALSE(BASS_ChannelSetPosition(c.h, length + frameBytes, BASS_POS_BYTE));
        EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_POSITION);
    }
    EXPECT_NEAR(BASS_ChannelBytes2Seconds(stereo, BASS_ChannelGetLength(stereo, BASS_POS_BYTE)), 6.0, 0.01);
    EXPECT_NEAR(BASS_ChannelBytes2Seconds(mono, BASS_ChannelGetLength(mono, BASS_POS_BYTE)), 1.0, 0.01);
    EXPECT_EQ(BASS_ChannelGetPosition(stereo, 1), ~QWORD{0});  // only byte positions
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NOTAVAIL);
}

TEST_F(AudioStream, PlaysInRealTimeOnTheSilentOutput) {
    // "\" in the name, as the engine's own file names have.
    std::string name = path("tones.ogg");
    std::replace(name.begin(), name.end(), '/', '\\');
    const HSTREAM h = BASS_StreamCreateFile(FALSE, name.c_str(), 0, 0, 0);
    ASSERT_NE(h, 0u);
    const std::wstring wide(name.begin(), name.end());
    EXPECT_NE(BASS_StreamCreateFile(FALSE, wide.c_str(), 0, 0, BASS_UNICODE), 0u);
    EXPECT_TRUE(lv::audioOutputSilent());
    EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), 0u);
    EXPECT_EQ(BASS_ChannelIsActive(h), BASS_ACTIVE_STOPPED);

    const double before = lv::audio::monotonicSeconds();
    ASSERT_TRUE(BASS_ChannelPlay(h, TRUE));
    const double after = lv::audio::monotonicSeconds();
    EXPECT_EQ(BASS_ChannelIsActive(h), BASS_ACTIVE_PLAYING);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double t0 = lv::audio::monotonicSeconds();
    const double seconds = BASS_ChannelBytes2Seconds(h, BASS_ChannelGetPosition(h, BASS_POS_BYTE));
    const double t1 = lv::audio::monotonicSeconds();
    // The position is the time since play, within the instants around the calls (one frame).
    EXPECT_GE(seconds, t0 - after - 1.0 / kRate);
    EXPECT_LE(seconds, t1 - before);
    EXPECT_GT(seconds, 0.25);

    ASSERT_TRUE(BASS_ChannelStop(h));
    const QWORD stopped = BASS_ChannelGetPosition(h, BASS_POS_BYTE);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), stopped);
    ASSERT_TRUE(BASS_ChannelPlay(h, TRUE));
    EXPECT_LT(BASS_ChannelBytes2Seconds(h, BASS_ChannelGetPosition(h, BASS_POS_BYTE)), 0.1);

    // A short stream ends by itself and stays at its end.
    const HSTREAM s = open("short.ogg");
    ASSERT_TRUE(BASS_ChannelPlay(s, FALSE));
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    EXPECT_EQ(BASS_ChannelIsActive(s), BASS_ACTIVE_STOPPED);
    EXPECT_EQ(BASS_ChannelGetPosition(s, BASS_POS_BYTE), BASS_ChannelGetLength(s, BASS_POS_BYTE));
}

TEST_F(AudioStream, DefaultOutputWithoutASoundDeviceFallsBackToTheSilentOutput) {
    BASS_Free();
    // SDL's dummy driver is no sound device (and its pace is not real time).
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    unsetenv("SDL_AUDIODRIVER");
    EXPECT_TRUE(lv::audioOutputSilent());
    EXPECT_EQ(lv::audioDeviceBufferFrames(), 0);
    const HSTREAM h = open("tones.ogg");
    ASSERT_NE(h, 0u);
    const double before = lv::audio::monotonicSeconds();
    ASSERT_TRUE(BASS_ChannelPlay(h, TRUE));
    const double after = lv::audio::monotonicSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const double t0 = lv::audio::monotonicSeconds();
    const double seconds = BASS_ChannelBytes2Seconds(h, BASS_ChannelGetPosition(h, BASS_POS_BYTE));
    const double t1 = lv::audio::monotonicSeconds();
    // Real time to the frame, not the dummy driver's pace (about 7 % slow).
    EXPECT_GE(seconds, t0 - after - 1.0 / kRate);
    EXPECT_LE(seconds, t1 - before);
    EXPECT_TRUE(BASS_Update(0));
}

TEST_F(AudioStream, DeviceOutputMixesOnItsOwnThreadWhileTheEngineReadsAndControls) {
    // SDL's dummy driver asked for by number: a real mixing thread with no sound card.
    BASS_Free();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const BOOL opened = BASS_Init(1, 44100, 0, nullptr, nullptr);
    unsetenv("SDL_AUDIODRIVER");
    ASSERT_TRUE(opened);
    EXPECT_FALSE(lv::audioOutputSilent());
    EXPECT_GT(lv::audioDeviceBufferFrames(), 0);

    const HSTREAM h = open("tones.ogg");
    const HSTREAM other = open("short.ogg");
    ASSERT_TRUE(h && other);
    const double start = lv::audio::monotonicSeconds();
    ASSERT_TRUE(BASS_ChannelPlay(h, TRUE));
    ASSERT_TRUE(BASS_ChannelPlay(other, TRUE));
    EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), 0u);  // nothing heard yet
    QWORD last = 0;
    float spectrum[1024];
    float level = 0.0f;
    while (lv::audio::monotonicSeconds() - start < 0.6) {
        const QWORD pos = BASS_ChannelGetPosition(h, BASS_POS_BYTE);
        ASSERT_GE(pos, last);  // never backwards
        // Never ahead of the time since play (the dummy device takes buffers a little slowly).
        ASSERT_LE(BASS_ChannelBytes2Seconds(h, pos), lv::audio::monotonicSeconds() - start + 0.03);
        ASSERT_EQ(BASS_ChannelGetData(h, spectrum, BASS_DATA_FFT2048), 4096u);
        ASSERT_TRUE(BASS_ChannelGetLevelEx(h, &level, 0.05f, 5));
        last = pos;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_GT(BASS_ChannelBytes2Seconds(h, last), 0.2);
    // The 0.2 s stream plays out and stops by itself (the wait allows for a busy machine).
    for (int i = 0; i < 300 && BASS_ChannelIsActive(other) == BASS_ACTIVE_PLAYING; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(BASS_ChannelIsActive(other), BASS_ACTIVE_STOPPED);
    EXPECT_EQ(BASS_ChannelGetPosition(other, BASS_POS_BYTE), BASS_ChannelGetLength(other, BASS_POS_BYTE));

    // Controls while the thread mixes: stop holds the position, a restart goes back to 0.
    ASSERT_TRUE(BASS_ChannelStop(h));
    const QWORD stopped = BASS_ChannelGetPosition(h, BASS_POS_BYTE);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), stopped);
    ASSERT_TRUE(BASS_ChannelPlay(h, TRUE));
    EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(BASS_ChannelSetPosition(h, 176400 * 3, BASS_POS_BYTE));
    EXPECT_GE(BASS_ChannelGetPosition(h, BASS_POS_BYTE), QWORD(176400 * 3));
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    ASSERT_TRUE(BASS_StreamFree(other));
    // Freeing the player while a stream plays closes the device cleanly.
    EXPECT_TRUE(BASS_Free());
    EXPECT_FALSE(BASS_ChannelPlay(h, FALSE));
    ASSERT_TRUE(BASS_Init(0, 44100, 0, nullptr, nullptr));  // for TearDown
}

// A sound device that goes away mid-run (here SDL's "disk" driver writing into a pipe whose
// reader stops): the player goes over to the silent output and the music's clock runs on in real
// time from where it was, without a jump back or a stop.
TEST_F(AudioStream, ASoundDeviceThatGoesAwayLeavesTheClockRunningOnTime) {
    BASS_Free();
    signal(SIGPIPE, SIG_IGN);  // as the program's window layer does: the write fails instead
    const std::string fifo = path("device.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::atomic<bool> draining{true};
    std::thread drain([&] {
        char buffer[16384];
        while (draining) {
            if (read(reader, buffer, sizeof buffer) <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", fifo.c_str(), 1);
    const BOOL opened = BASS_Init(1, 44100, 0, nullptr, nullptr);
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    if (!opened) {
        draining = false;
        drain.join();
        close(reader);
        FAIL() << "SDL's disk driver did not open";
    }
    EXPECT_FALSE(lv::audioOutputSilent());
    const HSTREAM h = open("tones.ogg");
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(BASS_ChannelPlay(h, TRUE));
    auto seconds = [&] { return BASS_ChannelBytes2Seconds(h, BASS_ChannelGetPosition(h, BASS_POS_BYTE)); };
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_GT(seconds(), 0.1);

    draining = false;  // the device's reader goes away: its next write fails
    drain.join();
    close(reader);
    const double lostAt = lv::audio::monotonicSeconds();
    for (int i = 0; i < 500 && !lv::audioOutputSilent(); ++i) {
        seconds();  // the player notices when asked
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(lv::audioOutputSilent()) << "the lost device was not noticed within 5 s";
    const double t0 = lv::audio::monotonicSeconds();
    const double p0 = seconds();
    double last = p0;
    while (lv::audio::monotonicSeconds() - t0 < 1.0) {
        const double p = seconds();
        ASSERT_GE(p, last);  // never backwards
        last = p;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const double t1 = lv::audio::monotonicSeconds();
    const double p1 = seconds();
    // On from where it was, at the wall clock's pace (to the frame, give or take the calls).
    EXPECT_NEAR(p1 - p0, t1 - t0, 0.02);
    EXPECT_LT(t0 - lostAt, 5.0);
    EXPECT_TRUE(BASS_ChannelStop(h));
}
