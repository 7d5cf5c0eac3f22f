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

constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_READ_FAULT = 30;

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
    FILE* file = nullptr;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t pos = 0;
    std::uint64_t total = 0;  // bytes in the whole file; 0 when unknown
    bool readFailed = false;  // an I/O error rather than a short or corrupt file
};

// libpng reports errors by long-jumping back to decode(); the message is kept here.
struct Context {
    std::jmp_buf jump;
    char message[160];
    HRESULT failure;  // the code for an error raised in the current stage
    Source* source;
};

void onError(png_structp png, png_const_charp message) {
    auto* ctx = static_cast<Context*>(png_get_error_ptr(png));
    std::snprintf(ctx->message, sizeof ctx->message, "%s", message ? message : "corrupt data");
    std::longjmp(ctx->jump, 1);
}
void onWarning(png_structp, png_const_charp) {}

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

void* pngAlloc(png_structp, png_alloc_size_t size) { return ::operator new(size, std::nothrow); }
void pngFree(png_structp, png_voidp p) { ::operator delete(p); }

// Chooses the reported layout and the libpng transforms that produce it.
WicPixelFormat chooseLayout(png_structp png, png_infop info) {
    const int colorType = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    const bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    const bool wide = depth == 16;
    switch (colorType) {
        case PNG_COLOR_TYPE_PALETTE:
            switch (depth) {
                case 1: return WicPixelFormat::Format1bppIndexed;
                case 2: return WicPixelFormat::Format2bppIndexed;
                case 4: return WicPixelFormat::Format4bppIndexed;
                default: return WicPixelFormat::Format8bppIndexed;
            }
        case PNG_COLOR_TYPE_GRAY:
            if (!trns) {
                switch (depth) {
                    case 1: return WicPixelFormat::BlackWhite;
                    case 2: return WicPixelFormat::Format2bppGray;
                    case 4: return WicPixelFormat::Format4bppGray;
                    case 8: return WicPixelFormat::Format8bppGray;
                    default: png_set_swap(png); return WicPixelFormat::Format16bppGray;
                }
            }
            png_set_tRNS_to_alpha(png);
            if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
            png_set_gray_to_rgb(png);
            break;
        case PNG_COLOR_TYPE_GRAY_ALPHA: png_set_gray_to_rgb(png); break;
        case PNG_COLOR_TYPE_RGB:
            if (!trns) {
                if (wide) {
                    png_set_swap(png);
                    return WicPixelFormat::Format48bppRGB;
                }
                png_set_bgr(png);
                return WicPixelFormat::Format24bppBGR;
            }
            png_set_tRNS_to_alpha(png);
            break;
        default: break;  // RGBA
    }
    if (wide) {
        png_set_swap(png);
        return WicPixelFormat::Format64bppRGBA;
    }
    png_set_bgr(png);
    return WicPixelFormat::Format32bppBGRA;
}

// State that lives across the long jumps: only plain data and pointers owned elsewhere.
struct DecodeState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::uint8_t* pixels = nullptr;
    png_bytep* rows = nullptr;
};

HRESULT decodeStream(Context& ctx, DecodeState& st, Source& source, DecodedImage* out);

// Everything libpng may jump over lives here, in the caller of the function that sets the
// jump point, so its values are well defined after a jump.
HRESULT decode(Source& source, DecodedImage* out) {
    if (!out) return E_POINTER;
    *out = DecodedImage{};

    std::uint8_t signature[8];
    std::size_t have = 0;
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
    ctx.failure = WINCODEC_ERR_BADHEADER;
    DecodeState st;
    st.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &ctx, onError, onWarning, nullptr, pngAlloc, pngFree);
    if (!st.png) return E_OUTOFMEMORY;
    st.info = png_create_info_struct(st.png);
    if (!st.info) {
        png_destroy_read_struct(&st.png, nullptr, nullptr);
        return E_OUTOFMEMORY;
    }
    HRESULT hr = decodeStream(ctx, st, source, out);
    delete[] st.rows;
    delete[] st.pixels;
    png_destroy_read_struct(&st.png, &st.info, nullptr);
    if (FAILED(hr)) {
        out->error = ctx.message;
        out->width = out->height = 0;
        out->format = WicPixelFormat::Undefined;
        out->stride = 0;
        out->pixels.reset();
    }
    return hr;
}

