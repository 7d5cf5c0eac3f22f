// PNG decoding with libpng into the imaging component's layouts.
#include "platform/image/png_decoder.h"

#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/os/files.h"

namespace lv {
namespace {

// Local Win32 error codes for the HRESULT_FROM_WIN32 results below; ERROR_FILE_NOT_FOUND is not
// defined here and comes from the included headers.
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_READ_FAULT = 30;

// Maps the errno left by a failed fopen to the Win32 result a Windows open would give. A missing
// file and a missing folder stay distinct, permission problems and folders read as access denied,
// and any other errno falls back to a read fault.
HRESULT openError(int err) {
    switch (err) {
        case ENOENT: return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        case ENOTDIR: return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
        case EACCES:
        case EPERM:
        case EISDIR: return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
        case ENOMEM: return HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY);
        default: return HRESULT_FROM_WIN32(ERROR_READ_FAULT);
    }
}

// Where the bytes come from: a file stream or a memory block.
struct Source {
    // Set only for a file source; readBytes and decode test it to choose between stdio and the
    // memory block.
    FILE* file = nullptr;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    // Read offset into data; decode sets it past the signature, so pos never exceeds size.
    std::size_t pos = 0;
    std::uint64_t total = 0;  // bytes in the whole file; 0 when unknown
    bool readFailed = false;  // an I/O error rather than a short or corrupt file
};

// libpng reports errors by long-jumping back to decode(); the message is kept here.
struct Context {
    // Set by setjmp in decodeStream; onError jumps here, so that frame must still be active
    // whenever libpng can raise an error.
    std::jmp_buf jump;
    char message[160];
    HRESULT failure;  // the code for an error raised in the current stage
    Source* source;
};

// Copies the message, truncated to fit the buffer, and long-jumps, so libpng never sees this
// function return.
void onError(png_structp png, png_const_charp message) {
    auto* ctx = static_cast<Context*>(png_get_error_ptr(png));
    std::snprintf(ctx->message, sizeof ctx->message, "%s", message ? message : "corrupt data");
    std::longjmp(ctx->jump, 1);
}
// Warnings, including benign errors once png_set_benign_errors is on, are dropped.
void onWarning(png_structp, png_const_charp) {}

// libpng's read callback. A short file read raises a libpng error; readFailed is set only when the
// stream reports an I/O error, so decodeStream can tell a read fault from a truncated file. For
// memory, the length is compared with the bytes left rather than pos + length, which cannot
// overflow.
void readBytes(png_structp png, png_bytep out, png_size_t length) {
    auto* ctx = static_cast<Context*>(png_get_io_ptr(png));
    Source* src = ctx->source;
    if (src->file) {
        std::size_t got = std::fread(out, 1, length, src->file);
        if (got != length) {
            if (std::ferror(src->file)) src->readFailed = true;
            png_error(png, "file ends early");
        }
        return;
    }
    if (length > src->size - src->pos) png_error(png, "file ends early");
    std::memcpy(out, src->data + src->pos, length);
    src->pos += length;
}

// The nothrow form returns null instead of throwing, so no C++ exception has to cross libpng's C
// frames.
void* pngAlloc(png_structp, png_alloc_size_t size) { return ::operator new(size, std::nothrow); }
void pngFree(png_structp, png_voidp p) { ::operator delete(p); }

// How the decoded rows become the reported layout. libpng only reorders bytes (16-bit samples to
// little-endian, RGB to BGR); layouts that add an alpha channel are widened here after the whole
// image has decoded, so a file that ends early never costs more memory than its own data could
// fill.
enum class Widen { None, GrayAlpha, GrayKey, RgbKey };

// The reported pixel format plus the widening, if any, that finishLayout still has to apply to
// libpng's rows.
struct Layout {
    WicPixelFormat format = WicPixelFormat::Undefined;
    Widen widen = Widen::None;
};

// Picks the reported format and registers libpng's byte-order transforms as a side effect, so it
// must run before png_read_update_info. Example: 8-bit RGB without tRNS asks for BGR and reports
// 24bppBGR, while 16-bit RGB stays RGB as 48bppRGB with only the byte swap.
Layout chooseLayout(png_structp png, png_infop info) {
    const int colorType = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    const bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    const bool wide = depth == 16;
    // PNG stores 16-bit samples big-endian; the swap makes them little-endian, which finishLayout
    // also relies on.
    if (wide) png_set_swap(png);
    const WicPixelFormat alphaFormat = wide ? WicPixelFormat::Format64bppRGBA : WicPixelFormat::Format32bppBGRA;
    switch (colorType) {
        case PNG_COLOR_TYPE_PALETTE:
            switch (depth) {
                case 1: return {WicPixelFormat::Format1bppIndexed};
                case 2: return {WicPixelFormat::Format2bppIndexed};
                case 4: return {WicPixelFormat::Format4bppIndexed};
                // Palette depth 8 is the only remaining case.
                default: return {WicPixelFormat::Format8bppIndexed};
            }
        case PNG_COLOR_TYPE_GRAY:
            // Grey with a transparent colour is reported with alpha at every depth, even 1 bit.
            if (trns) return {alphaFormat, Widen::GrayKey};
            switch (depth) {
                case 1: return {WicPixelFormat::BlackWhite};
                case 2: return {WicPixelFormat::Format2bppGray};
                case 4: return {WicPixelFormat::Format4bppGray};
                case 8: return {WicPixelFormat::Format8bppGray};
                default: return {WicPixelFormat::Format16bppGray};
            }
        case PNG_COLOR_TYPE_GRAY_ALPHA: return {alphaFormat, Widen::GrayAlpha};
        case PNG_COLOR_TYPE_RGB:
            if (trns) return {alphaFormat, Widen::RgbKey};
            if (wide) return {WicPixelFormat::Format48bppRGB};
            png_set_bgr(png);
            return {WicPixelFormat::Format24bppBGR};
        // RGBA at 8 bits becomes BGRA; at 16 bits it stays RGBA to match 64bppRGBA.
        default:  // RGBA
            if (!wide) png_set_bgr(png);
            return {alphaFormat};
    }
}

// State that lives across the long jumps: only plain data and pointers owned elsewhere.
struct DecodeState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    Layout layout;
    // Differs from the reported stride only when the layout widens.
    std::size_t nativeStride = 0;   // bytes of one decoded row before widening
    png_color_16 key{};             // the transparent colour of a tRNS chunk
    int depth = 0;
    // Owned through decode, which frees both buffers unless finishLayout has taken pixels.
    std::uint8_t* pixels = nullptr;
    png_bytep* rows = nullptr;
};

