/*
 * Decodes image bytes into one owned pixel buffer, and writes RGB or RGBA pixels back out as PNG
 * or JPEG. A load reads the file through the file utilities, unwraps a CCZ or gzip wrapper, picks
 * a reader from the leading bytes, and hands the reader's malloc'd pixels to takeData, which
 * records them as mipmap level 0. Any failure resets the object and is logged unless a
 * QuietFailures scope is active on the thread. The libpng and libjpeg readers and writers keep
 * their state in plain records, so their setjmp error paths can return false while the caller
 * frees whatever was allocated.
 */
#include "engine/renderer/Image.h"

#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/util/Data.h"
#include "engine/util/TGAlib.h"
#include "engine/util/ZipUtils.h"
#include "engine/util/etc1.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>
#include <png.h>
#include <tiffio.h>
#include <webp/decode.h>

namespace engine {

namespace {

// A process-wide setting read back by getPVRImagesHavePremultipliedAlpha; it is atomic so any
// thread may set or read it without a lock.
std::atomic<bool> s_pvrHaveAlphaPremultiplied{false};

// The size of every library message buffer in this file; longer text is cut to 199 characters plus
// the terminator.
constexpr size_t kMessageSize = 200;

// A null message leaves an empty string, and snprintf always terminates, truncating long text.
void copyMessage(char* to, const char* from)
{
    std::snprintf(to, kMessageSize, "%s", from != nullptr ? from : "");
}

// Rejects zero and oversized dimensions before any pixel buffer is sized from them; widening to 64
// bits takes libjpeg, libtiff and clamped WebP values alike. A width of 0 fails, as does
// MAX_DIMENSION + 1, while MAX_DIMENSION itself passes.
bool sizeIsSane(uint64_t width, uint64_t height)
{
    return width > 0 && height > 0 && width <= uint64_t(Image::MAX_DIMENSION) &&
           height <= uint64_t(Image::MAX_DIMENSION);
}

// ---- PNG ----
//
// The readers that use setjmp keep their whole state in a plain record owned by the caller, and their own frame holds
// nothing with a destructor, so a long jump out of a library call skips no cleanup; the caller frees the buffers.

struct PngRead
{
    const unsigned char* data;
    size_t length;
    // Bytes consumed so far; pngReadFromMemory keeps it at or below length.
    size_t offset;
    // Malloc'd by readPng and handed to the Image on success; the caller frees it on failure,
    // including after a long jump.
    unsigned char* pixels;
    // Row pointers into pixels for png_read_image; decodePng frees this array on every path.
    png_bytep* rows;
    uint32_t width;
    uint32_t height;
    size_t rowBytes;
    // The colour type after the expansions readPng requests, which decodePng maps to a pixel
    // format.
    int colorType;
    char message[kMessageSize];
};

// The libpng error callback: it keeps the message in the record given to libpng and jumps back to
// the armed setjmp, so it never returns to libpng.
void pngError(png_structp png, png_const_charp message)
{
    copyMessage(static_cast<PngRead*>(png_get_error_ptr(png))->message, message);
    png_longjmp(png, 1);
}

// Warnings are dropped; only errors end a read.
void pngWarning(png_structp, png_const_charp) {}

// Serves libpng's reads from the in-memory bytes. A request past the end raises a libpng error,
// which jumps out rather than returning short: with 100 bytes, offset 96 and a request of 8, only
// 4 remain, so the read fails. Because offset never exceeds length, the subtraction cannot wrap.
void pngReadFromMemory(png_structp png, png_bytep out, size_t length)
{
    auto* read = static_cast<PngRead*>(png_get_io_ptr(png));
    if (length > read->length - read->offset) {
        png_error(png, "pngReaderCallback failed");
    }
    std::memcpy(out, read->data + read->offset, length);
    read->offset += length;
}

// Runs the whole libpng read into the record. The setjmp comes after both structs exist so the
// jump path can destroy them; any libpng call after it may land there instead of returning.
bool readPng(PngRead* read)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, read, pngError, pngWarning);
    if (png == nullptr) {
        copyMessage(read->message, "no memory for the reader");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        copyMessage(read->message, "no memory for the reader");
        return false;
    }
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // A width or height above MAX_DIMENSION makes png_read_info fail through pngError, before any
    // pixel memory is sized from the header.
    png_set_user_limits(png, Image::MAX_DIMENSION, Image::MAX_DIMENSION);
    png_set_read_fn(png, read, pngReadFromMemory);
    png_read_info(png, info);

    read->width = png_get_image_width(png, info);
    read->height = png_get_image_height(png, info);
    const png_byte bitDepth = png_get_bit_depth(png, info);
    const png_byte colorType = png_get_color_type(png, info);
    // The transforms below must be requested before png_read_update_info. A palette image with a
    // transparency chunk, for example, comes out as RGBA after palette expansion and
    // tRNS-to-alpha.
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
    }
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) {
        png_set_expand_gray_1_2_4_to_8(png);
    }
    if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) {
        png_set_tRNS_to_alpha(png);
    }
    // 16-bit samples are cut to 8 bits and smaller depths are unpacked to a byte each, so every
    // output sample is one byte.
    if (bitDepth == 16) {
        png_set_strip_16(png);
    }
    if (bitDepth < 8) {
        png_set_packing(png);
    }
    // Lets png_read_image assemble an interlaced image in full from its passes.
    png_set_interlace_handling(png);
    // Applies the requested transforms, so the colour type and row size read next describe the
    // output, not the file.
    png_read_update_info(png, info);

    read->colorType = png_get_color_type(png, info);
    read->rowBytes = png_get_rowbytes(png, info);
    // Both allocations are stored in the record before any further libpng call, so a later jump
    // leaves them for the caller to free.
    read->pixels = static_cast<unsigned char*>(std::malloc(read->rowBytes * read->height));
    read->rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * read->height));
    if (read->pixels == nullptr || read->rows == nullptr) {
        png_destroy_read_struct(&png, &info, nullptr);
        copyMessage(read->message, "no memory for the pixels");
        return false;
    }
    // Row r starts at r × rowBytes; with rowBytes 40, row 3 starts at byte 120.
    for (uint32_t row = 0; row < read->height; ++row) {
        read->rows[row] = read->pixels + row * read->rowBytes;
    }
    png_read_image(png, read->rows);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// ---- JPEG ----

