#pragma once
// Test tones written as Ogg Vorbis files with libvorbisenc.

#include <string>
#include <vector>

namespace audiotest {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

// Frequency of FFT bin `bin` of a 2048-sample transform at 44.1 kHz.
inline double binFrequency(int bin) { return bin * double(kRate) / 2048.0; }

// Interleaved frames, appended to by the helpers below.
struct Tone {
    int channels = 2;
    int rate = kRate;
    std::vector<float> samples;
    long frames() const { return long(samples.size()) / channels; }
    // `seconds` of a sine on every channel whose `channelGain` is non-zero (1 for all by default).
    void sine(double seconds, double frequency, double amplitude, std::vector<float> channelGain = {});
    void silence(double seconds);
};

// Writes the tone as Ogg Vorbis (VBR, quality 0..1); false on any failure.
bool writeOgg(const std::string& path, const Tone& tone, float quality = 0.7f);

// A fresh folder under the system's temporary folder, removed by removeTree.
std::string makeTempDir();
void removeTree(const std::string& dir);

}  // namespace audiotest
