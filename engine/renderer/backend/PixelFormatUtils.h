// Rewrites buffers of uncompressed pixels from one pixel format into another before they become a texture.
#pragma once

#include "engine/renderer/backend/Types.h"

#include <cstddef>

namespace engine::backend {

// Every function below is pure and callable from any thread. Rows are packed; the pixel count is the input length
// divided by the source's bytes per pixel, rounded down. A produced buffer comes from malloc and belongs to the
// caller, who frees it when it differs from the input; the input is never modified.

// Converts `data` from `format` to `renderFormat`. The result is the format of `*outData`, which the caller must use:
// a target equal to the source, AUTO, or a pair without a conversion hands the input on unchanged with the source
// format, except for the pairs that share a layout (I8 → A8, RGB565 → MTL_RGB565, RGBA4444 → MTL_ABGR4), which hand
// the input on with the target format. Always sets both out values.
PixelFormat convertPixelData(const unsigned char* data, size_t dataLen, PixelFormat format, PixelFormat renderFormat,
                             unsigned char** outData, size_t* outDataLen);

// The conversions per source that convertPixelData uses, with the same contract.
PixelFormat convertFromI8(const unsigned char* data, size_t dataLen, PixelFormat format, unsigned char** outData,
                          size_t* outDataLen);
PixelFormat convertFromAI88(const unsigned char* data, size_t dataLen, PixelFormat format, unsigned char** outData,
                            size_t* outDataLen);
PixelFormat convertFromRGB888(const unsigned char* data, size_t dataLen, PixelFormat format, unsigned char** outData,
                              size_t* outDataLen);
PixelFormat convertFromRGBA8888(const unsigned char* data, size_t dataLen, PixelFormat format, unsigned char** outData,
                                size_t* outDataLen);
PixelFormat convertFromRGB565(const unsigned char* data, size_t dataLen, PixelFormat format, unsigned char** outData,
                              size_t* outDataLen);
PixelFormat convertFromA8(const unsigned char* data, size_t dataLen, PixelFormat format, unsigned char** outData,
                          size_t* outDataLen);
PixelFormat convertFromRGBA4444(const unsigned char* data, size_t dataLen, PixelFormat format, unsigned char** outData,
                                size_t* outDataLen);
PixelFormat convertFromRGB5A1(const unsigned char* data, size_t dataLen, PixelFormat format, unsigned char** outData,
                              size_t* outDataLen);
PixelFormat convertFromBGRA8888(const unsigned char* data, size_t dataLen, PixelFormat format, unsigned char** outData,
                                size_t* outDataLen);

// One conversion per pair into a caller-provided output of (input pixels × target bytes per pixel) bytes. 16-bit
// results are written little-endian.
void convertI8ToRGBA8888(const unsigned char* data, size_t dataLen, unsigned char* outData);
void convertI8ToRGB888(const unsigned char* data, size_t dataLen, unsigned char* outData);
void convertI8ToRGB565(const unsigned char* data, size_t dataLen, unsigned char* outData);
void convertI8ToAI88(const unsigned char* data, size_t dataLen, unsigned char* outData);
void convertI8ToRGBA4444(const unsigned char* data, size_t dataLen, unsigned char* outData);
void convertI8ToRGB5A1(const unsigned char* data, size_t dataLen, unsigned char* outData);
void convertI8ToBGR5A1(const unsigned char* data, size_t dataLen, unsigned char* outData);

void convertAI88ToRGBA8888(const unsigned char* data, size_t dataLen, unsigned char* outData);
void convertAI88ToRGB888(const unsigned char* data, size_t dataLen, unsigned char* outData);
void convertAI88ToRGB565(const unsigned char* data, size_t dataLen, unsigned char* outData);
void convertAI88ToA8(const unsigned char* data, size_t dataLen, unsigned char* outData);
void convertAI88ToI8(const unsigned char* data, size_t dataLen, unsigned char* outData);
void convertAI88ToRGBA4444(const unsigned char* data, size_t dataLen, unsigned char* outData);
void convertAI88ToRGB5A1(const unsigned char* data, size_t dataLen, unsigned char* outData);
void convertAI88ToBGR5A1(const unsigned char* data, size_t dataLen, unsigned char* outData);

void convertRGB888ToRGBA8888(const unsigned char* data, size_t dataLen, unsigned char* outData);
void convertRGB888ToRGB565(const unsigned char* data, size_t dataLen, unsigned char* outData);
void convertRGB888ToI8(const unsigned char* data, size_t dataLen, unsigned char* outData);
void convertRGB888ToAI88(const unsigned char* data, size_t dataLen, unsigned char* outData);
void convertRGB888ToRGBA4444(const unsigned char* data, size_t dataLen, unsigned char* outData);
void convertRGB888ToRGB5A1(const unsigned char* data, size_t dataLen, unsigned char* outData);
void convertRGB888ToBGR5A1(const unsigned char* data, size_t dataLen, unsigned char* outData);

void convertRGBA8888ToRGB888(const unsigned char* data, size_t dataLen, unsigned char* outData);
void convertRGBA8888ToRGB565(const unsigned char* data, size_t dataLen, unsigned char* outData);
void convertRGBA8888ToA8(const unsigned char* data, size_t dataLen, unsigned char* outData);
void convertRGBA8888ToI8(const unsigned char* data, size_t dataLen, unsigned char* outData);
void convertRGBA8888ToAI88(const unsigned char* data, size_t dataLen, unsigned char* outData);
void convertRGBA8888ToRGBA4444(const unsigned char* data, size_t dataLen, unsigned char* outData);
void convertRGBA8888ToRGB5A1(const unsigned char* data, size_t dataLen, unsigned char* outData);
void convertRGBA8888ToBGR5A1(const unsigned char* data, size_t dataLen, unsigned char* outData);

void convertRGB565ToRGBA8888(const unsigned char* data, size_t dataLen, unsigned char* outData);
void convertRGBA4444ToRGBA8888(const unsigned char* data, size_t dataLen, unsigned char* outData);
void convertRGB5A1ToRGBA8888(const unsigned char* data, size_t dataLen, unsigned char* outData);
void convertRGB5A1ToBGR5A1(const unsigned char* data, size_t dataLen, unsigned char* outData);
void convertA8ToRGBA8888(const unsigned char* data, size_t dataLen, unsigned char* outData);
void convertBGRA8888ToRGBA8888(const unsigned char* data, size_t dataLen, unsigned char* outData);

} // namespace engine::backend