struct JpegErrorManager
{
    // pub must stay first: libjpeg holds a pointer to it, and the callbacks cast that pointer back
    // to the whole manager.
    jpeg_error_mgr pub;
    // The target of jpegErrorExit's long jump, armed by readJpeg or writeJpeg before their first
    // libjpeg call.
    jmp_buf jump;
    // Set by a warning that the data stopped early; libjpeg would otherwise fill the rest of the picture with grey.
    bool truncated;
    // The first formatted message of an error or early end; empty while there is none.
    char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's exit: formats the message and jumps back to the reader or writer, which cleans up and fails.
void jpegErrorExit(j_common_ptr info)
{
    auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    // This does not return; the setjmp in the current reader or writer sees 1.
    std::longjmp(manager->jump, 1);
}

// libjpeg reports warnings with a negative level. Only the two warnings for data that ran out or
// hit an unexpected marker count as truncation, and only the first one's text is kept; all other
// messages are ignored.
void jpegEmitMessage(j_common_ptr info, int level)
{
    if (level < 0 && (info->err->msg_code == JWRN_JPEG_EOF || info->err->msg_code == JWRN_HIT_MARKER)) {
        auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
        if (!manager->truncated) {
            (*info->err->format_message)(info, manager->message);
        }
        manager->truncated = true;
    }
}

// Nothing is printed; messages reach the log only through the Image's error text.
void jpegOutputMessage(j_common_ptr) {}

// Starts from libjpeg's default handlers, then swaps in the three above and clears the truncation
// state; each reader and writer calls it before creating its libjpeg object.
void installJpegErrors(JpegErrorManager* manager)
{
    jpeg_std_error(&manager->pub);
    manager->pub.error_exit = jpegErrorExit;
    manager->pub.emit_message = jpegEmitMessage;
    manager->pub.output_message = jpegOutputMessage;
    manager->truncated = false;
    manager->message[0] = '\0';
}

struct JpegRead
{
    const unsigned char* data;
    size_t length;
    unsigned char* pixels;
    uint32_t width;
    uint32_t height;
    // Samples per pixel as libjpeg delivers them; checked to be 1 for grey and 3 otherwise.
    int components;
    bool grey;
    JpegErrorManager errors;
    jpeg_decompress_struct info;
};

// Decodes into read->pixels one scanline at a time. Each exit, normal or by long jump, destroys
// the decompressor; the pixels are left for the caller.
bool readJpeg(JpegRead* read)
{
    installJpegErrors(&read->errors);
    read->info.err = &read->errors.pub;
    // Armed before jpeg_create_decompress, so a failure while creating lands here too.
    if (setjmp(read->errors.jump) != 0) {
        jpeg_destroy_decompress(&read->info);
        return false;
    }
    jpeg_create_decompress(&read->info);
    // Work memory beyond the pixels, for progressive pictures; past it libjpeg fails instead of growing.
    read->info.mem->max_memory_to_use = 256L * 1024 * 1024;
    jpeg_mem_src(&read->info, read->data, static_cast<unsigned long>(read->length));
    // Reading the header with TRUE requires an image; a stream of tables only is an error that
    // jumps to the setjmp.
    jpeg_read_header(&read->info, TRUE);
    // The header's size is checked before start_decompress allocates anything for the picture.
    if (!sizeIsSane(read->info.image_width, read->info.image_height)) {
        jpeg_destroy_decompress(&read->info);
        copyMessage(read->errors.message, "the size is out of range");
        return false;
    }
    read->grey = read->info.jpeg_color_space == JCS_GRAYSCALE;
    // Grey stays grey and any other colour space is requested as RGB, so the output is one or
    // three bytes a pixel.
    read->info.out_color_space = read->grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&read->info);
    read->width = read->info.output_width;
    read->height = read->info.output_height;
    read->components = read->info.output_components;
    // The output size is checked again because the buffer is sized from it, and the component
    // count must match the pixel format decodeJpeg will set.
    if (!sizeIsSane(read->width, read->height) || read->components != (read->grey ? 1 : 3)) {
        jpeg_destroy_decompress(&read->info);
        copyMessage(read->errors.message, "unexpected output layout");
        return false;
    }
    // A 640-wide RGB picture, for example, takes 1920 bytes a row.
    const size_t rowBytes = size_t(read->width) * size_t(read->components);
    read->pixels = static_cast<unsigned char*>(std::malloc(rowBytes * read->height));
    if (read->pixels == nullptr) {
        jpeg_destroy_decompress(&read->info);
        copyMessage(read->errors.message, "no memory for the pixels");
        return false;
    }
    // One row per call, each placed at its own offset; the loop stops at the first short read or
    // truncation warning rather than letting libjpeg pad the rest.
    while (read->info.output_scanline < read->info.output_height) {
        JSAMPROW row = read->pixels + size_t(read->info.output_scanline) * rowBytes;
        if (jpeg_read_scanlines(&read->info, &row, 1) != 1 || read->errors.truncated) {
            break;
        }
    }
    // A picture counts only if every row arrived and no truncation warning came; a partial one
    // fails with the warning's text, or with a default text when there is none.
    const bool complete = read->info.output_scanline == read->info.output_height && !read->errors.truncated;
    jpeg_destroy_decompress(&read->info);
    if (!complete && read->errors.message[0] == '\0') {
        copyMessage(read->errors.message, "the data ends early");
    }
    return complete;
}

