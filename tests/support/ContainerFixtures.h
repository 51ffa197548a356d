// Compressed-texture containers written by the tests themselves: PVR versions 2 and 3, PKM, DDS and KTX headers
// around block bytes the test chooses, so each case states the layout a reader must find.
#pragma once

#include "engine/util/etc1.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace testsupport {

using ContainerBytes = std::vector<unsigned char>;

// Writes value as four little-endian bytes starting at at, lowest byte first, so 52 becomes 0x34
// 0x00 0x00 0x00. Indexing does not grow the vector, so out must already hold at least at + 4
// bytes.
inline void putLE32(ContainerBytes& out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        out[at + i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

// count × size bytes of a repeating pattern that no reader treats specially.
inline ContainerBytes patternBlocks(size_t count, size_t size, unsigned seed = 11)
{
    ContainerBytes out(count * size);
    for (size_t i = 0; i < out.size(); ++i) {
        // The cast keeps the low eight bits of i * 37 + seed, so with seed 11 the bytes run 11,
        // 48, 85 and so on. Because 37 is odd, any 256 bytes in a row take every byte value once.
        out[i] = static_cast<unsigned char>(i * 37 + seed);
    }
    return out;
}

// declaredLength < 0 writes the real length of data.
inline ContainerBytes makePvr2(uint32_t width, uint32_t height, uint8_t pixelType, const ContainerBytes& data,
                               int64_t declaredLength = -1)
{
    // The header is 52 zeroed bytes; only the fields written below get values, and the data
    // follows directly after offset 52.
    ContainerBytes out(52, 0);
    putLE32(out, 0, 52);
    putLE32(out, 4, height);
    putLE32(out, 8, width);
    putLE32(out, 16, pixelType);
    // A declaredLength of 0 or more is written as given, so a test can declare, for example, 1000
    // bytes while appending only 16.
    putLE32(out, 20, declaredLength < 0 ? uint32_t(data.size()) : uint32_t(declaredLength));
    std::memcpy(out.data() + 44, "PVR!", 4);
    putLE32(out, 48, 1);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// metadataLength < 0 writes the real length of metadata.
inline ContainerBytes makePvr3(uint32_t width, uint32_t height, uint64_t code, uint32_t levels,
                               const ContainerBytes& data, uint32_t flags = 0, const std::string& metadata = "",
                               int64_t metadataLength = -1)
{
    ContainerBytes out(52, 0);
    // A fixed identifier word goes at offset 0, and the flags go at offset 4.
    putLE32(out, 0, 0x03525650);
    putLE32(out, 4, flags);
    // The 64-bit code is split into two words: the low half goes at 8 and the high half at 12. For
    // example, 0x0000000100000002 writes 2, then 1.
    putLE32(out, 8, uint32_t(code));
    putLE32(out, 12, uint32_t(code >> 32));
    putLE32(out, 24, height);
    putLE32(out, 28, width);
    putLE32(out, 32, 1);
    putLE32(out, 36, 1);
    putLE32(out, 40, 1);
    putLE32(out, 44, levels);
    // The metadata comes before the block bytes, so a declared length that differs from
    // metadata.size() moves where a reader expects the data to start.
    putLE32(out, 48, metadataLength < 0 ? uint32_t(metadata.size()) : uint32_t(metadataLength));
    out.insert(out.end(), metadata.begin(), metadata.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

inline ContainerBytes makePkm(uint32_t width, uint32_t height, const ContainerBytes& blocks)
{
    // Both the header size and its contents come from the engine's own writer, so this container
    // matches what engine code produces.
    ContainerBytes out(engine::ETC_PKM_HEADER_SIZE);
    engine::etc1PkmFormatHeader(out.data(), width, height);
    out.insert(out.end(), blocks.begin(), blocks.end());
    return out;
}

inline ContainerBytes makeDds(uint32_t width, uint32_t height, const char* fourCC, uint32_t mipmaps,
                              const ContainerBytes& data)
{
    // The header is 128 bytes: "DDS " at offset 0, 124 at 4, height at 12, width at 16, mipmaps at
    // 28 and fourCC at 84. Exactly four bytes of fourCC are copied, so it needs no terminator but
    // must have four readable bytes.
    ContainerBytes out(128, 0);
    std::memcpy(out.data(), "DDS ", 4);
    putLE32(out, 4, 124);
    putLE32(out, 12, height);
    putLE32(out, 16, width);
    putLE32(out, 28, mipmaps);
    std::memcpy(out.data() + 84, fourCC, 4);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Each level is written after its 4-byte size.
inline ContainerBytes makeKtx(uint32_t width, uint32_t height, uint32_t internalFormat,
                              const std::vector<ContainerBytes>& levels, const std::string& keyValues = "",
                              int64_t levelCount = -1)
{
    static const unsigned char kMagic[12] = {0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB, '\r', '\n', 0x1A, '\n'};
    ContainerBytes out(64, 0);
    std::memcpy(out.data(), kMagic, 12);
    // Written little-endian, so the bytes at offset 12 read 01 02 03 04.
    putLE32(out, 12, 0x04030201);
    putLE32(out, 28, internalFormat);
    putLE32(out, 36, width);
    putLE32(out, 40, height);
    // A levelCount of 0 or more is written as given, so the count can disagree with the number of
    // levels actually appended.
    putLE32(out, 56, levelCount < 0 ? uint32_t(levels.size()) : uint32_t(levelCount));
    putLE32(out, 60, uint32_t(keyValues.size()));
    out.insert(out.end(), keyValues.begin(), keyValues.end());
    for (const ContainerBytes& level : levels) {
        // Each level gets a 4-byte size and then its bytes, with no padding. With no key values
        // and levels of 8 and 2 bytes, the sizes sit at 64 and 76, the data at 68 and 80, and the
        // total is 82 bytes.
        const size_t at = out.size();
        out.resize(at + 4);
        putLE32(out, at, uint32_t(level.size()));
        out.insert(out.end(), level.begin(), level.end());
    }
    return out;
}

} // namespace testsupport