// Declared ahead so decode, which holds everything the long jump crosses, can call it.
HRESULT decodeStream(Context& ctx, DecodeState& st, Source& source, DecodedImage* out);

// Moves the decoded rows into *out, widening them to the reported layout where needed.
HRESULT finishLayout(DecodeState& st, DecodedImage* out) {
    // Hands the buffer over and clears st.pixels so the delete[] in decode does not free it.
    if (st.layout.widen == Widen::None) {
        out->pixels.reset(st.pixels);
        st.pixels = nullptr;
        return S_OK;
    }
    const std::size_t total = out->stride * out->height;
    // At least one byte is allocated so a zero-sized image still yields a non-null buffer.
    std::unique_ptr<std::uint8_t[]> wide(new (std::nothrow) std::uint8_t[total ? total : 1]);
    if (!wide) return E_OUTOFMEMORY;
    const bool sixteen = st.depth == 16;
    // The largest sample at the file's depth: 1 for 1 bit, 3 for 2 bits, 255 for 8 bits.
    const unsigned maxSample = (1u << st.depth) - 1;
    for (std::uint32_t y = 0; y < out->height; ++y) {
        const std::uint8_t* src = st.pixels + static_cast<std::size_t>(y) * st.nativeStride;
        std::uint8_t* dst = wide.get() + static_cast<std::size_t>(y) * out->stride;
        for (std::uint32_t x = 0; x < out->width; ++x) {
            unsigned r = 0, g = 0, b = 0, a = 0;
            switch (st.layout.widen) {
                case Widen::GrayAlpha:
                    if (sixteen) {
                        // Samples were swapped to little-endian, so the low byte comes first.
                        r = g = b = src[4 * x] | (src[4 * x + 1] << 8);
                        a = src[4 * x + 2] | (src[4 * x + 3] << 8);
                    } else {
                        r = g = b = src[2 * x];
                        a = src[2 * x + 1];
                    }
                    break;
                case Widen::GrayKey: {
                    unsigned v;
                    if (sixteen) {
                        v = src[2 * x] | (src[2 * x + 1] << 8);
                    } else {
                        // Sub-byte grey packs pixels from the most significant bit. At depth 2
                        // there are four per byte, and x = 1 gives shift 8 - 2 * 2 = 4.
                        const unsigned perByte = 8 / st.depth;
                        const unsigned shift = 8 - st.depth * (x % perByte + 1);
                        v = (src[x / perByte] >> shift) & maxSample;
                    }
                    a = v == st.key.gray ? 0 : (sixteen ? 0xFFFF : 0xFF);
                    // Expands to the 8-bit range: a 2-bit value 2 becomes 2 * 255 / 3 = 170. At
                    // depth 8 the value is unchanged.
                    r = g = b = sixteen ? v : v * 255 / maxSample;
                    break;
                }
                default: {  // RgbKey
                    if (sixteen) {
                        r = src[6 * x] | (src[6 * x + 1] << 8);
                        g = src[6 * x + 2] | (src[6 * x + 3] << 8);
                        b = src[6 * x + 4] | (src[6 * x + 5] << 8);
                    } else {
                        r = src[3 * x];
                        g = src[3 * x + 1];
                        b = src[3 * x + 2];
                    }
                    // The comparison uses the samples as decoded, before any scaling.
                    const bool transparent = r == st.key.red && g == st.key.green && b == st.key.blue;
                    a = transparent ? 0 : (sixteen ? 0xFFFF : 0xFF);
                    break;
                }
            }
            // 16-bit output is R, G, B, A with each sample little-endian; 8-bit output is B, G, R,
            // A.
            if (sixteen) {
                const unsigned c[4] = {r, g, b, a};
                for (int k = 0; k < 4; ++k) {
                    dst[8 * x + 2 * k] = static_cast<std::uint8_t>(c[k]);
                    dst[8 * x + 2 * k + 1] = static_cast<std::uint8_t>(c[k] >> 8);
                }
            } else {
                dst[4 * x] = static_cast<std::uint8_t>(b);
                dst[4 * x + 1] = static_cast<std::uint8_t>(g);
                dst[4 * x + 2] = static_cast<std::uint8_t>(r);
                dst[4 * x + 3] = static_cast<std::uint8_t>(a);
            }
        }
    }
    out->pixels = std::move(wide);
    return S_OK;
}