struct JpegWrite
{
    FILE* file;
    const unsigned char* pixels;
    uint32_t width;
    uint32_t height;
    // 3 or 4; a fourth byte is dropped row by row.
    int bytesPerPixel;
    // One row of width × 3 bytes, needed only when bytesPerPixel is 4.
    unsigned char* rowCopy;
    JpegErrorManager errors;
    jpeg_compress_struct info;
};

// Compresses the rows as three-component RGB at quality 90 into the open file. A libjpeg error
// jumps back, destroys the compressor and returns false, leaving the file for the caller to close.
bool writeJpeg(JpegWrite* write)
{
    installJpegErrors(&write->errors);
    write->info.err = &write->errors.pub;
    if (setjmp(write->errors.jump) != 0) {
        jpeg_destroy_compress(&write->info);
        return false;
    }
    jpeg_create_compress(&write->info);
    jpeg_stdio_dest(&write->info, write->file);
    write->info.image_width = write->width;
    write->info.image_height = write->height;
    write->info.input_components = 3;
    write->info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&write->info);
    jpeg_set_quality(&write->info, 90, TRUE);
    jpeg_start_compress(&write->info, TRUE);
    // Source rows are width × bytesPerPixel apart; 100 wide RGBA gives 400.
    const size_t stride = size_t(write->width) * size_t(write->bytesPerPixel);
    while (write->info.next_scanline < write->info.image_height) {
        const unsigned char* source = write->pixels + size_t(write->info.next_scanline) * stride;
        // libjpeg takes non-const rows; three-byte rows go to it straight from the image.
        JSAMPROW row = const_cast<JSAMPROW>(source);
        if (write->bytesPerPixel == 4) {
            // Pixel x moves from byte 4x to byte 3x, so x = 2 goes from 8 to 6 and its fourth byte
            // is dropped.
            for (uint32_t x = 0; x < write->width; ++x) {
                std::memcpy(write->rowCopy + x * 3, source + x * 4, 3);
            }
            row = write->rowCopy;
        }
        jpeg_write_scanlines(&write->info, &row, 1);
    }
    // Finishing writes the remaining data and can itself jump out on an error.
    jpeg_finish_compress(&write->info);
    jpeg_destroy_compress(&write->info);
    return true;
}

// ---- PNG writing ----

struct PngWrite
{
    FILE* file;
    // One pointer per row into the caller's pixels, width × 3 or width × 4 bytes apart.
    png_bytep* rows;
    uint32_t width;
    uint32_t height;
    int colorType;
    char message[kMessageSize];
};

