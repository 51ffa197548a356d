// The readers of compressed-texture containers: PVR versions 2 and 3, PKM (ETC1), DDS (S3TC) and KTX (ATC).
// The headers come from outside: every size, count and offset is checked against the bytes present before use.
#include "engine/renderer/Image.h"

#include "engine/base/Configuration.h"
#include "engine/util/atitc.h"
#include "engine/util/etc1.h"
#include "engine/util/pvr.h"
#include "engine/util/s3tc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace engine {

namespace {

using backend::PixelFormat;

// Fixed header lengths of the three container kinds; each reader refuses data shorter than its
// header before reading any field.
constexpr int64_t kPvrHeaderSize = 52;
constexpr int64_t kDdsHeaderSize = 128;
constexpr int64_t kKtxHeaderSize = 64;
// Compared against the first little-endian word to recognise a version 3 file; version 2 is
// recognised instead by the bytes at offset 44.
constexpr uint32_t kPvr3Version = 0x03525650;
// Bit of the flags word at offset 4 that marks premultiplied alpha in a version 3 file.
constexpr uint32_t kPvr3PremultipliedFlag = 2;

// Assembles a little-endian word byte by byte, so the result depends on neither host byte order
// nor alignment of p: bytes 01 02 03 04 give 0x04030201.
uint32_t readLE32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Low word first: the four bytes at p form bits 0–31 and the next four form bits 32–63.
uint64_t readLE64(const unsigned char* p)
{
    return uint64_t(readLE32(p)) | uint64_t(readLE32(p + 4)) << 32;
}

// Zero, or anything above Image::MAX_DIMENSION on either side, is refused before any buffer size
// is computed from the two values.
bool dimensionsAreSane(uint32_t width, uint32_t height)
{
    return width > 0 && height > 0 && width <= uint32_t(Image::MAX_DIMENSION) &&
           height <= uint32_t(Image::MAX_DIMENSION);
}

// A power of two has a single set bit, so value & (value - 1) clears it to zero: 64 & 63 is 0,
// while 48 & 47 is 32. Zero is ruled out first, since 0 & (0 - 1) is also 0.
bool isPowerOfTwo(uint32_t value)
{
    return value != 0 && (value & (value - 1)) == 0;
}

// True only for the four PVRTC variants; devicePixelFormat uses it to pick a fallback when the
// device lacks PVRTC.
bool isPvrtc(PixelFormat format)
{
    return format == PixelFormat::PVRTC4 || format == PixelFormat::PVRTC4A || format == PixelFormat::PVRTC2 ||
           format == PixelFormat::PVRTC2A;
}

// Bits per pixel from the pixel-format table of textures; 0 for a format outside it.
int tableBitsPerPixel(PixelFormat format)
{
    const auto& table = Texture2D::getPixelFormatInfoMap();
    const auto found = table.find(format);
    return found != table.end() ? found->second.bpp : 0;
}

// How one PVR level is laid out and read.
struct PvrLevelKind
{
    int64_t blockSize;   // pixels per block
    uint32_t blockWidth; // pixels across a block
    int bitsPerPixel;
    // Which decoder readPvrLevels runs on the level; NONE keeps the bytes as they are and points
    // the level into them.
    enum class Decode { NONE, PVRTC2, PVRTC4, ETC1 } decode;
};

// Rounds up to whole 4-pixel blocks in 64 bits, so adding 3 cannot wrap: 1 to 4 give 1, 5 gives 2,
// 100 gives 25.
int64_t ceilDiv4(uint32_t value)
{
    return (int64_t(value) + 3) / 4;
}

} // namespace

// Swaps a compressed format the device cannot sample for the uncompressed one its levels are
// decoded into: PVRTC becomes RGBA8888 and ETC becomes RGB888. Any other format comes back
// unchanged. Both PVR readers call it before looking up bits per pixel, so that value and
// _pixelFormat follow what the device takes.
PixelFormat Image::devicePixelFormat(PixelFormat format)
{
    Configuration* config = Configuration::getInstance();
    if (isPvrtc(format) && !config->supportsPVRTC()) {
        return PixelFormat::RGBA8888;
    }
    if (format == PixelFormat::ETC && !config->supportsETC()) {
        return PixelFormat::RGB888;
    }
    return format;
}

