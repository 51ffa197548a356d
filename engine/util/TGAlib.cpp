#include "engine/util/TGAlib.h"

#include "engine/platform/FileUtils.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace engine {

namespace {

constexpr int64_t HEADER_SIZE = 18;
constexpr uint8_t TYPE_INDEXED = 1;
constexpr uint8_t TYPE_RGB = 2;
constexpr uint8_t TYPE_GREY = 3;
constexpr uint8_t TYPE_RLE_RGB = 10;
// Descriptor bit 5: rows stored from the top down.
constexpr uint8_t DESCRIPTOR_TOP_TO_BOTTOM = 0x20;
// A run-length packet covers at most 128 pixels.
constexpr uint64_t MAX_PACKET_PIXELS = 128;

uint16_t readLittleEndian16(const unsigned char* bytes)
{
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

// The pixels start after the header and the image identification, whose length is the header's first byte.
uint64_t pixelDataStart(const unsigned char* buffer)
{
    return HEADER_SIZE + buffer[0];
}

uint64_t imageBytes(const TgaImageInfo* info)
{
    return uint64_t(info->width) * info->height * (info->bitsPerPixel / 8);
}

// Stored blue, green, red (, alpha) become red, green, blue (, alpha).
void swapRedAndBlue(unsigned char* pixel)
{
    std::swap(pixel[0], pixel[2]);
}

// Decodes the run-length packets from start on; false when the data ends before every pixel is produced. A packet's
// low 7 bits count the pixels after its first; with the top bit set it repeats one pixel, else it carries them all.
bool loadRunLengthData(const unsigned char* buffer, uint64_t length, uint64_t start, TgaImageInfo* info)
{
    const unsigned bytesPerPixel = info->bitsPerPixel / 8;
    const uint64_t pixelCount = uint64_t(info->width) * info->height;
    uint64_t position = start;
    uint64_t produced = 0;
    while (produced < pixelCount) {
        if (position >= length) {
            return false;
        }
        const unsigned char packet = buffer[position++];
        // A packet that runs past the last pixel stops with it.
        const uint64_t count = std::min<uint64_t>((packet & 0x7F) + 1u, pixelCount - produced);
        unsigned char* target = info->pixels + produced * bytesPerPixel;
        if ((packet & 0x80) != 0) {
            if (length - position < bytesPerPixel) {
                return false;
            }
            unsigned char pixel[4];
            std::memcpy(pixel, buffer + position, bytesPerPixel);
            position += bytesPerPixel;
            if (bytesPerPixel >= 3) {
                swapRedAndBlue(pixel);
            }
            for (uint64_t i = 0; i < count; ++i) {
                std::memcpy(target + i * bytesPerPixel, pixel, bytesPerPixel);
            }
        } else {
            const uint64_t bytes = count * bytesPerPixel;
            if (length - position < bytes) {
                return false;
            }
            std::memcpy(target, buffer + position, bytes);
            position += bytes;
            if (bytesPerPixel >= 3) {
                for (uint64_t i = 0; i < bytes; i += bytesPerPixel) {
                    swapRedAndBlue(target + i);
                }
            }
        }
        produced += count;
    }
    return true;
}

} // namespace

TgaImageInfo* tgaLoadBuffer(const unsigned char* buffer, int64_t length)
{
    if (buffer == nullptr) {
        return nullptr;
    }
    auto* info = static_cast<TgaImageInfo*>(std::calloc(1, sizeof(TgaImageInfo)));
    if (info == nullptr) {
        return nullptr;
    }
    if (!tgaLoadHeader(buffer, length, info)) {
        info->status = TGA_ERROR_MEMORY;
        return info;
    }
    if (info->imageType == TYPE_INDEXED) {
        info->status = TGA_ERROR_INDEXED_COLOR;
        return info;
    }
    if (info->imageType != TYPE_RGB && info->imageType != TYPE_GREY && info->imageType != TYPE_RLE_RGB) {
        info->status = TGA_ERROR_UNSUPPORTED_TYPE;
        return info;
    }
    // Only whole-byte pixels of up to four bytes can be copied and swapped; an empty picture is no image.
    const uint8_t depth = info->bitsPerPixel;
    if ((depth != 8 && depth != 16 && depth != 24 && depth != 32) || info->width == 0 || info->height == 0) {
        info->status = TGA_ERROR_UNSUPPORTED_TYPE;
        return info;
    }

    // The header's sizes are checked against the data before they size a block.
    const uint64_t start = pixelDataStart(buffer);
    const uint64_t available = uint64_t(length) > start ? uint64_t(length) - start : 0;
    const uint64_t size = imageBytes(info);
    if (info->imageType == TYPE_RLE_RGB) {
        const uint64_t pixelCount = uint64_t(info->width) * info->height;
        const uint64_t fewestPackets = (pixelCount + MAX_PACKET_PIXELS - 1) / MAX_PACKET_PIXELS;
        if (available < fewestPackets * (1 + depth / 8)) {
            info->status = TGA_ERROR_READING_FILE;
            return info;
        }
    } else if (available < size) {
        info->status = TGA_ERROR_READING_FILE;
        return info;
    }

    info->pixels = static_cast<unsigned char*>(std::malloc(size));
    if (info->pixels == nullptr) {
        info->status = TGA_ERROR_MEMORY;
        return info;
    }
    const bool read = info->imageType == TYPE_RLE_RGB ? loadRunLengthData(buffer, uint64_t(length), start, info)
                                                      : tgaLoadImageData(buffer, length, info);
    if (!read) {
        // A stream that stops early must not pass for a picture with undefined pixels.
        std::free(info->pixels);
        info->pixels = nullptr;
        info->status = TGA_ERROR_READING_FILE;
        return info;
    }
    info->status = TGA_OK;
    if (info->topToBottom != 0) {
        tgaFlipImage(info);
        if (info->topToBottom != 0) {
            info->status = TGA_ERROR_MEMORY;
        }
    }
    return info;
}

TgaImageInfo* tgaLoad(const std::string& path)
{
    FileUtils* utils = FileUtils::getInstance();
    if (utils == nullptr) {
        return nullptr;
    }
    const Data data = utils->getDataFromFile(path);
    if (data.isNull()) {
        return nullptr;
    }
    return tgaLoadBuffer(data.getBytes(), data.getSize());
}

bool tgaLoadHeader(const unsigned char* buffer, int64_t length, TgaImageInfo* info)
{
    if (buffer == nullptr || info == nullptr || length < HEADER_SIZE) {
        return false;
    }
    info->imageType = buffer[2];
    info->width = readLittleEndian16(buffer + 12);
    info->height = readLittleEndian16(buffer + 14);
    info->bitsPerPixel = buffer[16];
    info->topToBottom = (buffer[17] & DESCRIPTOR_TOP_TO_BOTTOM) != 0 ? 1 : 0;
    return true;
}

bool tgaLoadImageData(const unsigned char* buffer, int64_t length, TgaImageInfo* info)
{
    if (buffer == nullptr || info == nullptr || info->pixels == nullptr || length < HEADER_SIZE) {
        return false;
    }
    const uint64_t start = pixelDataStart(buffer);
    const uint64_t size = imageBytes(info);
    if (uint64_t(length) < start || uint64_t(length) - start < size) {
        return false;
    }
    std::memcpy(info->pixels, buffer + start, size);
    const unsigned bytesPerPixel = info->bitsPerPixel / 8;
    if (bytesPerPixel >= 3) {
        for (uint64_t i = 0; i < size; i += bytesPerPixel) {
            swapRedAndBlue(info->pixels + i);
        }
    }
    return true;
}

void tgaFlipImage(TgaImageInfo* info)
{
    if (info == nullptr || info->pixels == nullptr) {
        return;
    }
    const size_t rowSize = size_t(info->width) * (info->bitsPerPixel / 8);
    unsigned char* row = static_cast<unsigned char*>(std::malloc(rowSize == 0 ? 1 : rowSize));
    if (row == nullptr) {
        return;
    }
    for (size_t y = 0; y < info->height / 2u; ++y) {
        unsigned char* top = info->pixels + y * rowSize;
        unsigned char* bottom = info->pixels + (info->height - 1 - y) * rowSize;
        std::memcpy(row, top, rowSize);
        std::memcpy(top, bottom, rowSize);
        std::memcpy(bottom, row, rowSize);
    }
    std::free(row);
    info->topToBottom = 0;
}

void tgaRGBtogreyscale(TgaImageInfo* info)
{
    // Grey needs red, green and blue in every pixel.
    if (info == nullptr || info->pixels == nullptr || (info->bitsPerPixel != 24 && info->bitsPerPixel != 32)) {
        return;
    }
    const unsigned bytesPerPixel = info->bitsPerPixel / 8;
    const size_t pixelCount = size_t(info->width) * info->height;
    unsigned char* grey = static_cast<unsigned char*>(std::malloc(pixelCount == 0 ? 1 : pixelCount));
    if (grey == nullptr) {
        return;
    }
    for (size_t i = 0; i < pixelCount; ++i) {
        const unsigned char* pixel = info->pixels + i * bytesPerPixel;
        // 0.30 R + 0.59 G + 0.11 B in whole hundredths, so the integer part is exact.
        grey[i] = static_cast<unsigned char>((30u * pixel[0] + 59u * pixel[1] + 11u * pixel[2]) / 100u);
    }
    std::free(info->pixels);
    info->pixels = grey;
    info->imageType = TYPE_GREY;
    info->bitsPerPixel = 8;
}

void tgaDestroy(TgaImageInfo* info)
{
    if (info == nullptr) {
        return;
    }
    std::free(info->pixels);
    std::free(info);
}

} // namespace engine
