// musicgen: renders the demo's music from its score.
//   musicgen SCORE [-o OUT.ogg] [--quality Q] [--max-peak DB] [--wav OUT.wav] [--analyse] [--solo NAME,...]
// -o encodes Ogg Vorbis (quality 0.5 unless given) and checks the decoded file's true peak
// (4x oversampled) against --max-peak (default -1.0 dBTP), trimming and re-encoding if the codec
// overshoots.
// --wav writes 16-bit PCM for listening. --analyse prints levels, band activity and the
// boundary check (of the decoded Ogg when -o is given, since that is what the demo plays, else
// of the rendered samples). --solo mutes every instrument but the named ones, for balancing.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "analyse.h"
#include "ogg_io.h"
#include "render.h"
#include "score.h"

namespace {

void usage() {
    std::fprintf(stderr,
                 "usage: musicgen SCORE [-o OUT.ogg] [--quality Q] [--max-peak DB] [--wav OUT.wav] [--analyse]\n"
                 "                [--solo NAME,...]\n"
                 "  -o OUT.ogg     encode the track to Ogg Vorbis (44.1 kHz stereo)\n"
                 "  --quality Q    Vorbis VBR quality -0.1..1 (default 0.5)\n"
                 "  --max-peak DB  highest true peak the decoded Ogg may have, dBTP (default -1.0)\n"
                 "  --wav OUT.wav  also write 16-bit PCM\n"
                 "  --analyse      print peak, RMS per section, band activity per bar, boundary check\n"
                 "  --solo NAMES   render only these instruments (comma-separated)\n");
}

// Writes a 44-byte-header RIFF/WAVE file: PCM, two channels, 44100 Hz, 16 bits. Every header field
// is written byte by byte in little-endian order, so the output does not depend on the host's byte
// order.
bool writeWav(const lv::music::StereoBuffer& a, const std::string& path, std::string* error) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        if (error) *error = path + ": cannot create the file";
        return false;
    }
    auto u32 = [&](std::uint32_t v) { unsigned char b[4] = {(unsigned char)v, (unsigned char)(v >> 8), (unsigned char)(v >> 16), (unsigned char)(v >> 24)}; std::fwrite(b, 1, 4, f); };
    auto u16 = [&](std::uint16_t v) { unsigned char b[2] = {(unsigned char)v, (unsigned char)(v >> 8)}; std::fwrite(b, 1, 2, f); };
    // Four bytes per frame: two channels of two bytes each.
    const std::uint32_t bytes = static_cast<std::uint32_t>(a.frames() * 4);
    std::fwrite("RIFF", 1, 4, f);
    // The RIFF chunk size counts everything after these eight bytes: 36 bytes of "WAVE", the fmt
    // chunk and the data chunk header, plus the samples.
    u32(36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(1);
    u16(2);
    u32(44100);
    // Byte rate is the sample rate times the 4-byte block align written next.
    u32(44100 * 4);
    u16(4);
    u16(16);
    std::fwrite("data", 1, 4, f);
    u32(bytes);
    for (size_t i = 0; i < a.frames(); ++i) {
        for (float s : {a.left[i], a.right[i]}) {
            // Samples are clamped to [-1, 1] and scaled by 32767, so full scale maps to ±32767 and
            // -32768 never occurs; 0.5 gives 16383.5, which lround takes to 16384.
            const long v = std::lround(std::fmax(-1.0f, std::fmin(1.0f, s)) * 32767.0f);
            u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
        }
    }
    // ferror is read before fclose because the stream cannot be queried once closed; a failed
    // close also counts as a failed write.
    const bool ok = std::ferror(f) == 0;
    if (std::fclose(f) != 0 || !ok) {
        if (error) *error = path + ": write failed";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string scorePath, oggPath, wavPath, solo;
    float quality = 0.5f;
    double maxPeakDb = -1.0;
    bool analyse = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Options that take a value are checked here, before argv[++i] is read, so a trailing
        // option never reads past argv.
        if ((a == "-o" || a == "--wav" || a == "--quality" || a == "--solo" || a == "--max-peak") && i + 1 >= argc) {
            std::fprintf(stderr, "musicgen: %s needs a value\n", a.c_str());
            return 2;
        }
        if (a == "-o") oggPath = argv[++i];
        else if (a == "--wav") wavPath = argv[++i];
        else if (a == "--solo") solo = std::string(",") + argv[++i] + ",";
        else if (a == "--quality") {
            char* end = nullptr;
            quality = std::strtof(argv[++i], &end);
            // The negated range test also rejects NaN, and a non-'\0' end rejects trailing text
            // such as "0.5x".
            if (*end != '\0' || !(quality >= -0.1f && quality <= 1.0f)) {
                std::fprintf(stderr, "musicgen: quality must be a number from -0.1 to 1\n");
                return 2;
            }
        } else if (a == "--max-peak") {
            char* end = nullptr;
            maxPeakDb = std::strtod(argv[++i], &end);
            if (*end != '\0' || !(maxPeakDb >= -20.0 && maxPeakDb <= 0.0)) {
                std::fprintf(stderr, "musicgen: --max-peak takes dBTP from -20 to 0\n");
                return 2;
            }
        } else if (a == "--analyse" || a == "--analyze") analyse = true;
        else if (a == "-h" || a == "--help") {
            usage();
            return 0;
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "musicgen: unknown option '%s'\n", a.c_str());
            usage();
            return 2;
        } else if (scorePath.empty()) scorePath = a;
        else {
            std::fprintf(stderr, "musicgen: more than one score given ('%s')\n", a.c_str());
            return 2;
        }
    }
    // A run needs a score and at least one of -o, --wav or --analyse. Exit code 2 marks
    // command-line errors; 1 marks failures while loading, writing or encoding.
    if (scorePath.empty() || (oggPath.empty() && wavPath.empty() && !analyse)) {
        usage();
        return 2;
    }

    lv::music::Score score;
    std::string error;
    if (!lv::music::loadScore(scorePath, score, &error)) {
        std::fprintf(stderr, "musicgen: %s\n", error.c_str());
        return 1;
    }
    // Muting sets level to -80 dB, the bottom of its range in kindMixParams, and drops that
    // instrument's level ramps so none can raise it again. This must happen before renderScore.
    if (!solo.empty()) {
        for (size_t i = 0; i < score.instruments.size(); ++i) {
            if (solo.find("," + score.instruments[i].name + ",") != std::string::npos) continue;
            score.instruments[i].params["level"] = -80.0;
            std::erase_if(score.ramps, [&](const lv::music::Ramp& r) { return r.instrument == int(i) && r.param == "level"; });
        }
    }
    const auto t0 = std::chrono::steady_clock::now();
    lv::music::StereoBuffer audio;
    const lv::music::LimiterStats lim = lv::music::renderScore(score, audio);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::fprintf(stderr, "musicgen: rendered %.3f s of audio (%zu notes) in %.2f s\n", score.length, score.notes.size(), secs);
    std::fprintf(stderr, "musicgen: limiter: deepest reduction %.2f dB, %.1f%% of samples reduced\n", lim.maxReductionDb,
                 100.0 * lim.reducedFraction);

    // The WAV is written before the Ogg loop, so it keeps the level of the render even if the loop
    // later trims audio.
    if (!wavPath.empty() && !writeWav(audio, wavPath, &error)) {
        std::fprintf(stderr, "musicgen: %s\n", error.c_str());
        return 1;
    }
    if (!oggPath.empty()) {
        // Lossy coding can put peaks above the limiter's ceiling. Check the decoded file's true
        // peak and, if it overshoots, turn the whole track down by the overshoot and encode
        // again (a score whose ceiling leaves the codec room never needs this).
        const double maxPeak = std::pow(10.0, maxPeakDb / 20.0);
        // Encodes at most four times (attempts 0 to 3). If the fourth encode still overshoots, the
        // file is deleted and the run fails.
        for (int attempt = 0;; ++attempt) {
            lv::music::StereoBuffer decoded;
            long rate = 0;
            if (!lv::music::encodeOgg(audio, oggPath, quality, &error) ||
                !lv::music::decodeOgg(oggPath, decoded, rate, &error)) {
                std::fprintf(stderr, "musicgen: %s\n", error.c_str());
                return 1;
            }
            // The peak is measured on the decoded file rather than on audio, because codec
            // overshoot only appears after decoding.
            const double peak = lv::music::truePeak(decoded);
            if (peak <= maxPeak) {
                std::fprintf(stderr, "musicgen: wrote %s (decoded true peak %.2f dBTP)\n", oggPath.c_str(),
                             20.0 * std::log10(peak));
                break;
            }
            if (attempt == 3) {
                std::remove(oggPath.c_str());
                std::fprintf(stderr, "musicgen: %s: decoded true peak %.2f dBTP stays above %.2f dBTP\n", oggPath.c_str(),
                             20.0 * std::log10(peak), maxPeakDb);
                return 1;
            }
            // Scales by the overshoot with a 0.995 margin. With the -1 dBTP default and a decoded
            // peak of -0.5 dBTP, trim is about 0.939, or -0.54 dB. The trim changes audio in
            // place, so each retry encodes the trimmed samples, and the "rendered" analysis below
            // sees them too.
            const float trim = static_cast<float>(maxPeak / peak * 0.995);
            for (size_t i = 0; i < audio.frames(); ++i) {
                audio.left[i] *= trim;
                audio.right[i] *= trim;
            }
            std::fprintf(stderr, "musicgen: decoded true peak %.2f dBTP; trimming %.2f dB and encoding again\n",
                         20.0 * std::log10(peak), 20.0 * std::log10(trim));
        }
    }
    if (analyse) {
        lv::music::printAnalysis(stdout, score, audio, "rendered");
        if (!oggPath.empty()) {
            // The Ogg is decoded again here because the loop's decoded buffer does not outlive the
            // loop; the returned rate is not checked.
            lv::music::StereoBuffer decoded;
            long rate = 0;
            if (!lv::music::decodeOgg(oggPath, decoded, rate, &error)) {
                std::fprintf(stderr, "musicgen: %s\n", error.c_str());
                return 1;
            }
            std::printf("\n");
            lv::music::printAnalysis(stdout, score, decoded, "decoded Ogg");
        }
    }
    return 0;
}
