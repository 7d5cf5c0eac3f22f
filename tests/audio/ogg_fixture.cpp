/*
 * Builds interleaved test tones in memory and encodes them as Ogg Vorbis files for the audio
 * tests, with temporary folders to hold them. Tone::sine and Tone::silence append frames to one
 * sample vector. writeOgg hands those samples to libvorbis in 4096-frame chunks and writes every
 * resulting page to the file, reporting any failed write or close. makeTempDir and removeTree
 * bracket a test's files.
 */
#include "ogg_fixture.h"

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace audiotest {

// An empty gain list means 1 on every channel; otherwise it needs at least `channels` entries. The
// phase continues from the frames already present, so back-to-back sines of one frequency join
// without a jump. 0.05 s at 44100 rounds to 2205 frames.
void Tone::sine(double seconds, double frequency, double amplitude, std::vector<float> channelGain) {
    if (channelGain.empty()) channelGain.assign(std::size_t(channels), 1.0f);
    const long n = long(std::lround(seconds * rate));
    const long start = frames();
    for (long i = 0; i < n; ++i) {
        const double v = amplitude * std::sin(2.0 * kPi * frequency * double(start + i) / rate);
        for (int c = 0; c < channels; ++c) samples.push_back(float(v * channelGain[std::size_t(c)]));
    }
}

void Tone::silence(double seconds) {
    // Appends the rounded number of frames, times the channel count, as zeros.
    samples.resize(samples.size() + std::size_t(std::lround(seconds * rate)) * std::size_t(channels), 0.0f);
}

bool writeOgg(const std::string& path, const Tone& tone, float quality) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    vorbis_info vi;
    vorbis_info_init(&vi);
    // On failure the file is closed, but it has already been created and stays empty.
    if (vorbis_encode_init_vbr(&vi, tone.channels, tone.rate, quality) != 0) {
        vorbis_info_clear(&vi);
        std::fclose(out);
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 1234);
    bool ok = true;
    auto writePage = [&](const ogg_page& page) {
        ok = ok && std::fwrite(page.header, 1, std::size_t(page.header_len), out) == std::size_t(page.header_len);
        ok = ok && std::fwrite(page.body, 1, std::size_t(page.body_len), out) == std::size_t(page.body_len);
    };
    ogg_packet header, comments, codebooks;
    // The three header packets must precede the audio; flushing puts them on pages of their own
    // before any audio packet.
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    ogg_page page;
    while (ogg_stream_flush(&os, &page)) writePage(page);

    // Turns every ready block into packets and writes only full pages. The final flush below emits
    // the last partial page.
    auto drain = [&] {
        ogg_packet packet;
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &page)) writePage(page);
            }
        }
    };
    const long frames = tone.frames();
    // Frames go in chunks of at most 4096, de-interleaved into per-channel planes. For example,
    // 10000 frames go as 4096, 4096 and 1808.
    for (long at = 0; at < frames; at += 4096) {
        const long n = std::min(4096L, frames - at);
        float** buffer = vorbis_analysis_buffer(&vd, int(n));
        for (long i = 0; i < n; ++i)
            for (int c = 0; c < tone.channels; ++c) buffer[c][i] = tone.samples[std::size_t((at + i) * tone.channels + c)];
        vorbis_analysis_wrote(&vd, int(n));
        drain();
    }
    // Writing zero frames marks the end of the stream, so the last drain and flush emit the final
    // packets.
    vorbis_analysis_wrote(&vd, 0);
    drain();
    while (ogg_stream_flush(&os, &page)) writePage(page);

    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    // The close result counts too, so a buffered write that fails at close still returns false.
    ok = std::fclose(out) == 0 && ok;
    return ok;
}

std::string makeTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lv-audio-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place; on failure the result is an empty string.
    if (!mkdtemp(pattern.data())) return {};
    return pattern;
}

void removeTree(const std::string& dir) {
    std::error_code ec;
    // The error_code overload does not throw, and an empty path is skipped, so passing a failed
    // makeTempDir result does nothing.
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
}

}  // namespace audiotest