// Keyed by the low byte of the version 2 flags word; a byte with no entry makes decodePvrV2 refuse
// the file. The map is built once, on the first call.
const std::map<uint8_t, PixelFormat>& Image::pvr2FormatTable()
{
    static const std::map<uint8_t, PixelFormat> table = {
        {0x1A, PixelFormat::BGRA8888}, {0x12, PixelFormat::RGBA8888}, {0x10, PixelFormat::RGBA4444},
        {0x11, PixelFormat::RGB5A1},   {0x13, PixelFormat::RGB565},   {0x15, PixelFormat::RGB888},
        {0x1B, PixelFormat::A8},       {0x16, PixelFormat::I8},       {0x17, PixelFormat::AI88},
        {0x18, PixelFormat::PVRTC2A},  {0x19, PixelFormat::PVRTC4A},
    };
    return table;
}

// Keyed by the whole 64-bit pixel-format field at offset 8 of a version 3 header, matched exactly.
// The small keys name the compressed formats and the wide ones the uncompressed layouts.
const std::map<uint64_t, PixelFormat>& Image::pvr3FormatTable()
{
    static const std::map<uint64_t, PixelFormat> table = {
        {0x0808080861726762ULL, PixelFormat::BGRA8888}, {0x0808080861626772ULL, PixelFormat::RGBA8888},
        {0x0404040461626772ULL, PixelFormat::RGBA4444}, {0x0105050561626772ULL, PixelFormat::RGB5A1},
        {0x0005060500626772ULL, PixelFormat::RGB565},   {0x0008080800626772ULL, PixelFormat::RGB888},
        {0x0000000800000061ULL, PixelFormat::A8},       {0x000000080000006CULL, PixelFormat::I8},
        {0x000008080000616CULL, PixelFormat::AI88},     {0, PixelFormat::PVRTC2},
        {1, PixelFormat::PVRTC2A},                      {2, PixelFormat::PVRTC4},
        {3, PixelFormat::PVRTC4A},                      {6, PixelFormat::ETC},
    };
    return table;
}

// Tries version 2 first, then version 3. The first reader's error is saved before reset() so it
// can be put back if the second reader also fails.
bool Image::decodePvr(const unsigned char* data, int64_t dataLen)
{
    if (decodePvrV2(data, dataLen)) {
        return true;
    }
    const std::string reason = _error;
    reset();
    if (decodePvrV3(data, dataLen)) {
        return true;
    }
    // A version 2 file refused for its own reason says so rather than the version 3 reader's complaint.
    if (dataLen >= kPvrHeaderSize && std::memcmp(data + 44, "PVR!", 4) == 0) {
        _error = reason;
    }
    return false;
}

namespace {

// Fills the levels of a PVR file from its pixel bytes. The levels either point into the copy (which the image then
// owns as its data) or are decoded into buffers of their own.
struct PvrLevels
{
    // The pixel bytes after the header, and after any metadata; NONE levels point straight into
    // them.
    const unsigned char* bytes;
    // Bytes the levels may use. The version 2 reader passes its header's declared length here
    // rather than everything present.
    int64_t length;
    // Size of the first level; readPvrLevels halves it for each further level.
    uint32_t width;
    uint32_t height;
    PvrLevelKind kind;
    int levelLimit; // levels to read; 0 reads until the bytes end
};

} // namespace

