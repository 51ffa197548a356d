// Pictures made by the tests themselves through libpng, libjpeg, libtiff and libwebp (and TGA by hand), so each
// fixture states exactly the pixels and layout a reader must produce.
#pragma once

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <webp/encode.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace testsupport {

using Bytes = std::vector<unsigned char>;

// A picture to encode as a PNG file: its header fields, packed rows, palette and transparency.
struct PngPicture
{
    uint32_t width = 1;
    uint32_t height = 1;
    int bitDepth = 8;
    int colorType = PNG_COLOR_TYPE_RGB;
    bool interlaced = false;
    // Packed rows as libpng takes them (16-bit samples big-endian).
    Bytes pixels;
    std::vector<png_color> palette;
    // For a palette: one alpha per entry; for grey or RGB: the transparent colour.
    Bytes paletteAlpha;
    png_color_16 transparentColor{};
    bool transparent = false;
};

inline void appendPng(png_structp png, png_bytep data, size_t length)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

inline void flushPng(png_structp) {}

inline Bytes makePng(const PngPicture& picture)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, appendPng, flushPng);
    png_set_IHDR(png, info, picture.width, picture.height, picture.bitDepth, picture.colorType,
                 picture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!picture.palette.empty()) {
        png_set_PLTE(png, info, picture.palette.data(), int(picture.palette.size()));
    }
    if (!picture.paletteAlpha.empty()) {
        png_set_tRNS(png, info, picture.paletteAlpha.data(), int(picture.paletteAlpha.size()), nullptr);
    } else if (picture.transparent) {
        png_set_tRNS(png, info, nullptr, 0, &picture.transparentColor);
    }
    png_write_info(png, info);
    const size_t rowBytes = picture.pixels.size() / picture.height;
    std::vector<png_bytep> rows(picture.height);
    for (uint32_t y = 0; y < picture.height; ++y) {
        rows[y] = const_cast<png_bytep>(picture.pixels.data() + y * rowBytes);
    }
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A baseline JPEG of grey (1 component) or RGB (3 components) rows.
inline Bytes makeJpeg(uint32_t width, uint32_t height, int components, const Bytes& pixels, int quality = 95)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + size_t(info.next_scanline) * width * components);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// A lossless WebP of RGBA (4 bytes a pixel) or RGB (3) rows.
inline Bytes makeWebp(int width, int height, int bytesPerPixel, const Bytes& pixels)
{
    uint8_t* output = nullptr;
    const size_t size = bytesPerPixel == 4 ? WebPEncodeLosslessRGBA(pixels.data(), width, height, width * 4, &output)
                                           : WebPEncodeLosslessRGB(pixels.data(), width, height, width * 3, &output);
    Bytes out(output, output + size);
    WebPFree(output);
    return out;
}

// An uncompressed RGBA TIFF with unassociated alpha, written through a temporary file.
inline Bytes makeTiff(uint32_t width, uint32_t height, const Bytes& rgba)
{
    char path[] = "/tmp/qelt-fixture-XXXXXX.tif";
    const int fd = mkstemps(path, 4);
    if (fd < 0) {
        return {};
    }
    close(fd);
    TIFF* tiff = TIFFOpen(path, "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
    const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    for (uint32_t y = 0; y < height; ++y) {
        TIFFWriteScanline(tiff, const_cast<unsigned char*>(rgba.data() + size_t(y) * width * 4), y, 0);
    }
    TIFFClose(tiff);
    Bytes out;
    if (FILE* file = std::fopen(path, "rb")) {
        unsigned char chunk[4096];
        size_t n = 0;
        while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
            out.insert(out.end(), chunk, chunk + n);
        }
        std::fclose(file);
    }
    std::remove(path);
    return out;
}

// An uncompressed TGA (type 2 true colour or 3 grey); the pixels are given as stored: B, G, R (, A) in file row order.
// topLeft sets the descriptor's top-to-bottom bit.
inline Bytes makeTga(uint16_t width, uint16_t height, uint8_t type, uint8_t bits, bool topLeft, const Bytes& stored)
{
    Bytes out = {0,
                 0,
                 type,
                 0,
                 0,
                 0,
                 0,
                 0,
                 0,
                 0,
                 0,
                 0,
                 uint8_t(width),
                 uint8_t(width >> 8),
                 uint8_t(height),
                 uint8_t(height >> 8),
                 bits,
                 uint8_t(topLeft ? 0x20 : 0x00)};
    out.insert(out.end(), stored.begin(), stored.end());
    return out;
}

} // namespace testsupport