// Everything libpng may jump over lives here, in the caller of the function that sets the
// jump point, so its values are well defined after a jump.
HRESULT decode(Source& source, DecodedImage* out) {
    if (!out) return E_POINTER;
    *out = DecodedImage{};

    std::uint8_t signature[8];
    std::size_t have = 0;
    // A short read without a stream error falls through to the not-a-PNG result below.
    if (source.file) {
        have = std::fread(signature, 1, sizeof signature, source.file);
        if (have != sizeof signature && std::ferror(source.file)) return HRESULT_FROM_WIN32(ERROR_READ_FAULT);
    } else {
        have = source.size < sizeof signature ? source.size : sizeof signature;
        if (have) std::memcpy(signature, source.data, have);
        source.pos = have;
    }
    if (have != sizeof signature || png_sig_cmp(signature, 0, sizeof signature) != 0) {
        out->error = "not a PNG file";
        return WINCODEC_ERR_COMPONENTNOTFOUND;  // no decoder recognises the data
    }

    Context ctx{};
    ctx.source = &source;
    // Stays in force while png_read_info parses the header chunks; decodeStream switches it before
    // the pixels are read.
    ctx.failure = WINCODEC_ERR_BADHEADER;
    DecodeState st;
    st.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &ctx, onError, onWarning, nullptr, pngAlloc, pngFree);
    // Nothing else has been allocated yet, so there is nothing to release.
    if (!st.png) return E_OUTOFMEMORY;
    st.info = png_create_info_struct(st.png);
    if (!st.info) {
        png_destroy_read_struct(&st.png, nullptr, nullptr);
        return E_OUTOFMEMORY;
    }
    HRESULT hr = decodeStream(ctx, st, source, out);
    // Widening runs only after every row has decoded successfully.
    if (SUCCEEDED(hr)) hr = finishLayout(st, out);
    // These deletes are harmless when the buffers were never allocated or have already been handed
    // to out.
    delete[] st.rows;
    delete[] st.pixels;
    png_destroy_read_struct(&st.png, &st.info, nullptr);
    if (FAILED(hr)) {
        // An empty message can only follow a failure that did not pass through onError: an
        // allocation in finishLayout.
        if (!ctx.message[0]) std::snprintf(ctx.message, sizeof ctx.message, "out of memory");
        out->error = ctx.message;
        out->width = out->height = 0;
        out->format = WicPixelFormat::Undefined;
        out->stride = 0;
        out->pixels.reset();
    }
    return hr;
}