// Shared by both PVR versions: walks the levels, bounding each by the bytes left. False with the reason set.
static bool readPvrLevels(const PvrLevels& in, Texture2D::MipmapInfo* mipmaps, int* levelCount, bool* unpacked,
                          std::string* error)
{
    // Each pass sizes one level from the current width and height, checks it against the bytes
    // left, fills mipmaps[count], then halves both sides but never below 1.
    uint32_t width = in.width;
    uint32_t height = in.height;
    int64_t offset = 0;
    int count = 0;
    for (;;) {
        // With a level limit (version 3), exactly that many levels are read. Without one (version
        // 2), reading stops once the bytes are used up.
        if (in.levelLimit > 0 ? count >= in.levelLimit : offset >= in.length) {
            break;
        }
        // Checked before the level is written, so mipmaps is never indexed past Image::MAX_MIPMAPS
        // entries.
        if (count >= Image::MAX_MIPMAPS) {
            *error = "more than 16 levels";
            return false;
        }
        // Reachable only with a level limit, when the header asks for more levels than the bytes
        // hold.
        if (offset >= in.length) {
            *error = "a level lies past the end of the data";
            return false;
        }
        // Block counts: PVRTC4 blocks are 4×4 and PVRTC2 blocks 8×4, so a 64×64 PVRTC4 level has
        // 16×16 blocks. Uncompressed kinds use blockWidth 1, so each pixel counts as a block.
        int64_t widthBlocks = width;
        int64_t heightBlocks = height;
        if (in.kind.blockWidth > 1) {
            widthBlocks = width / in.kind.blockWidth;
            heightBlocks = height / 4;
        }
        // Every level is padded to at least two blocks each way, so a 1×1 or 4×4 PVRTC4 level
        // still takes 2×2 blocks.
        widthBlocks = std::max<int64_t>(widthBlocks, 2);
        heightBlocks = std::max<int64_t>(heightBlocks, 2);
        // Blocks times bytes per block. PVRTC4 {16, 4, 4} has 8 bytes a block, so 64×64 gives
        // 16×16×8 = 2048 and 4×4 gives 2×2×8 = 32. PVRTC2 {32, 8, 2} at 64×64 gives 8×16×8 = 1024.
        // A 16-bit NONE level of 1×1 is padded to 2×2×2 = 8 bytes.
        const int64_t levelSize = widthBlocks * heightBlocks * (in.kind.blockSize * in.kind.bitsPerPixel / 8);
        // The last level may be cut short by the end of the bytes; each case below decides how
        // much shortfall it accepts.
        const int64_t levelLength = std::min(levelSize, in.length - offset);
        const unsigned char* levelBytes = in.bytes + offset;

        Texture2D::MipmapInfo& level = mipmaps[count];
        switch (in.kind.decode) {
        case PvrLevelKind::Decode::PVRTC2:
        case PvrLevelKind::Decode::PVRTC4: {
            // The decoder reads the whole grid of at least two blocks each way, in an order made for powers of two.
            if (levelLength < levelSize || !isPowerOfTwo(width) || !isPowerOfTwo(height)) {
                *error = levelLength < levelSize ? "a PVRTC level is shorter than its blocks"
                                                 : "a PVRTC level is not a power of two";
                return false;
            }
            // Decompressed to four bytes a pixel; the size_t product avoids int arithmetic on
            // width × height × 4.
            const size_t outLength = size_t(width) * height * 4;
            // Nothrow new turns a failed allocation into an error return rather than an exception.
            auto* out = new (std::nothrow) unsigned char[outLength];
            if (out == nullptr) {
                *error = "no memory for the pixels";
                return false;
            }
            // The last argument selects 2-bit decoding for PVRTC2 levels.
            pvrtcDecompress(levelBytes, width, height, out, in.kind.decode == PvrLevelKind::Decode::PVRTC2);
            *unpacked = true;
            // The level now owns the new buffer, and _unpack tells the caller to drop the packed
            // copy and take level 0 as the image data.
            level.address = out;
            level.len = int(outLength);
            break;
        }
        case PvrLevelKind::Decode::ETC1: {
            // The bound comes from etc1EncodedDataSize rather than the padded levelSize, so a
            // level holding exactly its blocks is accepted.
            if (levelLength < int64_t(etc1EncodedDataSize(width, height))) {
                *error = "an ETC1 level is shorter than its blocks";
                return false;
            }
            // Three bytes a pixel, rows width × 3 bytes apart, matching the pitch passed to
            // etc1DecodeImage.
            const size_t outLength = size_t(width) * height * 3;
            auto* out = new (std::nothrow) unsigned char[outLength];
            if (out == nullptr) {
                *error = "no memory for the pixels";
                return false;
            }
            // Owned by the image from here, so a failure below frees it with the other levels.
            *unpacked = true;
            level.address = out;
            level.len = int(outLength);
            if (etc1DecodeImage(levelBytes, out, width, height, 3, width * 3) != 0) {
                // Counting the failed level as well makes *levelCount cover the buffer already
                // stored in mipmaps[count].
                ++count;
                *levelCount = count;
                *error = "the ETC1 blocks cannot be decoded";
                return false;
            }
            break;
        }
        case PvrLevelKind::Decode::NONE:
            // Every pixel of the level must be there; only the padding to two blocks may be cut short.
            if (levelLength < int64_t(width) * height * in.kind.bitsPerPixel / 8) {
                *error = "a level is shorter than its pixels";
                return false;
            }
            // The level points into the copy, which becomes _data since nothing was unpacked. The
            // buffer was allocated writable; the const only comes from PvrLevels.
            level.address = const_cast<unsigned char*>(levelBytes);
            // The length includes whatever padding is present, up to levelSize.
            level.len = int(levelLength);
            break;
        }
        // *levelCount is kept current after every level, so a failure later still reports each
        // level already filled.
        ++count;
        *levelCount = count;
        // The next level starts right after this one's bytes. A cut-short level uses up the bytes,
        // so a version 2 read stops on the next pass.
        offset += levelLength;
        // Halving clamps at 1, so a 4×1 level is followed by 2×1 and then 1×1.
        width = std::max<uint32_t>(width >> 1, 1);
        height = std::max<uint32_t>(height >> 1, 1);
    }
    *levelCount = count;
    // Only possible when a version 2 header declares zero bytes. A version 3 limit is at least 1
    // and either fills a level or fails above.
    if (count == 0) {
        *error = "no levels";
        return false;
    }
    return true;
}