// Writes 8-bit, non-interlaced rows of the given colour type to the open file; a libpng error
// jumps back to the setjmp, which destroys the writer and returns false. The file stays open for
// the caller.
bool writePng(PngWrite* write)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, write, pngError, pngWarning);
    // A creation failure returns false before setjmp is armed.
    if (png == nullptr) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, write->file);
    png_set_IHDR(png, info, write->width, write->height, 8, write->colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_packing(png);
    png_write_image(png, write->rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// ---- TIFF ----

struct TiffSource
{
    // The in-memory bytes behind the libtiff callbacks below; offset is the read position and
    // length the byte count.
    const unsigned char* data;
    toff_t length;
    toff_t offset;
};

// Copies all of a request or nothing: a short remainder returns 0, which libtiff takes as a failed
// read. The offset test comes first, so length − offset cannot wrap. With length 100, offset 90
// and size 20, the answer is 0.
tmsize_t tiffRead(thandle_t handle, void* out, tmsize_t size)
{
    auto* source = static_cast<TiffSource*>(handle);
    if (size < 0 || source->offset > source->length || toff_t(size) > source->length - source->offset) {
        return 0;
    }
    std::memcpy(out, source->data + source->offset, size_t(size));
    source->offset += toff_t(size);
    return size;
}

// The data is opened read-only; writes report zero bytes.
tmsize_t tiffWrite(thandle_t, void*, tmsize_t)
{
    return 0;
}

// Moves the read position within the bytes and answers the new position, or toff_t(-1) when the
// target is outside.
toff_t tiffSeek(thandle_t handle, toff_t offset, int whence)
{
    auto* source = static_cast<TiffSource*>(handle);
    uint64_t target = 0;
    switch (whence) {
    // Forward from the current position, refused if it would pass the end; std::min keeps the
    // subtraction from wrapping.
    case SEEK_CUR:
        if (offset > source->length - std::min(source->offset, source->length)) {
            return toff_t(-1);
        }
        target = source->offset + offset;
        break;
    case SEEK_END: {
        // The offset arrives as an unsigned image of a signed distance back from the end.
        const auto back = static_cast<int64_t>(offset);
        // With length 100 and an offset that reads as −10, the target is 90; a positive distance,
        // or one reaching past the start, is refused.
        if (back > 0 || uint64_t(-back) > source->length) {
            return toff_t(-1);
        }
        target = source->length - uint64_t(-back);
        break;
    }
    // SEEK_SET: the offset is the target itself.
    default:
        target = offset;
        break;
    }
    // Targets at or past the end are refused whatever the whence.
    if (target >= source->length) {
        return toff_t(-1);
    }
    source->offset = target;
    return source->offset;
}

// The bytes belong to decodeTiff's caller, so closing releases nothing.
int tiffClose(thandle_t)
{
    return 0;
}

toff_t tiffSize(thandle_t handle)
{
    return static_cast<TiffSource*>(handle)->length;
}

// Refusing to map leaves libtiff to fetch everything through tiffRead.
int tiffMap(thandle_t, void**, toff_t*)
{
    return 0;
}

void tiffUnmap(thandle_t, void*, toff_t) {}

// Keeps the first error for the log line; libtiff would otherwise print to the standard error stream.
int tiffError(TIFF*, void* userData, const char* module, const char* format, va_list arguments)
{
    auto* message = static_cast<char*>(userData);
    if (message[0] == '\0') {
        char text[kMessageSize];
        std::vsnprintf(text, sizeof text, format, arguments);
        // The module is capped at 40 characters and the text at 150, so with the separator the
        // line fits the 200-byte buffer; a null module is labelled libtiff.
        std::snprintf(message, kMessageSize, "%.40s: %.150s", module != nullptr ? module : "libtiff", text);
    }
    return 1;
}

// Warnings are dropped, returning 1 like the error handler so libtiff prints nothing.
int tiffWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

// The text from the last dot on, dot included and lowercased: "shots/A.PNG" gives ".png"; a name
// with no dot gives an empty string, which matches no writer.
std::string lowerExtension(const std::string& path)
{
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos) {
        return {};
    }
    std::string extension = path.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// Names for the log. The three texture formats are named by the containers their tests look for,
// and TGA also covers UNKNOWN, since unrecognised bytes go to the TGA reader.
const char* formatName(Image::Format format)
{
    switch (format) {
    case Image::Format::JPG:
        return "JPEG";
    case Image::Format::PNG:
        return "PNG";
    case Image::Format::TIFF:
        return "TIFF";
    case Image::Format::WEBP:
        return "WebP";
    case Image::Format::PVR:
        return "PVR";
    case Image::Format::ETC:
        return "PKM";
    case Image::Format::S3TC:
        return "DDS";
    case Image::Format::ATITC:
        return "KTX";
    default:
        return "TGA";
    }
}

} // namespace

Image::Image() = default;

// Frees whatever buffers the image owns.
Image::~Image()
{
    reset();
}

// Returns the image to empty and frees what it owns. With _unpack the mipmaps own their buffers
// and are freed with delete[]; otherwise the single _data is freed with std::free, so takeData
// must only be given malloc'd memory.
void Image::reset()
{
    if (_unpack) {
        for (int i = 0; i < _numberOfMipmaps; ++i) {
            delete[] _mipmaps[i].address;
        }
    } else {
        std::free(_data);
    }
    _data = nullptr;
    _dataLen = 0;
    _width = 0;
    _height = 0;
    _unpack = false;
    _fileType = Format::UNKNOWN;
    _pixelFormat = backend::PixelFormat::NONE;
    // Every mipmap entry is cleared, so no stale address survives into the next load.
    std::fill(std::begin(_mipmaps), std::end(_mipmaps), Texture2D::MipmapInfo{});
    _numberOfMipmaps = 0;
    _hasPremultipliedAlpha = false;
}

// Takes ownership of one buffer as the only mipmap level; the previous buffer is not freed here,
// so callers reset first. The level's length is an int and is clamped: 3,000,000,000 bytes records
// 2,147,483,647, while _dataLen keeps the full count.
void Image::takeData(unsigned char* data, int64_t dataLen)
{
    _data = data;
    _dataLen = dataLen;
    _mipmaps[0].address = data;
    _mipmaps[0].len = static_cast<int>(std::min<int64_t>(dataLen, INT32_MAX));
    _numberOfMipmaps = 1;
}

void Image::setPVRImagesHavePremultipliedAlpha(bool haveAlphaPremultiplied)
{
    s_pvrHaveAlphaPremultiplied = haveAlphaPremultiplied;
}

bool Image::getPVRImagesHavePremultipliedAlpha()
{
    return s_pvrHaveAlphaPremultiplied;
}

namespace {

// Set on a thread while a decode is tried ahead of its real attempt, which will report its own failure.
thread_local bool t_quietFailures = false;

} // namespace

// Saves the thread's flag and sets it; the destructor restores the saved value, so a nested scope
// ends with the outer one still quiet.
Image::QuietFailures::QuietFailures() : _was(t_quietFailures)
{
    t_quietFailures = true;
}

Image::QuietFailures::~QuietFailures()
{
    t_quietFailures = _was;
}

// The resolved path stays in _filePath even when the load then fails.
bool Image::initWithImageFile(const std::string& path)
{
    _filePath = FileUtils::getInstance()->fullPathForFilename(path);
    return initWithFileBytes(_filePath);
}

bool Image::initWithFullPath(const std::string& fullPath)
{
    _filePath = fullPath;
    return initWithFileBytes(fullPath);
}

// A missing file and an empty one are both refused here.
bool Image::initWithFileBytes(const std::string& fullPath)
{
    const Data data = FileUtils::getInstance()->getDataFromFile(fullPath);
    if (data.isNull() || data.getSize() < 1) {
        if (!t_quietFailures) {
            log("Image::initWithImageFile: cannot read \"%s\"", fullPath.c_str());
        }
        return false;
    }
    return initWithImageData(data.getBytes(), data.getSize());
}

// Unwraps, detects and decodes, replacing any earlier image. reset runs before decoding starts, so
// a failed load leaves the object empty rather than holding its old pixels.
bool Image::initWithImageData(const unsigned char* data, int64_t dataLen)
{
    if (data == nullptr || dataLen < 1) {
        if (!t_quietFailures) {
            log("Image::initWithImageData: no bytes to decode");
        }
        return false;
    }
    reset();

    unsigned char* unpacked = nullptr;
    int64_t unpackedLen = 0;
    if (ZipUtils::isCCZBuffer(data, dataLen)) {
        // The CCZ reader unscrambles in place, and the caller keeps its bytes.
        auto* copy = static_cast<unsigned char*>(std::malloc(size_t(dataLen)));
        if (copy != nullptr) {
            std::memcpy(copy, data, size_t(dataLen));
            // The copy is freed once inflated; unpacked is a separate buffer, freed after
            // decoding.
            unpackedLen = ZipUtils::inflateCCZBuffer(copy, dataLen, &unpacked);
            std::free(copy);
        }
        if (unpacked == nullptr || unpackedLen <= 0) {
            std::free(unpacked);
            if (!t_quietFailures) {
                log("Image::initWithImageData: the CCZ wrapper cannot be unpacked");
            }
            return false;
        }
    } else if (ZipUtils::isGZipBuffer(data, dataLen)) {
        // Gzip data is inflated straight from the caller's bytes, without a copy.
        unpackedLen = ZipUtils::inflateMemory(const_cast<unsigned char*>(data), dataLen, &unpacked);
        if (unpacked == nullptr || unpackedLen <= 0) {
            std::free(unpacked);
            if (!t_quietFailures) {
                log("Image::initWithImageData: the gzip wrapper cannot be unpacked");
            }
            return false;
        }
    }
    // From here the decoder sees the unwrapped bytes when there was a wrapper, else the caller's.
    const unsigned char* bytes = unpacked != nullptr ? unpacked : data;
    const int64_t length = unpacked != nullptr ? unpackedLen : dataLen;

    // Cleared so the log shows only this decode's error.
    _error.clear();
    const Format format = detectFormat(bytes, length);
    bool decoded = false;
    switch (format) {
    case Format::JPG:
        decoded = decodeJpeg(bytes, length);
        break;
    case Format::PNG:
        decoded = decodePng(bytes, length);
        break;
    case Format::TIFF:
        decoded = decodeTiff(bytes, length);
        break;
    case Format::WEBP:
        decoded = decodeWebp(bytes, length);
        break;
    case Format::PVR:
        decoded = decodePvr(bytes, length);
        break;
    case Format::ETC:
        decoded = decodeEtc(bytes, length);
        break;
    case Format::S3TC:
        decoded = decodeS3tc(bytes, length);
        break;
    case Format::ATITC:
        decoded = decodeAtitc(bytes, length);
        break;
    // No signature matched; TGA has none, so its reader is the last resort.
    default:
        decoded = decodeTga(bytes, length);
        break;
    }
    // Each decoder shown here puts its pixels in a buffer of its own, so the unwrapped bytes can
    // be freed whether or not it succeeded.
    std::free(unpacked);

    if (!decoded) {
        // A decoder may have set the size or format before failing; reset clears them.
        reset();
        if (!t_quietFailures) {
            log("Image::initWithImageData: cannot decode the %s image: %s", formatName(format),
                _error.empty() ? "unreadable data" : _error.c_str());
        }
        return false;
    }
    // An image read by the fallback is recorded as TGA.
    _fileType = format == Format::UNKNOWN ? Format::TGA : format;
    return true;
}

// Copies width × height × 4 bytes of RGBA8888 pixels, so data must hold that many; 2 × 3 copies
// 24. The copy is allocated before reset, so an allocation failure leaves the current image
// untouched, and the file type survives the reset.
bool Image::initWithRawData(const unsigned char* data, int64_t, int width, int height, int, bool preMulti)
{
    if (width <= 0 || height <= 0 || data == nullptr) {
        return false;
    }
    const size_t length = size_t(width) * size_t(height) * 4;
    auto* copy = static_cast<unsigned char*>(std::malloc(length));
    if (copy == nullptr) {
        return false;
    }
    const Format fileType = _fileType;
    reset();
    _fileType = fileType;
    std::memcpy(copy, data, length);
    takeData(copy, int64_t(length));
    _width = width;
    _height = height;
    _pixelFormat = backend::PixelFormat::RGBA8888;
    _hasPremultipliedAlpha = preMulti;
    return true;
}

// ---- Header test ----

bool Image::isPngData(const unsigned char* data, int64_t dataLen)
{
    // The eight-byte PNG signature; the test also wants at least one byte beyond it.
    static const unsigned char signature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    return data != nullptr && dataLen >= 9 && std::memcmp(data, signature, sizeof signature) == 0;
}

bool Image::isJpegData(const unsigned char* data, int64_t dataLen)
{
    // Only the first two bytes are compared, on data of at least five bytes.
    return data != nullptr && dataLen >= 5 && data[0] == 0xFF && data[1] == 0xD8;
}

bool Image::isTiffData(const unsigned char* data, int64_t dataLen)
{
    // II or MM, followed by the two marker bytes in the order that matches.
    return data != nullptr && dataLen >= 5 &&
           ((data[0] == 'I' && data[1] == 'I' && data[2] == 0x2A && data[3] == 0x00) ||
            (data[0] == 'M' && data[1] == 'M' && data[2] == 0x00 && data[3] == 0x2A));
}

bool Image::isWebpData(const unsigned char* data, int64_t dataLen)
{
    // RIFF at byte 0 and WEBP at byte 8; the four bytes between are not checked.
    return data != nullptr && dataLen >= 13 && std::memcmp(data, "RIFF", 4) == 0 &&
           std::memcmp(data + 8, "WEBP", 4) == 0;
}

bool Image::isPvrData(const unsigned char* data, int64_t dataLen)
{
    // Needs at least 52 bytes: either the text PVR! at byte 44, or a first little-endian word
    // equal to the constant below.
    if (data == nullptr || dataLen < 52) {
        return false;
    }
    // Assembled byte by byte, so the result does not depend on the machine's byte order.
    const uint32_t firstWord =
        uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
    return std::memcmp(data + 44, "PVR!", 4) == 0 || firstWord == 0x03525650;
}

bool Image::isEtcData(const unsigned char* data, int64_t dataLen)
{
    // Sixteen bytes are required before the PKM header check reads them.
    return data != nullptr && dataLen >= 16 && etc1PkmIsValid(data);
}

bool Image::isS3tcData(const unsigned char* data, int64_t dataLen)
{
    return data != nullptr && dataLen >= 3 && data[0] == 'D' && data[1] == 'D' && data[2] == 'S';
}

bool Image::isAtitcData(const unsigned char* data, int64_t dataLen)
{
    // Byte 0 is not compared; bytes 1 to 3 must read KTX.
    return data != nullptr && dataLen >= 4 && data[1] == 'K' && data[2] == 'T' && data[3] == 'X';
}

// The first test that matches wins, in the order below; no match answers UNKNOWN, which
// initWithImageData decodes as TGA.
Image::Format Image::detectFormat(const unsigned char* data, int64_t dataLen)
{
    if (isPngData(data, dataLen)) {
        return Format::PNG;
    }
    if (isJpegData(data, dataLen)) {
        return Format::JPG;
    }
    if (isTiffData(data, dataLen)) {
        return Format::TIFF;
    }
    if (isWebpData(data, dataLen)) {
        return Format::WEBP;
    }
    if (isPvrData(data, dataLen)) {
        return Format::PVR;
    }
    if (isEtcData(data, dataLen)) {
        return Format::ETC;
    }
    if (isS3tcData(data, dataLen)) {
        return Format::S3TC;
    }
    if (isAtitcData(data, dataLen)) {
        return Format::ATITC;
    }
    return Format::UNKNOWN;
}

// ---- Readers ----

bool Image::decodePng(const unsigned char* data, int64_t dataLen)
{
    // Zero-initialised, so pixels and rows are null unless readPng allocated them.
    PngRead read{};
    read.data = data;
    read.length = size_t(dataLen);
    const bool ok = readPng(&read);
    // The row pointers are needed only during the read, so they are freed here on every path.
    std::free(read.rows);
    if (!ok) {
        std::free(read.pixels);
        _error = read.message;
        return false;
    }
    // After readPng's transforms only these four 8-bit colour types should remain; anything else
    // is refused and its pixels freed.
    switch (read.colorType) {
    case PNG_COLOR_TYPE_GRAY:
        _pixelFormat = backend::PixelFormat::I8;
        break;
    case PNG_COLOR_TYPE_RGB:
        _pixelFormat = backend::PixelFormat::RGB888;
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        _pixelFormat = backend::PixelFormat::AI88;
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        _pixelFormat = backend::PixelFormat::RGBA8888;
        break;
    default:
        std::free(read.pixels);
        _error = "unexpected colour type";
        return false;
    }
    _width = int(read.width);
    _height = int(read.height);
    // rowBytes × height is the exact buffer size, 40 × 10 = 400 for a 10 × 10 RGBA image.
    takeData(read.pixels, int64_t(read.rowBytes) * read.height);
    if (_pixelFormat == backend::PixelFormat::RGBA8888) {
        // Only RGBA PNGs are premultiplied; gray-alpha keeps straight alpha.
        premultiplyAlpha();
    }
    return true;
}

bool Image::decodeJpeg(const unsigned char* data, int64_t dataLen)
{
    // The decompressor's record is large; it lives on the heap and is plain data.
    auto* read = static_cast<JpegRead*>(std::calloc(1, sizeof(JpegRead)));
    if (read == nullptr) {
        _error = "no memory for the reader";
        return false;
    }
    read->data = data;
    read->length = size_t(dataLen);
    const bool ok = readJpeg(read);
    if (!ok) {
        std::free(read->pixels);
        // The message is copied out before the record holding it is freed.
        _error = read->errors.message;
        std::free(read);
        return false;
    }
    _pixelFormat = read->grey ? backend::PixelFormat::I8 : backend::PixelFormat::RGB888;
    _width = int(read->width);
    _height = int(read->height);
    // Grey is one byte a pixel and RGB three; 100 × 50 RGB gives 15,000 bytes.
    takeData(read->pixels, int64_t(read->width) * read->height * read->components);
    std::free(read);
    return true;
}

bool Image::decodeTiff(const unsigned char* data, int64_t dataLen)
{
    TiffSource source{data, toff_t(dataLen), 0};
    // Zeroed, so an empty first byte means libtiff kept no error.
    char message[kMessageSize] = {};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) {
        _error = "no memory for the reader";
        return false;
    }
    // Errors land in message, the first one only; warnings are dropped.
    TIFFOpenOptionsSetErrorHandlerExtR(options, tiffError, message);
    TIFFOpenOptionsSetWarningHandlerExtR(options, tiffWarning, nullptr);
    // No single block beyond the largest picture's pixels; a lying directory fails instead of allocating.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(MAX_DIMENSION) * MAX_DIMENSION * 4);
    TIFF* tiff = TIFFClientOpenExt("file.tif", "r", &source, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize,
                                   tiffMap, tiffUnmap, options);
    // The options are needed only for the open.
    TIFFOpenOptionsFree(options);
    if (tiff == nullptr) {
        _error = message[0] != '\0' ? message : "cannot open the data";
        return false;
    }
    uint32_t width = 0;
    uint32_t height = 0;
    // A missing tag leaves 0, which sizeIsSane refuses.
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    if (!sizeIsSane(width, height)) {
        TIFFClose(tiff);
        _error = "the size is out of range";
        return false;
    }
    // Four bytes a pixel; 300 × 200 gives 240,000.
    const size_t length = size_t(width) * height * 4;
    auto* raster = static_cast<uint32_t*>(_TIFFmalloc(tmsize_t(length)));
    if (raster == nullptr) {
        TIFFClose(tiff);
        _error = "no memory for the pixels";
        return false;
    }
    // Asks for rows top to bottom and stops at the first error; the TIFF is closed right after,
    // since only the raster is needed from here.
    const bool read = TIFFReadRGBAImageOriented(tiff, width, height, raster, ORIENTATION_TOPLEFT, 1) != 0;
    TIFFClose(tiff);
    // The raster came from libtiff's allocator, so it is copied into a malloc'd buffer that reset
    // can free with std::free.
    auto* pixels = read ? static_cast<unsigned char*>(std::malloc(length)) : nullptr;
    if (pixels == nullptr) {
        _TIFFfree(raster);
        // A failed read reports libtiff's kept message if there is one; a read that succeeded but
        // found no memory says so.
        _error = !read ? (message[0] != '\0' ? message : "cannot read the raster") : "no memory for the pixels";
        return false;
    }
    // Each 32-bit raster word holds R in its lowest byte, so on this little-endian machine the bytes are R, G, B, A.
    std::memcpy(pixels, raster, length);
    _TIFFfree(raster);
    _pixelFormat = backend::PixelFormat::RGBA8888;
    _width = int(width);
    _height = int(height);
    takeData(pixels, int64_t(length));
    // TIFF pixels are recorded as premultiplied, and premultiplyAlpha is not run on them.
    _hasPremultipliedAlpha = true;
    return true;
}

