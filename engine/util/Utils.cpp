/*
 * Small engine helpers: power-of-two rounding, wall-clock time, decimal parsing that ignores the
 * user's locale, two-letter language lookup, MD5 hex digests of buffers and files, conversion
 * between integer blend and sampler codes and backend enums, and two matrix helpers.
 * getFileMD5Hash reads the file through FileUtils and passes the bytes to getDataMD5Hash.
 * parseDecimal uses the C locale that cLocale makes on first use. The only state kept is in
 * function-local statics.
 */
#include "engine/util/Utils.h"

#include "engine/platform/FileUtils.h"
#include "engine/util/MD5.h"
#include "engine/util/ResizableBuffer.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <sys/time.h>

namespace engine {
namespace {

// Numbers in resources and settings are written with a "." whatever the user's locale says.
locale_t cLocale()
{
    // Made once on first call. When newlocale fails this holds zero, and parseDecimal then falls
    // back to plain strtod.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

} // namespace

int nextPowerOfTwo(int x)
{
    // Above 2^30 the next power of two is no longer an int.
    if (x <= 0 || x > (1 << 30)) {
        return 0;
    }
    // Subtracting one first keeps an exact power unchanged: 8 gives 7, which smears to 7 and
    // returns 8.
    uint32_t v = static_cast<uint32_t>(x) - 1;
    // Each shift copies the highest set bit into every lower bit. For 5: v is 4 (100), smears to 7
    // (111), and the result is 8.
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return static_cast<int>(v + 1);
}

const char* engineVersion()
{
    return "engine-4.0beta";
}

namespace utils {

double getTimeInSeconds()
{
    struct timeval now;
    gettimeofday(&now, nullptr);
    // These times come from the wall clock, so they jump when the system time is changed.
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_usec) / 1000000.0;
}

int64_t getTimeInMilliseconds()
{
    struct timeval now;
    gettimeofday(&now, nullptr);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_usec / 1000;
}

double parseDecimal(const char* text)
{
    if (text == nullptr) {
        return 0.0;
    }
    // The working copy keeps at most 255 characters so that it always ends inside the buffer.
    char buffer[256];
    const size_t length = strnlen(text, sizeof(buffer) - 1);
    memcpy(buffer, text, length);
    buffer[length] = '\0';

    char* point = strchr(buffer, '.');
    // Ending the text eight places after the point keeps at most seven decimals: "3.141592653" is
    // parsed as "3.1415926". With the point at index 247 or less, point[8] is still at most index
    // 255 inside the buffer; a point further on leaves the text uncut.
    if (point != nullptr && point - buffer <= 247) {
        point[8] = '\0';
    }
    const locale_t locale = cLocale();
    return locale != locale_t(0) ? strtod_l(buffer, nullptr, locale) : strtod(buffer, nullptr);
}

LanguageType getLanguageTypeByISO2(const char* code)
{
    struct Entry
    {
        const char* code;
        LanguageType type;
    };
    static const Entry table[] = {
        {"zh", LanguageType::CHINESE},    {"ja", LanguageType::JAPANESE}, {"fr", LanguageType::FRENCH},
        {"it", LanguageType::ITALIAN},    {"de", LanguageType::GERMAN},   {"es", LanguageType::SPANISH},
        {"nl", LanguageType::DUTCH},      {"ru", LanguageType::RUSSIAN},  {"hu", LanguageType::HUNGARIAN},
        {"pt", LanguageType::PORTUGUESE}, {"ko", LanguageType::KOREAN},   {"ar", LanguageType::ARABIC},
        {"nb", LanguageType::NORWEGIAN},  {"pl", LanguageType::POLISH},   {"tr", LanguageType::TURKISH},
        {"uk", LanguageType::UKRAINIAN},  {"ro", LanguageType::ROMANIAN}, {"bg", LanguageType::BULGARIAN},
        {"be", LanguageType::BELARUSIAN},
    };
    if (code == nullptr) {
        return LanguageType::ENGLISH;
    }
    for (const auto& entry : table) {
        // Only the first two characters are compared, so "zh-Hans" matches "zh". A code that is
        // not in the table, or a null one, reads as ENGLISH.
        if (strncmp(code, entry.code, 2) == 0) {
            return entry.type;
        }
    }
    return LanguageType::ENGLISH;
}

std::string getDataMD5Hash(const Data& data)
{
    // Null data gives an empty string, not the digest of zero bytes.
    if (data.isNull()) {
        return std::string();
    }
    Md5Context context;
    md5Start(&context);
    // The digest takes 32-bit counts; larger buffers go in pieces.
    const unsigned char* bytes = data.getBytes();
    int64_t remaining = data.getSize();
    while (remaining > 0) {
        const int32_t piece = static_cast<int32_t>(std::min<int64_t>(remaining, 1 << 30));
        md5Update(&context, bytes, piece);
        bytes += piece;
        remaining -= piece;
    }
    uint8_t digest[16];
    md5Finish(&context, digest);

    char text[33];
    for (int i = 0; i < 16; ++i) {
        // Each call writes two lowercase hex digits plus a terminator. The last call ends at
        // text[32], so the 33-byte buffer is enough.
        snprintf(text + 2 * i, 3, "%02x", digest[i]);
    }
    return std::string(text, 32);
}

std::string getFileMD5Hash(const std::string& filename)
{
    Data data;
    ResizableBufferAdapter<Data> adapter(&data);
    FileUtils* fileUtils = FileUtils::getInstance();
    if (fileUtils == nullptr || fileUtils->getContents(filename, &adapter) != FileUtils::Status::Success) {
        // A failed read hashes the cleared Data, so partial contents are never digested.
        data.clear();
    }
    return getDataMD5Hash(data);
}

backend::BlendFactor toBackendBlendFactor(int factor)
{
    using backend::BlendFactor;
    switch (factor) {
    case 0:
        return BlendFactor::ZERO;
    case 768:
        return BlendFactor::SRC_COLOR;
    case 769:
        return BlendFactor::ONE_MINUS_SRC_COLOR;
    case 770:
        return BlendFactor::SRC_ALPHA;
    case 771:
        return BlendFactor::ONE_MINUS_SRC_ALPHA;
    case 774:
        return BlendFactor::DST_COLOR;
    case 775:
        return BlendFactor::ONE_MINUS_DST_COLOR;
    case 772:
        return BlendFactor::DST_ALPHA;
    case 773:
        return BlendFactor::ONE_MINUS_DST_ALPHA;
    case 32771:
        return BlendFactor::CONSTANT_ALPHA;
    case 776:
        return BlendFactor::SRC_ALPHA_SATURATE;
    case 32772:
        return BlendFactor::ONE_MINUS_CONSTANT_ALPHA;
    case 32773:
        return BlendFactor::BLEND_COLOR;
    // Any code not listed maps to ONE.
    default:
        return BlendFactor::ONE;
    }
}

int toGLBlendFactor(backend::BlendFactor factor)
{
    // Indexed by the backend factor; the constant-alpha factors have no GL counterpart here and become ONE.
    static const int table[] = {0, 1, 768, 769, 770, 771, 774, 775, 772, 773, 1, 776, 1, 32773};
    const auto index = static_cast<uint32_t>(factor);
    // An index past the table, such as an enum value added later, also gives 1.
    return index < std::size(table) ? table[index] : 1;
}

backend::SamplerFilter toBackendSamplerFilter(int filter)
{
    switch (filter) {
    case 9728: // NEAREST
    case 9984: // NEAREST_MIPMAP_NEAREST
        return backend::SamplerFilter::NEAREST;
    default:
        return backend::SamplerFilter::LINEAR;
    }
}

backend::SamplerAddressMode toBackendAddressMode(int mode)
{
    switch (mode) {
    case 10496: // CLAMP
    case 33071: // CLAMP_TO_EDGE
        return backend::SamplerAddressMode::CLAMP_TO_EDGE;
    case 33648: // MIRRORED_REPEAT
        return backend::SamplerAddressMode::MIRROR_REPEAT;
    default:
        return backend::SamplerAddressMode::REPEAT;
    }
}

const Mat4& getAdjustMatrix()
{
    static const Mat4 adjust(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f,
                             1.0f);
    return adjust;
}

std::vector<float> getNormalMat3OfMat4(const Mat4& mat)
{
    Mat4 normal = mat;
    normal.m[12] = 0.0f;
    normal.m[13] = 0.0f;
    normal.m[14] = 0.0f;
    // A singular matrix stays as it is.
    normal.inverse();
    normal.transpose();
    const float* m = normal.m;
    return {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]};
}

} // namespace utils
} // namespace engine