// Reads a version 2 header and checks the size, device support and declared length. It then copies
// everything after the header and lets readPvrLevels fill the levels from the declared bytes. On
// success _data is either that copy or, when levels were decoded, level 0's own buffer.
bool Image::decodePvrV2(const unsigned char* data, int64_t dataLen)
{
    // The marker at offset 44 is the only identification a version 2 header has.
    if (data == nullptr || dataLen < kPvrHeaderSize || std::memcmp(data + 44, "PVR!", 4) != 0) {
        _error = "not a PVR version 2 file";
        return false;
    }
    Configuration* config = Configuration::getInstance();
    // Version 2 carries no flag of its own, so the setting from getPVRImagesHavePremultipliedAlpha
    // applies.
    _hasPremultipliedAlpha = getPVRImagesHavePremultipliedAlpha();

    // Height is stored before width in this header.
    const uint32_t height = readLE32(data + 4);
    const uint32_t width = readLE32(data + 8);
    // Only the low byte of the flags word names the pixel type.
    const uint8_t pixelType = uint8_t(readLE32(data + 16) & 0xFF);
    const uint32_t declaredLength = readLE32(data + 20);
    if (!dimensionsAreSane(width, height)) {
        _error = "the size is out of range";
        return false;
    }
    // A device without non-power-of-two textures refuses, for example, a 100×64 image here, before
    // any copying.
    if (!config->supportsNPOT() && (!isPowerOfTwo(width) || !isPowerOfTwo(height))) {
        _error = "the device needs a power-of-two size";
        return false;
    }
    const auto found = pvr2FormatTable().find(pixelType);
    if (found == pvr2FormatTable().end()) {
        _error = "unknown pixel type";
        return false;
    }
    const PixelFormat format = devicePixelFormat(found->second);
    // Taken after devicePixelFormat, so a PVRTC file on a device without PVRTC is given the
    // table's bits for the fallback format.
    const int bitsPerPixel = tableBitsPerPixel(format);
    if (bitsPerPixel == 0) {
        _error = "the device samples this pixel format itself";
        return false;
    }
    // Tested on the raw type, since devicePixelFormat leaves BGRA8888 unchanged.
    if (pixelType == 0x1A && !config->supportsBGRA8888()) {
        _error = "the device has no BGRA8888";
        return false;
    }
    const int64_t present = dataLen - kPvrHeaderSize;
    // Compared in 64 bits so a declared length near 2^32 cannot wrap. The levels are then read
    // only from the declared bytes.
    if (int64_t(declaredLength) > present) {
        _error = "the header's data length runs past the file";
        return false;
    }

    // Uncompressed types take one pixel per block, with bits per pixel from the table; the two
    // PVRTC types use fixed block shapes.
    PvrLevelKind kind{1, 1, bitsPerPixel, PvrLevelKind::Decode::NONE};
    if (pixelType == 0x19) {
        kind = {16, 4, 4, PvrLevelKind::Decode::PVRTC4};
    } else if (pixelType == 0x18) {
        kind = {32, 8, 2, PvrLevelKind::Decode::PVRTC2};
    }

    // At least one byte, so malloc is never asked for zero, whose null result could pass for
    // running out of memory.
    auto* copy = static_cast<unsigned char*>(std::malloc(size_t(std::max<int64_t>(present, 1))));
    if (copy == nullptr) {
        _error = "no memory for the data";
        return false;
    }
    // The image owns a copy, so the caller's buffer need not outlive it.
    std::memcpy(copy, data + kPvrHeaderSize, size_t(present));
    _width = int(width);
    _height = int(height);
    _pixelFormat = format;
    // levelLimit 0 means version 2 counts its levels by reading until the declared bytes run out.
    const PvrLevels levels{copy, int64_t(declaredLength), width, height, kind, 0};
    if (!readPvrLevels(levels, _mipmaps, &_numberOfMipmaps, &_unpack, &_error)) {
        // Only the copy is freed here; decoded level buffers already stored stay in _mipmaps,
        // counted by _numberOfMipmaps.
        std::free(copy);
        return false;
    }
    // Decoded levels have buffers of their own, so the packed copy is no longer needed and level 0
    // stands as the image data.
    if (_unpack) {
        std::free(copy);
        _data = _mipmaps[0].address;
        _dataLen = _mipmaps[0].len;
    } else {
        _data = copy;
        // _dataLen covers everything after the header, even bytes beyond the declared length.
        _dataLen = present;
    }
    return true;
}