bool Image::decodeWebp(const unsigned char* data, int64_t dataLen)
{
    WebPDecoderConfig config;
    if (WebPInitDecoderConfig(&config) == 0) {
        _error = "decoder version mismatch";
        return false;
    }
    if (WebPGetFeatures(data, size_t(dataLen), &config.input) != VP8_STATUS_OK) {
        _error = "unreadable header";
        return false;
    }
    // Negative sizes are clamped to 0 before widening, so they fail as zero rather than turning
    // into huge values.
    if (!sizeIsSane(uint64_t(std::max(config.input.width, 0)), uint64_t(std::max(config.input.height, 0)))) {
        _error = "the size is out of range";
        return false;
    }
    const bool alpha = config.input.has_alpha != 0;
    const int bytesPerPixel = alpha ? 4 : 3;
    // 10 wide with alpha gives 40 bytes a row, and 10 × 10 needs 400 bytes.
    const size_t stride = size_t(config.input.width) * bytesPerPixel;
    const size_t length = stride * size_t(config.input.height);
    auto* pixels = static_cast<unsigned char*>(std::malloc(length));
    if (pixels == nullptr) {
        _error = "no memory for the pixels";
        return false;
    }
    // MODE_rgbA asks libwebp for premultiplied RGBA, which is why alpha images are marked
    // premultiplied below.
    config.output.colorspace = alpha ? MODE_rgbA : MODE_RGB;
    // libwebp writes into the buffer allocated here instead of its own, and WebPFreeDecBuffer
    // leaves such a buffer alone, so pixels is freed or handed on only by this code.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = pixels;
    config.output.u.RGBA.stride = int(stride);
    config.output.u.RGBA.size = length;
    const VP8StatusCode status = WebPDecode(data, size_t(dataLen), &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) {
        std::free(pixels);
        _error = "the data cannot be decoded";
        return false;
    }
    _pixelFormat = alpha ? backend::PixelFormat::RGBA8888 : backend::PixelFormat::RGB888;
    _width = config.input.width;
    _height = config.input.height;
    takeData(pixels, int64_t(length));
    _hasPremultipliedAlpha = alpha;
    return true;
}