HRESULT decodeStream(Context& ctx, DecodeState& st, Source& source, DecodedImage* out) {
    // setjmp returns non-zero when onError jumps back. The stage's failure code then applies,
    // unless the source reported a real I/O error.
    if (setjmp(ctx.jump)) return source.readFailed ? HRESULT_FROM_WIN32(ERROR_READ_FAULT) : ctx.failure;

    png_set_read_fn(st.png, &ctx, readBytes);
    // decode has already consumed the eight signature bytes.
    png_set_sig_bytes(st.png, 8);
    // Width and height are capped at 0x7FFFFFFF each; the size checks below bound the actual
    // memory.
    png_set_user_limits(st.png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_set_chunk_cache_max(st.png, 1000);
    // Caps a single chunk allocation at 8 MiB and the number of cached ancillary chunks at 1000.
    png_set_chunk_malloc_max(st.png, 8u << 20);
    png_set_benign_errors(st.png, 1);
    // Only the pixels, the palette, tRNS and the sRGB chunk matter here. Every other chunk is
    // skipped unread, so a chunk declaring a huge length costs no memory.
    png_set_keep_unknown_chunks(st.png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    static const png_byte kSkipped[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0sCAL\0sPLT\0"
                                       "tEXt\0tIME\0zTXt";
    // Sixteen four-letter names each followed by a NUL: 80 bytes, so the count is 80 / 5 = 16.
    png_set_keep_unknown_chunks(st.png, PNG_HANDLE_CHUNK_NEVER, kSkipped, static_cast<int>(sizeof kSkipped / 5));
    png_read_info(st.png, st.info);

    const png_uint_32 width = png_get_image_width(st.png, st.info);
    const png_uint_32 height = png_get_image_height(st.png, st.info);
    st.layout = chooseLayout(st.png, st.info);
    st.depth = png_get_bit_depth(st.png, st.info);
    const WicPixelFormat format = st.layout.format;
    // The size is checked before libpng sizes its own row buffers from the declared width.
    const std::size_t stride = wicRowBytes(format, width);
    // Dividing instead of multiplying avoids overflow. At 32bppBGRA and width 8192 the stride is
    // 32768, so height 8192 gives exactly 256 MiB and passes, while height 8193 is refused.
    if (height != 0 && stride > kMaxDecodedBytes / height) {
        ctx.failure = WINCODEC_ERR_IMAGESIZEOUTOFRANGE;
        png_error(st.png, "image too large to decode");
    }
    // Deflate expands at most 1032:1, so a file cannot hold more pixel bytes than that: a header
    // that claims more is refused before any pixel memory is taken.
    if (source.total != 0) {
        // Row bytes as stored in the file, taken before png_read_update_info applies the
        // transforms.
        const std::uint64_t native = static_cast<std::uint64_t>(png_get_rowbytes(st.png, st.info)) * height;
        // The 65536 bytes are slack for very small files. A 1000-byte file may declare up to
        // 1,032,000 + 65,536 = 1,097,536 row bytes.
        if (native > source.total * 1032 + 65536) {
            ctx.failure = WINCODEC_ERR_BADSTREAMDATA;
            png_error(st.png, "too little image data for the declared size");
        }
    }
    // With interlace handling on, png_read_image runs every pass and leaves complete rows.
    if (png_get_interlace_type(st.png, st.info) != PNG_INTERLACE_NONE) png_set_interlace_handling(st.png);
    png_read_update_info(st.png, st.info);
    st.nativeStride = png_get_rowbytes(st.png, st.info);
    // Unwidened rows are handed out unchanged, so libpng's row size must equal the reported
    // stride.
    if (st.layout.widen == Widen::None && st.nativeStride != stride) {
        ctx.failure = WINCODEC_ERR_BADIMAGE;
        png_error(st.png, "unexpected row layout");
    }
    if (st.layout.widen == Widen::GrayKey || st.layout.widen == Widen::RgbKey) {
        png_bytep unusedAlpha = nullptr;
        int unusedCount = 0;
        png_color_16p key = nullptr;
        png_get_tRNS(st.png, st.info, &unusedAlpha, &unusedCount, &key);
        // The key stays zeroed if libpng provides none.
        if (key) st.key = *key;
    }

    // The palette, as 0xAARRGGBB; indices past its end read as opaque black.
    for (std::uint32_t& c : out->palette) c = 0xFF000000u;
    if (png_get_color_type(st.png, st.info) == PNG_COLOR_TYPE_PALETTE) {
        png_colorp plte = nullptr;
        int count = 0;
        png_get_PLTE(st.png, st.info, &plte, &count);
        png_bytep alpha = nullptr;
        int alphaCount = 0;
        png_color_16p unused = nullptr;
        if (png_get_valid(st.png, st.info, PNG_INFO_tRNS))
            png_get_tRNS(st.png, st.info, &alpha, &alphaCount, &unused);
        // Guards the fixed 256-entry palette in DecodedImage.
        if (count > 256) count = 256;
        for (int i = 0; i < count; ++i) {
            // tRNS may list fewer alphas than there are palette entries; the rest are opaque.
            std::uint32_t a = (alpha && i < alphaCount) ? alpha[i] : 0xFFu;
            out->palette[i] = (a << 24) | (std::uint32_t{plte[i].red} << 16) | (std::uint32_t{plte[i].green} << 8) |
                              plte[i].blue;
        }
        out->paletteSize = static_cast<std::uint32_t>(count);
    }
    int intent = 0;
    if (png_get_sRGB(st.png, st.info, &intent)) {
        out->hasSrgbChunk = true;
        out->srgbIntent = static_cast<std::uint8_t>(intent);
    }

    // Any error from here on comes from the compressed pixel data.
    ctx.failure = WINCODEC_ERR_BADSTREAMDATA;
    const std::size_t total = st.nativeStride * height;
    // At least one element each, so a zero width or height still gets non-null buffers.
    st.pixels = new (std::nothrow) std::uint8_t[total ? total : 1];
    st.rows = new (std::nothrow) png_bytep[height ? height : 1];
    if (!st.pixels || !st.rows) {
        ctx.failure = E_OUTOFMEMORY;
        png_error(st.png, "out of memory");
    }
    for (png_uint_32 y = 0; y < height; ++y) st.rows[y] = st.pixels + y * st.nativeStride;
    png_read_image(st.png, st.rows);

    // out is filled only after every row has been read, so a failed read leaves it unset here.
    out->width = width;
    out->height = height;
    out->format = format;
    out->stride = stride;
    return S_OK;
}

}  // namespace

// A memory source, whose size is known, so the inflate-ratio check always applies. A null pointer
// with size zero is let through and ends as not a PNG file.
HRESULT decodePng(const std::uint8_t* data, std::size_t size, DecodedImage* out) {
    if (!out) return E_POINTER;
    if (!data && size) return E_INVALIDARG;
    Source source;
    source.data = data;
    source.size = size;
    source.total = size;
    return decode(source, out);
}

namespace {
HRESULT decodeFile(const std::string& path, DecodedImage* out) {
    if (!out) return E_POINTER;
    *out = DecodedImage{};
    // Cleared so the errno read after a failed fopen belongs to that call.
    errno = 0;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        out->error = std::strerror(errno);
        return openError(errno);
    }
    struct stat info {};
    // If fstat fails the zeroed mode is neither a folder nor a regular file, so decoding proceeds
    // without a known total.
    if (fstat(fileno(f), &info) != 0) info = {};
    if (S_ISDIR(info.st_mode)) {
        std::fclose(f);
        out->error = "is a folder";
        return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);  // as opening a folder for reading does on Windows
    }
    Source source;
    source.file = f;
    // Only a regular file of non-zero size gives a total; otherwise total stays 0 and the
    // inflate-ratio check is skipped.
    if (S_ISREG(info.st_mode) && info.st_size > 0) source.total = static_cast<std::uint64_t>(info.st_size);
    HRESULT hr = decode(source, out);
    std::fclose(f);
    return hr;
}
}  // namespace

HRESULT decodePngFile(const wchar_t* path, DecodedImage* out) {
    // A null path is rejected before any conversion.
    if (!path) return E_INVALIDARG;
    return decodeFile(nativePath(path), out);
}

HRESULT decodePngFile(const char* path, DecodedImage* out) {
    if (!path) return E_INVALIDARG;
    return decodeFile(nativePath(path), out);
}

}  // namespace lv