// Version 3 puts a version word first and fixes the level count in the header; metadata between
// header and pixels is skipped. Format, size, metadata length and level count are all checked
// before any allocation. Then the same level walk as version 2 runs, with an exact level limit.
bool Image::decodePvrV3(const unsigned char* data, int64_t dataLen)
{
    if (data == nullptr || dataLen < kPvrHeaderSize || readLE32(data) != kPvr3Version) {
        _error = "not a PVR version 3 file";
        return false;
    }
    Configuration* config = Configuration::getInstance();
    // Fields at fixed offsets of the 52-byte header; height again comes before width.
    const uint32_t flags = readLE32(data + 4);
    const uint64_t code = readLE64(data + 8);
    const uint32_t height = readLE32(data + 24);
    const uint32_t width = readLE32(data + 28);
    const uint32_t mipmapCount = readLE32(data + 44);
    const uint32_t metadataLength = readLE32(data + 48);

    const auto& table = pvr3FormatTable();
    const auto found = table.find(code);
    // These three codes have no table entry, so they are refused either way; they only pick a
    // clearer message.
    const bool dxt = code == 7 || code == 9 || code == 11;
    // BGRA8888 on a device without it is refused here, as version 2 does.
    if (found == table.end() || (found->second == PixelFormat::BGRA8888 && !config->supportsBGRA8888())) {
        _error = dxt ? "DXT levels in a PVR file are not read" : "unknown or unsupported pixel format";
        return false;
    }
    const PixelFormat format = devicePixelFormat(found->second);
    const int bitsPerPixel = tableBitsPerPixel(format);
    if (bitsPerPixel == 0) {
        _error = "the device samples this pixel format itself";
        return false;
    }
    if (!dimensionsAreSane(width, height)) {
        _error = "the size is out of range";
        return false;
    }
    // Metadata is bounded in 64 bits by the bytes after the header, so present below can be 0 but
    // never negative.
    if (int64_t(metadataLength) > dataLen - kPvrHeaderSize) {
        _error = "the metadata runs past the file";
        return false;
    }
    // A zero count would read no level, and more than MAX_MIPMAPS would overrun _mipmaps.
    if (mipmapCount == 0 || mipmapCount > uint32_t(MAX_MIPMAPS)) {
        _error = "the level count is out of range";
        return false;
    }
    // This only ever sets the flag; a clear bit leaves _hasPremultipliedAlpha as it was.
    if ((flags & kPvr3PremultipliedFlag) != 0) {
        _hasPremultipliedAlpha = true;
    }

    // Codes 0 and 1 get PVRTC2 blocks, 2 and 3 PVRTC4, and 6 ETC1 blocks of 16 pixels at 4 bits.
    // Any other code is read uncompressed.
    PvrLevelKind kind{1, 1, bitsPerPixel, PvrLevelKind::Decode::NONE};
    if (code == 0 || code == 1) {
        kind = {32, 8, 2, PvrLevelKind::Decode::PVRTC2};
    } else if (code == 2 || code == 3) {
        kind = {16, 4, 4, PvrLevelKind::Decode::PVRTC4};
    } else if (code == 6) {
        kind = {16, 4, 4, PvrLevelKind::Decode::ETC1};
    }

    // Pixel bytes start after the header and the metadata, and all of them are open to the levels,
    // unlike version 2's declared length.
    const int64_t present = dataLen - kPvrHeaderSize - int64_t(metadataLength);
    auto* copy = static_cast<unsigned char*>(std::malloc(size_t(std::max<int64_t>(present, 1))));
    if (copy == nullptr) {
        _error = "no memory for the data";
        return false;
    }
    std::memcpy(copy, data + kPvrHeaderSize + metadataLength, size_t(present));
    _width = int(width);
    _height = int(height);
    _pixelFormat = format;
    // The header's level count becomes the limit, so readPvrLevels reads exactly that many levels
    // or fails.
    const PvrLevels levels{copy, present, width, height, kind, int(mipmapCount)};
    if (!readPvrLevels(levels, _mipmaps, &_numberOfMipmaps, &_unpack, &_error)) {
        std::free(copy);
        return false;
    }
    if (_unpack) {
        std::free(copy);
        _data = _mipmaps[0].address;
        _dataLen = _mipmaps[0].len;
    } else {
        _data = copy;
        _dataLen = present;
    }
    return true;
}

