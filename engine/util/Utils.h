// The engine's free helpers: clocks, decimal parsing, power-of-two sizes, language codes, the engine version,
// MD5 hex digests, the GL-to-backend enumeration tables and two matrix helpers.
#pragma once

#include "engine/renderer/backend/Types.h"
#include "engine/util/Data.h"
#include "engine/util/Mat4.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

enum class LanguageType {
    ENGLISH = 0,
    CHINESE,
    FRENCH,
    ITALIAN,
    GERMAN,
    SPANISH,
    DUTCH,
    RUSSIAN,
    KOREAN,
    JAPANESE,
    HUNGARIAN,
    PORTUGUESE,
    ARABIC,
    NORWEGIAN,
    POLISH,
    TURKISH,
    UKRAINIAN,
    ROMANIAN,
    BULGARIAN,
    BELARUSIAN,
};

// The smallest power of two at or above x; 0 for 0 and negative inputs.
int nextPowerOfTwo(int x);
// "engine-4.0beta".
const char* engineVersion();

namespace utils {

// Wall-clock seconds, with microseconds as the fraction.
double getTimeInSeconds();
// Wall-clock milliseconds, truncated.
int64_t getTimeInMilliseconds();
// The decimal text as a double, keeping at most 7 digits after the point; 0 for null. Independent of the C locale.
double parseDecimal(const char* text);
// Maps the first two letters of a language code; anything unknown is English.
LanguageType getLanguageTypeByISO2(const char* code);

// 32 lower-case hexadecimal digits, or empty text when there are no bytes.
std::string getDataMD5Hash(const Data& data);
// The same over a file's contents; empty text when the file cannot be read.
std::string getFileMD5Hash(const std::string& filename);

// GL enumerations are plain numbers here so that no GL header is needed.
backend::BlendFactor toBackendBlendFactor(int factor);
int toGLBlendFactor(backend::BlendFactor factor);
backend::SamplerFilter toBackendSamplerFilter(int filter);
backend::SamplerAddressMode toBackendAddressMode(int mode);

// Maps clip depth -1..1 to 0..1.
const Mat4& getAdjustMatrix();
// The upper 3 x 3 of the inverse transpose (translation dropped), for transforming normals; column order.
std::vector<float> getNormalMat3OfMat4(const Mat4& mat);

} // namespace utils
} // namespace engine
