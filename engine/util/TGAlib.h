// A reader of Truevision TGA images held in memory, with a row flip, a grey conversion and the release of a result.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

enum TgaStatus : int32_t {
    TGA_OK = 0,
    TGA_ERROR_FILE_OPEN = 1,
    TGA_ERROR_READING_FILE = 2,
    TGA_ERROR_INDEXED_COLOR = 3,
    TGA_ERROR_MEMORY = 4,
    TGA_ERROR_UNSUPPORTED_TYPE = 5,
};

// The result of a read, allocated with malloc and released with tgaDestroy.
struct TgaImageInfo
{
    int32_t status;
    uint8_t imageType;
    uint8_t bitsPerPixel;
    uint16_t width;
    uint16_t height;
    // width × height × (bitsPerPixel / 8) bytes from malloc, bottom row first; 24- and 32-bit pixels as R, G, B (, A).
    unsigned char* pixels;
    // 1 while the rows are in top-to-bottom order.
    int32_t topToBottom;
};

// A new record, or null for a null buffer; the record's status tells every other outcome.
TgaImageInfo* tgaLoadBuffer(const unsigned char* buffer, int64_t length);
// Reads the file through the file utilities; null when it cannot be read.
TgaImageInfo* tgaLoad(const std::string& path);
// Fills imageType, width, height, bitsPerPixel and topToBottom; false for fewer than 18 bytes.
bool tgaLoadHeader(const unsigned char* buffer, int64_t length, TgaImageInfo* info);
// Copies uncompressed pixel data into info->pixels; false when the buffer does not hold all of it.
bool tgaLoadImageData(const unsigned char* buffer, int64_t length, TgaImageInfo* info);
// Reverses the row order and clears topToBottom; unchanged when no row buffer can be had.
void tgaFlipImage(TgaImageInfo* info);
// Turns 24- and 32-bit pixels into 8-bit grey; other depths stay as they are.
void tgaRGBtogreyscale(TgaImageInfo* info);
// Frees the pixels and the record; null does nothing.
void tgaDestroy(TgaImageInfo* info);

} // namespace engine