// Reads a PKM file holding one ETC1 level. A device with ETC keeps the blocks as they are;
// otherwise they are decoded into RGB888 here. Either way the image owns its own buffer.
bool Image::decodeEtc(const unsigned char* data, int64_t dataLen)
{
    // The length check comes first, so etc1PkmIsValid and the size getters are only handed a full
    // header.
    if (data == nullptr || dataLen < int64_t(ETC_PKM_HEADER_SIZE) || !etc1PkmIsValid(data)) {
        _error = "not a PKM file";
        return false;
    }
    const uint32_t width = etc1PkmGetWidth(data);
    const uint32_t height = etc1PkmGetHeight(data);
    if (!dimensionsAreSane(width, height)) {
        _error = "the size is out of range";
        return false;
    }
    const int64_t present = dataLen - ETC_PKM_HEADER_SIZE;
    // Every block the size needs must be present before either branch reads the blocks.
    if (present < int64_t(etc1EncodedDataSize(width, height))) {
        _error = "the blocks are shorter than the size needs";
        return false;
    }
    _width = int(width);
    _height = int(height);
    if (Configuration::getInstance()->supportsETC()) {
        auto* copy = static_cast<unsigned char*>(std::malloc(size_t(present)));
        if (copy == nullptr) {
            _error = "no memory for the data";
            return false;
        }
        std::memcpy(copy, data + ETC_PKM_HEADER_SIZE, size_t(present));
        _pixelFormat = PixelFormat::ETC;
        _data = copy;
        _dataLen = present;
        return true;
    }
    // Three bytes a pixel: a 256×128 image needs 256 × 3 × 128 = 98304 bytes.
    const size_t length = size_t(width) * 3 * height;
    auto* pixels = static_cast<unsigned char*>(std::malloc(length));
    if (pixels == nullptr) {
        _error = "no memory for the pixels";
        return false;
    }
    // Rows are width × 3 bytes apart, packed with no padding.
    if (etc1DecodeImage(data + ETC_PKM_HEADER_SIZE, pixels, width, height, 3, width * 3) != 0) {
        // The pixels are freed on failure, leaving _data as it was.
        std::free(pixels);
        _error = "the ETC1 blocks cannot be decoded";
        return false;
    }
    _pixelFormat = PixelFormat::RGB888;
    _data = pixels;
    _dataLen = int64_t(length);
    return true;
}

namespace {

// One level of a DDS or KTX file: its size and where its blocks start among the pixel bytes.
struct BlockLevel
{
    uint32_t width;
    uint32_t height;
    // Counted from the start of the pixel bytes, not of the file.
    int64_t offset;
    int64_t size;
};

// Lays out up to levelCount levels of blockBytes-sized 4 × 4 blocks from offset 0, each followed by gap bytes,
// stopping early when both dimensions would halve to zero. False when a level lies past the bytes present.
bool layOutBlockLevels(uint32_t width, uint32_t height, int levelCount, int64_t blockBytes, int64_t gap,
                       int64_t present, BlockLevel* levels, int* made)
{
    // Offsets advance by each level's size plus the gap; the gap after the last level is not
    // checked against present.
    int64_t offset = 0;
    int count = 0;
    // Stops on the level count or when both sides have halved to zero. For example, 8×2 gives 8×2,
    // 4×1, 2×1 (height 0 clamped to 1) and 1×1, then ends.
    for (; count < levelCount && (width != 0 || height != 0); ++count) {
        const uint32_t w = std::max<uint32_t>(width, 1);
        const uint32_t h = std::max<uint32_t>(height, 1);
        // Whole blocks: a 100×60 DXT1 level at 8 bytes a block is 15 × 25 × 8 = 3000 bytes, and
        // its 50×30 successor is 8 × 13 × 8 = 832.
        const int64_t size = ceilDiv4(h) * ceilDiv4(w) * blockBytes;
        if (offset + size > present) {
            return false;
        }
        levels[count] = {w, h, offset, size};
        offset += size + gap;
        width >>= 1;
        height >>= 1;
    }
    *made = count;
    return count > 0;
}

} // namespace