bool Image::decodeTga(const unsigned char* data, int64_t dataLen)
{
    TgaImageInfo* tga = tgaLoadBuffer(data, dataLen);
    if (tga == nullptr || tga->status != TGA_OK) {
        tgaDestroy(tga);
        _error = "not an image this system reads";
        return false;
    }
    backend::PixelFormat format = backend::PixelFormat::NONE;
    // Types 2 and 10 map by depth to RGBA8888, RGB888 or RGB5A1, and type 3 is accepted only at 8
    // bits, as I8; any other pairing stays NONE and is refused.
    if (tga->imageType == 2 || tga->imageType == 10) {
        if (tga->bitsPerPixel == 32) {
            format = backend::PixelFormat::RGBA8888;
        } else if (tga->bitsPerPixel == 24) {
            format = backend::PixelFormat::RGB888;
        } else if (tga->bitsPerPixel == 16) {
            format = backend::PixelFormat::RGB5A1;
        }
    } else if (tga->imageType == 3 && tga->bitsPerPixel == 8) {
        format = backend::PixelFormat::I8;
    }
    if (format == backend::PixelFormat::NONE || tga->pixels == nullptr) {
        tgaDestroy(tga);
        _error = "unsupported pixel depth";
        return false;
    }
    // The size is width × height × bits ÷ 8: 4 × 2 at 24 bits takes 24 bytes.
    _pixelFormat = format;
    _width = tga->width;
    _height = tga->height;
    // The rows stay as the loader leaves them: bottom row first.
    takeData(tga->pixels, int64_t(tga->width) * tga->height * tga->bitsPerPixel / 8);
    // The loader's pointer is cleared before tgaDestroy, so the handed-over pixels are not freed
    // with it.
    tga->pixels = nullptr;
    tgaDestroy(tga);
    return true;
}

