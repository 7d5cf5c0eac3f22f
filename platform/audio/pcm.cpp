/*
 * Decodes a whole Ogg Vorbis stream from a memory buffer into interleaved floats. libvorbisfile
 * reads through callbacks over a MemoryFile cursor: read, seek and tell, with no close, since the
 * bytes belong to the caller. decodeOgg pulls float blocks and checks that each chained link keeps
 * the first link's channel count and rate. It sets non-finite samples to zero and appends them,
 * averaged into one channel when mono is asked. Any status other than ok leaves `out` empty.
 */
#include "platform/audio/pcm.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace lv::audio {
namespace {

// The read cursor over the caller's bytes; memSeek only moves pos within 0..size.
struct MemoryFile {
    const unsigned char* data;
    std::size_t size;
    std::size_t pos;
};

size_t memRead(void* dst, size_t size, size_t count, void* source) {
    auto* f = static_cast<MemoryFile*>(source);
    if (size == 0) return 0;
    const std::size_t left = f->size - f->pos;
    // Only whole items are copied: with size 4 and 10 bytes left, 2 items (8 bytes) are returned
    // and the 2 spare bytes stay unread.
    const std::size_t items = std::min(count, left / size);
    if (items) std::memcpy(dst, f->data + f->pos, items * size);
    f->pos += items * size;
    return items;
}

int memSeek(void* source, ogg_int64_t offset, int whence) {
    auto* f = static_cast<MemoryFile*>(source);
    ogg_int64_t base = 0;
    // Offsets count from the start, the current position or the end, as with fseek. A target
    // before 0 or past size fails with -1 and leaves pos unchanged.
    if (whence == SEEK_CUR) base = ogg_int64_t(f->pos);
    else if (whence == SEEK_END) base = ogg_int64_t(f->size);
    else if (whence != SEEK_SET) return -1;
    const ogg_int64_t to = base + offset;
    if (to < 0 || to > ogg_int64_t(f->size)) return -1;
    f->pos = std::size_t(to);
    return 0;
}

long memTell(void* source) { return long(static_cast<MemoryFile*>(source)->pos); }

// A damaged stream can decode to infinities or NaNs; they would poison the mix and the analysis.
float finiteOrZero(float v) { return std::isfinite(v) ? v : 0.0f; }

}  // namespace

DecodeStatus decodeOgg(const unsigned char* data, std::size_t size, Pcm& out, std::string* warning,
                       std::size_t maxSamples, bool mono) {
    // Reset first, so a failure before any decoding also leaves `out` empty.
    out = Pcm{};
    if (warning) warning->clear();
    if (!data || size == 0) return DecodeStatus::notVorbis;

    MemoryFile file{data, size, 0};
    const ov_callbacks callbacks{memRead, memSeek, nullptr, memTell};
    OggVorbis_File vf;
    if (ov_open_callbacks(&file, &vf, nullptr, 0, callbacks) != 0) return DecodeStatus::notVorbis;

    const vorbis_info* info = ov_info(&vf, -1);
    // No channels, or a rate of 0 or above a million, is treated as damaged headers.
    if (!info || info->channels < 1 || info->rate < 1 || info->rate > 1000000) {
        ov_clear(&vf);
        return DecodeStatus::notVorbis;
    }
    const int channels = info->channels;
    const long rate = info->rate;
    const int outChannels = mono ? 1 : channels;
    out.channels = outChannels;
    out.rate = int(rate);

    // The total in the last page is only a hint: a damaged file may claim anything. Room is
    // made ahead only for what a file of this size can plausibly hold (even long silence takes
    // a few bytes per 1024 frames); beyond that the buffer grows as the audio comes.
    const ogg_int64_t total = ov_pcm_total(&vf, -1);
    // The size check caps the room made ahead: a 10,000-byte file reserves for at most about 10.2
    // million samples, whatever its last page claims.
    const std::uint64_t wanted = std::uint64_t(total > 0 ? total : 0) * std::uint64_t(outChannels);
    if (total > 0 && wanted <= maxSamples && wanted / 1024 <= size) {
        // A failed reservation is not an error; the vector then grows block by block.
        try {
            out.samples.reserve(std::size_t(total) * std::size_t(outChannels));
        } catch (const std::bad_alloc&) {
        }
    }

    DecodeStatus status = DecodeStatus::ok;
    int currentLink = -1;
    for (;;) {
        float** pcm = nullptr;
        int link = 0;
        // Returns up to 4096 frames as per-channel arrays in pcm, and the index of the chained
        // link they came from.
        const long got = ov_read_float(&vf, &pcm, 4096, &link);
        if (got == 0) break;  // end of stream
        if (got == OV_HOLE) continue;  // a gap in the data; decoding goes on after it
        if (got < 0) {
            if (warning) *warning = "the stream is damaged; it ends early";
            break;
        }
        // Checked only when the link changes, and always against the first link's format, because
        // the output has a single channel count and rate.
        if (link != currentLink) {
            const vorbis_info* li = ov_info(&vf, link);
            if (!li || li->channels != channels || li->rate != rate) {
                if (warning) *warning = "a chained stream changes format; it ends there";
                break;
            }
            currentLink = link;
        }
        const std::size_t frames = std::size_t(got);
        // Checked before growing, so the samples never exceed maxSamples; tooLong then discards
        // everything decoded.
        if (out.samples.size() + frames * std::size_t(outChannels) > maxSamples) {
            status = DecodeStatus::tooLong;
            break;
        }
        try {
            const std::size_t at = out.samples.size();
            out.samples.resize(at + frames * std::size_t(outChannels));
            float* dst = out.samples.data() + at;
            if (mono) {
                // Averaged rather than summed: a stereo frame of 0.8 and 0.4 becomes 0.6, which
                // keeps the mix within the inputs' range.
                const float scale = 1.0f / float(channels);
                for (std::size_t i = 0; i < frames; ++i) {
                    float sum = 0.0f;
                    for (int c = 0; c < channels; ++c) sum += finiteOrZero(pcm[c][i]);
                    dst[i] = sum * scale;
                }
            } else {
                // Interleaves the arrays: sample c of frame i goes to i × channels + c.
                for (std::size_t i = 0; i < frames; ++i)
                    for (int c = 0; c < channels; ++c) dst[i * std::size_t(channels) + std::size_t(c)] = finiteOrZero(pcm[c][i]);
            }
        } catch (const std::bad_alloc&) {
            status = DecodeStatus::tooLong;
            break;
        }
    }
    ov_clear(&vf);
    // Only ok keeps the samples. A damaged stream that ends early still returns ok, with the
    // warning set.
    if (status != DecodeStatus::ok) out = Pcm{};
    return status;
}

}  // namespace lv::audio