// Either points the levels into the copied blocks (the device samples them) or decodes each into RGBA8888.
template <typename Decode>
static bool fillBlockLevels(const unsigned char* pixelBytes, int64_t present, const BlockLevel* levels, int count,
                            bool compressed, Decode&& decode, unsigned char** data, int64_t* dataLen,
                            Texture2D::MipmapInfo* mipmaps)
{
    // Copies every byte after the header so each level can point into the copy at its offset; the
    // copy becomes the image data.
    if (compressed) {
        auto* copy = static_cast<unsigned char*>(std::malloc(size_t(std::max<int64_t>(present, 1))));
        if (copy == nullptr) {
            return false;
        }
        std::memcpy(copy, pixelBytes, size_t(present));
        for (int i = 0; i < count; ++i) {
            mipmaps[i] = {copy + levels[i].offset, int(levels[i].size)};
        }
        *data = copy;
        *dataLen = present;
        return true;
    }
    // Decoded levels lie back to back at 4 bytes a pixel: 100×60 plus a 50×30 level needs 24000 +
    // 6000 = 30000 bytes.
    int64_t total = 0;
    for (int i = 0; i < count; ++i) {
        total += int64_t(levels[i].width) * levels[i].height * 4;
    }
    auto* pixels = static_cast<unsigned char*>(std::calloc(size_t(total), 1));
    if (pixels == nullptr) {
        return false;
    }
    int64_t at = 0;
    for (int i = 0; i < count; ++i) {
        const int64_t length = int64_t(levels[i].width) * levels[i].height * 4;
        // The buffer is zeroed, so pixels the decoder leaves (a last partial block) stay zero.
        decode(pixelBytes + levels[i].offset, pixels + at, levels[i].width, levels[i].height);
        // Each level's address points into the one buffer, which the image then owns as _data.
        mipmaps[i] = {pixels + at, int(length)};
        at += length;
    }
    *data = pixels;
    *dataLen = total;
    return true;
}

// Reads a DDS file of DXT1, DXT3 or DXT5 blocks. The four-character code picks the decoder and
// format. Levels are laid out at 8 bytes a block for DXT1 and 16 for the others. fillBlockLevels
// then either keeps them or, on a device without S3TC, decodes them to RGBA8888.
bool Image::decodeS3tc(const unsigned char* data, int64_t dataLen)
{
    if (data == nullptr || dataLen < kDdsHeaderSize) {
        _error = "shorter than a DDS header";
        return false;
    }
    // Height comes before width; the level count is at offset 28 and the four-character code at
    // 84.
    const uint32_t height = readLE32(data + 12);
    const uint32_t width = readLE32(data + 16);
    const uint32_t mipmapCount = readLE32(data + 28);
    const unsigned char* fourCC = data + 84;
    S3TCDecodeFlag flag;
    PixelFormat compressedFormat;
    if (std::memcmp(fourCC, "DXT1", 4) == 0) {
        flag = S3TCDecodeFlag::DXT1;
        compressedFormat = PixelFormat::S3TC_DXT1;
    } else if (std::memcmp(fourCC, "DXT3", 4) == 0) {
        flag = S3TCDecodeFlag::DXT3;
        compressedFormat = PixelFormat::S3TC_DXT3;
    } else if (std::memcmp(fourCC, "DXT5", 4) == 0) {
        flag = S3TCDecodeFlag::DXT5;
        compressedFormat = PixelFormat::S3TC_DXT5;
    } else {
        _error = "not DXT1, DXT3 or DXT5 blocks";
        return false;
    }
    if (!dimensionsAreSane(width, height)) {
        _error = "the size is out of range";
        return false;
    }
    // A count of 0 or 1 means one level. Larger counts are capped at MAX_MIPMAPS + 1 before the
    // int cast, so a huge field cannot turn negative and still fails the check below.
    const int levelCount = mipmapCount < 2 ? 1 : int(std::min<uint32_t>(mipmapCount, MAX_MIPMAPS + 1));
    if (levelCount > MAX_MIPMAPS) {
        _error = "more than 16 levels";
        return false;
    }
    const int64_t present = dataLen - kDdsHeaderSize;
    BlockLevel levels[MAX_MIPMAPS];
    int count = 0;
    // No gap: DDS levels follow one another directly.
    if (!layOutBlockLevels(width, height, levelCount, flag == S3TCDecodeFlag::DXT1 ? 8 : 16, 0, present, levels,
                           &count)) {
        _error = "the levels run past the file";
        return false;
    }
    // Decides both the path fillBlockLevels takes and the format recorded below.
    const bool compressed = Configuration::getInstance()->supportsS3TC();
    auto decode = [flag](const unsigned char* in, unsigned char* out, uint32_t w, uint32_t h) {
        s3tcDecode(in, out, w, h, flag);
    };
    if (!fillBlockLevels(data + kDdsHeaderSize, present, levels, count, compressed, decode, &_data, &_dataLen,
                         _mipmaps)) {
        _error = "no memory for the pixels";
        return false;
    }
    // The image fields are set only after the levels succeed, so a refused file leaves size, level
    // count and format untouched.
    _width = int(width);
    _height = int(height);
    _numberOfMipmaps = count;
    _pixelFormat = compressed ? compressedFormat : PixelFormat::RGBA8888;
    return true;
}