// ---- Queries ----

bool Image::hasAlpha() const
{
    // Looks the format up in Texture2D's table; a format the table lacks has no alpha.
    const auto& table = Texture2D::getPixelFormatInfoMap();
    const auto it = table.find(_pixelFormat);
    return it != table.end() && it->second.alpha;
}

bool Image::isCompressed() const
{
    // A format missing from the table counts as uncompressed.
    const auto& table = Texture2D::getPixelFormatInfoMap();
    const auto it = table.find(_pixelFormat);
    return it != table.end() && it->second.compressed;
}

int Image::getBitsPerPixel() const
{
    // A format missing from the table answers 0.
    const auto& table = Texture2D::getPixelFormatInfoMap();
    const auto it = table.find(_pixelFormat);
    return it != table.end() ? it->second.bpp : 0;
}

// Multiplies each colour byte by alpha in place, using (c × (a + 1)) >> 8 in place of a division:
// a = 255 leaves c unchanged, a = 0 gives 0, and c = 200 with a = 128 gives 25,800 >> 8 = 100.
// Only RGBA8888 data is touched.
void Image::premultiplyAlpha()
{
    if (_pixelFormat != backend::PixelFormat::RGBA8888 || _data == nullptr) {
        return;
    }
    const int64_t pixels = _dataLen / 4;
    unsigned char* p = _data;
    for (int64_t i = 0; i < pixels; ++i, p += 4) {
        const unsigned alpha = p[3] + 1u;
        p[0] = static_cast<unsigned char>((p[0] * alpha) >> 8);
        p[1] = static_cast<unsigned char>((p[1] * alpha) >> 8);
        p[2] = static_cast<unsigned char>((p[2] * alpha) >> 8);
    }
    _hasPremultipliedAlpha = true;
}