HRESULT decodeStream(Context& ctx, DecodeState& st, Source& source, DecodedImage* out) {
    if (setjmp(ctx.jump)) return source.readFailed ? HRESULT_FROM_WIN32(ERROR_READ_FAULT) : ctx.failure;

    png_set_read_fn(st.png, &ctx, readBytes);
    png_set_sig_bytes(st.png, 8);
    png_set_user_limits(st.png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_set_chunk_cache_max(st.png, 1000);
    png_set_chunk_malloc_max(st.png, 8u << 20);
    png_set_benign_errors(st.png, 1);
    png_set_keep_unknown_chunks(st.png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_read_info(st.png, st.info);

    const png_uint_32 width = png_get_image_width(st.png, st.info);
    const png_uint_32 height = png_get_image_height(st.png, st.info);
    const WicPixelFormat format = chooseLayout(st.png, st.info);
    // The size is checked before libpng sizes its own row buffers from the declared width.
    const std::size_t stride = wicRowBytes(format, width);
    if (height != 0 && stride > kMaxDecodedBytes / height) {
        ctx.failure = WINCODEC_ERR_IMAGESIZEOUTOFRANGE;
        png_error(st.png, "image too large to decode");
    }
    // Deflate expands at most 1032:1, so a file cannot hold more pixel bytes than that: a header
    // that claims more is refused before any pixel memory is taken.
    if (source.total != 0) {
        const std::uint64_t native = static_cast<std::uint64_t>(png_get_rowbytes(st.png, st.info)) * height;
        if (native > source.total * 1032 + 65536) {
            ctx.failure = WINCODEC_ERR_BADSTREAMDATA;
            png_error(st.png, "too little image data for the declared size");
        }
    }
    if (png_get_interlace_type(st.png, st.info) != PNG_INTERLACE_NONE) png_set_interlace_handling(st.png);
    png_read_update_info(st.png, st.info);
    if (png_get_rowbytes(st.png, st.info) != stride) {
        ctx.failure = WINCODEC_ERR_BADIMAGE;
        png_error(st.png, "unexpected row layout");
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
        if (count > 256) count = 256;
        for (int i = 0; i < count; ++i) {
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

    ctx.failure = WINCODEC_ERR_BADSTREAMDATA;
    const std::size_t total = stride * height;
    st.pixels = new (std::nothrow) std::uint8_t[total ? total : 1];
    st.rows = new (std::nothrow) png_bytep[height ? height : 1];
    if (!st.pixels || !st.rows) {
        ctx.failure = E_OUTOFMEMORY;
        png_error(st.png, "out of memory");
    }
    for (png_uint_32 y = 0; y < height; ++y) st.rows[y] = st.pixels + y * stride;
    png_read_image(st.png, st.rows);

    out->pixels.reset(st.pixels);
    st.pixels = nullptr;
    out->width = width;
    out->height = height;
    out->format = format;
    out->stride = stride;
    return S_OK;
}

}  // namespace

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
    errno = 0;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        out->error = std::strerror(errno);
        return openError(errno);
    }
    struct stat info {};
    if (fstat(fileno(f), &info) != 0) info = {};
    if (S_ISDIR(info.st_mode)) {
        std::fclose(f);
        out->error = "is a folder";
        return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);  // as opening a folder for reading does on Windows
    }
    Source source;
    source.file = f;
    if (S_ISREG(info.st_mode) && info.st_size > 0) source.total = static_cast<std::uint64_t>(info.st_size);
    HRESULT hr = decode(source, out);
    std::fclose(f);
    return hr;
}
}  // namespace

HRESULT decodePngFile(const wchar_t* path, DecodedImage* out) {
    if (!path) return E_INVALIDARG;
    return decodeFile(nativePath(path), out);
}

HRESULT decodePngFile(const char* path, DecodedImage* out) {
    if (!path) return E_INVALIDARG;
    return decodeFile(nativePath(path), out);
}

}  // namespace lv