// Reads a KTX file of ATC blocks. After the 64-byte header come the key/value data and, before
// each level, a 4-byte size field. These size fields are skipped by position, not read, and the
// levels are laid out from the format's block size. As with DDS, fillBlockLevels keeps or decodes
// them.
bool Image::decodeAtitc(const unsigned char* data, int64_t dataLen)
{
    if (data == nullptr || dataLen < kKtxHeaderSize) {
        _error = "shorter than a KTX header";
        return false;
    }
    // Fixed offsets of the KTX header; the key/value length at 60 says how many bytes to skip.
    const uint32_t internalFormat = readLE32(data + 28);
    const uint32_t width = readLE32(data + 36);
    const uint32_t height = readLE32(data + 40);
    const uint32_t levelCountField = readLE32(data + 56);
    const uint32_t keyValueLength = readLE32(data + 60);
    // The 4 extra bytes are the first level's size field, which must also fit.
    if (int64_t(keyValueLength) > dataLen - kKtxHeaderSize - 4) {
        _error = "the key/value data runs past the file";
        return false;
    }
    int64_t blockBytes = 0;
    ATITCDecodeFlag flag;
    PixelFormat compressedFormat;
    // Each accepted value picks a block size of 8 or 16 bytes and the matching decoder flag; any
    // other value is refused.
    switch (internalFormat) {
    case 0x87EE:
        blockBytes = 16;
        flag = ATITCDecodeFlag::ATC_INTERPOLATED_ALPHA;
        compressedFormat = PixelFormat::ATC_INTERPOLATED_ALPHA;
        break;
    case 0x8C92:
        blockBytes = 8;
        flag = ATITCDecodeFlag::ATC_RGB;
        compressedFormat = PixelFormat::ATC_RGB;
        break;
    case 0x8C93:
        blockBytes = 16;
        flag = ATITCDecodeFlag::ATC_EXPLICIT_ALPHA;
        compressedFormat = PixelFormat::ATC_EXPLICIT_ALPHA;
        break;
    default:
        _error = "not ATC blocks";
        return false;
    }
    if (!dimensionsAreSane(width, height)) {
        _error = "the size is out of range";
        return false;
    }
    // A count of 0 asks for one level whose smaller ones the GPU would make.
    if (levelCountField > uint32_t(MAX_MIPMAPS)) {
        _error = "more than 16 levels";
        return false;
    }
    // A field of 0 or 1 lays out one level; 5 lays out up to five.
    const int levelCount = std::max<int>(int(levelCountField), 1);
    // The first level's blocks begin after the header, the key/value data and that level's 4-byte
    // size field.
    const int64_t start = kKtxHeaderSize + int64_t(keyValueLength) + 4;
    const int64_t present = dataLen - start;
    BlockLevel levels[MAX_MIPMAPS];
    int count = 0;
    // Each level after the first is preceded by its own 4-byte size.
    if (!layOutBlockLevels(width, height, levelCount, blockBytes, 4, present, levels, &count)) {
        _error = "the levels run past the file";
        return false;
    }
    const bool compressed = Configuration::getInstance()->supportsATITC();
    auto decode = [flag](const unsigned char* in, unsigned char* out, uint32_t w, uint32_t h) {
        atitc_decode(in, out, w, h, flag);
    };
    if (!fillBlockLevels(data + start, present, levels, count, compressed, decode, &_data, &_dataLen, _mipmaps)) {
        _error = "no memory for the pixels";
        return false;
    }
    _width = int(width);
    _height = int(height);
    _numberOfMipmaps = count;
    _pixelFormat = compressed ? compressedFormat : PixelFormat::RGBA8888;
    return true;
}

} // namespace engine