// ---- Saving ----

bool Image::saveToFile(const std::string& filename, bool isToRGB)
{
    // Only uncompressed RGBA8888 and RGB888 pixels can be written; the extension, compared without
    // regard to case, picks the writer.
    if (isCompressed() ||
        (_pixelFormat != backend::PixelFormat::RGBA8888 && _pixelFormat != backend::PixelFormat::RGB888) ||
        _data == nullptr) {
        log("Image::saveToFile: only RGBA8888 and RGB888 images can be saved, not \"%s\"", filename.c_str());
        return false;
    }
    const std::string extension = lowerExtension(filename);
    if (extension == ".png") {
        return savePng(filename, isToRGB);
    }
    // The JPEG writer takes no isToRGB.
    if (extension == ".jpg") {
        return saveJpeg(filename);
    }
    log("Image::saveToFile: \"%s\" names neither a .png nor a .jpg file", filename.c_str());
    return false;
}

bool Image::savePng(const std::string& filePath, bool isToRGB)
{
    FILE* file = std::fopen(filePath.c_str(), "wb");
    if (file == nullptr) {
        log("Image::savePng: cannot open \"%s\" for writing", filePath.c_str());
        return false;
    }
    // hasAlpha decides whether the source has 4 or 3 bytes a pixel.
    const bool alpha = hasAlpha();
    const bool keepAlpha = alpha && !isToRGB;
    const size_t bytesPerPixel = alpha ? 4 : 3;
    const size_t outBytesPerPixel = keepAlpha ? 4 : 3;
    unsigned char* copy = nullptr;
    const unsigned char* pixels = _data;
    // Dropping alpha needs a packed three-byte copy, since libpng reads each row as width × 3
    // bytes; pixel i moves from byte 4i to byte 3i.
    if (alpha && isToRGB) {
        copy = static_cast<unsigned char*>(std::malloc(size_t(_width) * _height * 3));
        if (copy == nullptr) {
            std::fclose(file);
            log("Image::savePng: no memory for \"%s\"", filePath.c_str());
            return false;
        }
        const size_t count = size_t(_width) * _height;
        for (size_t i = 0; i < count; ++i) {
            std::memcpy(copy + i * 3, _data + i * bytesPerPixel, 3);
        }
        pixels = copy;
    }
    auto* rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * size_t(_height)));
    if (rows == nullptr) {
        std::free(copy);
        std::fclose(file);
        log("Image::savePng: no memory for \"%s\"", filePath.c_str());
        return false;
    }
    for (int row = 0; row < _height; ++row) {
        // Row r starts r × width × output bytes per pixel in; at width 3 RGB, row 2 starts at byte
        // 18.
        rows[row] = const_cast<png_bytep>(pixels + size_t(row) * _width * outBytesPerPixel);
    }
    PngWrite write{};
    write.file = file;
    write.rows = rows;
    write.width = uint32_t(_width);
    write.height = uint32_t(_height);
    write.colorType = keepAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    bool ok = writePng(&write);
    std::free(rows);
    std::free(copy);
    // A failed close, such as a flush that cannot complete, also fails the save, whatever the
    // writer answered.
    ok = std::fclose(file) == 0 && ok;
    if (!ok) {
        log("Image::savePng: cannot write \"%s\"%s%s", filePath.c_str(), write.message[0] != '\0' ? ": " : "",
            write.message);
    }
    return ok;
}

bool Image::saveJpeg(const std::string& filePath)
{
    FILE* file = std::fopen(filePath.c_str(), "wb");
    if (file == nullptr) {
        log("Image::saveJpeg: cannot open \"%s\" for writing", filePath.c_str());
        return false;
    }
    // A zeroed record for writeJpeg; a row buffer is allocated only when alpha has to be dropped.
    auto* write = static_cast<JpegWrite*>(std::calloc(1, sizeof(JpegWrite)));
    const bool alpha = hasAlpha();
    unsigned char* rowCopy = alpha ? static_cast<unsigned char*>(std::malloc(size_t(_width) * 3)) : nullptr;
    if (write == nullptr || (alpha && rowCopy == nullptr)) {
        std::free(write);
        std::free(rowCopy);
        std::fclose(file);
        log("Image::saveJpeg: no memory for \"%s\"", filePath.c_str());
        return false;
    }
    write->file = file;
    write->pixels = _data;
    write->width = uint32_t(_width);
    write->height = uint32_t(_height);
    write->bytesPerPixel = alpha ? 4 : 3;
    write->rowCopy = rowCopy;
    // A libjpeg failure (a full disk, say) comes back here as false; it never ends the process.
    bool ok = writeJpeg(write);
    // The message is copied out before the record holding it is freed.
    const std::string message = write->errors.message;
    std::free(rowCopy);
    std::free(write);
    // Closing flushes the file, so its failure counts like a write failure.
    ok = std::fclose(file) == 0 && ok;
    if (!ok) {
        log("Image::saveJpeg: cannot write \"%s\"%s%s", filePath.c_str(), message.empty() ? "" : ": ", message.c_str());
    }
    return ok;
}

} // namespace engine
