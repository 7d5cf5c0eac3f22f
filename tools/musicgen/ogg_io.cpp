/*
 * Encodes a stereo float buffer to an Ogg Vorbis file and decodes such a file back into float
 * samples. encodeOgg drives libvorbis in its required order: encoder setup, three header packets
 * flushed onto their own pages, then audio fed in chunks, with blocks analysed and packets paged
 * out until the end-of-stream page. All codec state is cleared before the file is closed. Output
 * goes to a temporary file that replaces the target only if every write and the close succeeded.
 * decodeOgg reads float PCM through vorbisfile and appends it to the caller's buffer.
 */
#include "ogg_io.h"

#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <memory>

#include "dsp.h"

namespace lv::music {

namespace {

// Deleter for unique_ptr, so the temporary file is closed on every early return; encodeOgg
// releases it at the end to check fclose's own result.
struct FileCloser {
    void operator()(FILE* f) const {
        if (f) std::fclose(f);
    }
};

// A page is its header followed by its body; true only when both are written in full, and a short
// header write skips the body.
bool writePage(FILE* f, const ogg_page& page) {
    return std::fwrite(page.header, 1, page.header_len, f) == static_cast<size_t>(page.header_len) &&
           std::fwrite(page.body, 1, page.body_len, f) == static_cast<size_t>(page.body_len);
}

}  // namespace

bool encodeOgg(const StereoBuffer& audio, const std::string& path, float quality, std::string* error) {
    // The temporary file sits beside the target, so the final rename replaces the target in one
    // step.
    const std::string tmp = path + ".part";
    std::unique_ptr<FILE, FileCloser> file(std::fopen(tmp.c_str(), "wb"));
    if (!file) {
        if (error) *error = tmp + ": cannot create the file";
        return false;
    }
    vorbis_info vi;
    vorbis_info_init(&vi);
    // A non-zero result means the encoder refused the channel count, rate or quality; only vi has
    // been initialised at this point, so it is the only thing cleared.
    if (vorbis_encode_init_vbr(&vi, 2, static_cast<long>(kSampleRate), quality) != 0) {
        vorbis_info_clear(&vi);
        if (error) *error = "the Vorbis encoder refused 44100 Hz stereo at this quality";
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "TITLE", "KAV rev cut2 (45 s)");
    vorbis_comment_add_tag(&vc, "ARTIST", "Tandrel");
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 0x4c564d31);  // fixed serial: identical input gives an identical file

    bool ok = true;
    ogg_page page;
    ogg_packet header, comments, codebooks;
    // The three header packets must precede all audio; the flush loop puts them on their own pages
    // before any audio packet enters the stream.
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    while (ok && ogg_stream_flush(&os, &page) != 0) ok = writePage(file.get(), page);

    const size_t frames = audio.frames();
    const size_t chunk = 4096;
    size_t pos = 0;
    bool eos = false;
    while (ok && !eos) {
        // pos never passes frames, so this cannot underflow; with 10000 frames the chunks are
        // 4096, 4096 and 1808, then n is 0.
        const size_t n = std::min(chunk, frames - pos);
        if (n == 0) {
            // Writing zero frames tells the encoder the input has ended, so it finishes the last
            // packets and marks the final one end-of-stream.
            vorbis_analysis_wrote(&vd, 0);
        } else {
            // The encoder's buffer has one float array per channel: index 0 takes left, index 1
            // takes right.
            float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            for (size_t i = 0; i < n; ++i) {
                buf[0][i] = audio.left[pos + i];
                buf[1][i] = audio.right[pos + i];
            }
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
            pos += n;
        }
        // Each ready block is analysed for bitrate management (hence the null packet), and its
        // packets are drained with flushpacket and paged out.
        while (ok && vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (ok && vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                while (ok && ogg_stream_pageout(&os, &page) != 0) {
                    ok = writePage(file.get(), page);
                    // The end-of-stream page ends the outer loop once the final packet has been
                    // written.
                    if (ogg_page_eos(&page)) eos = true;
                }
            }
        }
        if (n == 0 && !eos) {
            // Everything is out; make sure the last page is written.
            while (ok && ogg_stream_flush(&os, &page) != 0) ok = writePage(file.get(), page);
            eos = true;
        }
    }
    // Stream, block and DSP state are cleared before the comment and info, since the DSP and block
    // state were set up from vi.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    // The file is released so fclose's result can be checked; a failed close counts as a failed
    // write because buffered data may not have reached disk.
    FILE* raw = file.release();
    if (std::fclose(raw) != 0) ok = false;
    if (!ok) {
        std::remove(tmp.c_str());
        if (error) *error = tmp + ": write failed";
        return false;
    }
    // On a failed rename the temporary file is removed and the existing target is left as it was.
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        if (error) *error = path + ": cannot replace the file";
        return false;
    }
    return true;
}

// Only stereo streams are accepted; the stream's rate is reported through sampleRate and not
// compared with the encoder's rate. The buffer is cleared only after the stream passes these
// checks, but corrupt data partway through leaves the samples decoded so far in it.
bool decodeOgg(const std::string& path, StereoBuffer& audio, long& sampleRate, std::string* error) {
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0) {
        if (error) *error = path + ": not a readable Ogg Vorbis file";
        return false;
    }
    // -1 asks for the info of the current logical stream.
    vorbis_info* vi = ov_info(&vf, -1);
    if (!vi || vi->channels != 2) {
        ov_clear(&vf);
        if (error) *error = path + ": expected a stereo stream";
        return false;
    }
    sampleRate = vi->rate;
    audio.left.clear();
    audio.right.clear();
    int section = 0;
    for (;;) {
        float** pcm = nullptr;
        // The return value is frames per channel, up to 4096; pcm points into the library's
        // buffers, which are replaced by the next call, so they are copied at once.
        const long n = ov_read_float(&vf, &pcm, 4096, &section);
        if (n == 0) break;
        if (n < 0) {
            ov_clear(&vf);
            if (error) *error = path + ": corrupt Vorbis data";
            return false;
        }
        audio.left.insert(audio.left.end(), pcm[0], pcm[0] + n);
        audio.right.insert(audio.right.end(), pcm[1], pcm[1] + n);
    }
    ov_clear(&vf);
    return true;
}

}  // namespace lv::music
