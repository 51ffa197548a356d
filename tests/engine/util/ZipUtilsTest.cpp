/*
 * Tests the engine's zlib-based decompression helpers. It covers zlib and gzip streams in memory,
 * the 16-byte CCZ container with its plain and scrambled forms, the scrambling key stream, and the
 * same forms read from files. Helper functions build every input with zlib's own deflate and a
 * hand-assembled CCZ header, and compare the inflated bytes to the original payload. Each failure
 * case starts the output pointer at a local sentinel, so a passing check proves the function reset
 * it to null. The scrambling key is process-wide state: each key test sets it first, and keyStream
 * reads whatever key was set last.
 */
#include "engine/util/ZipUtils.h"

#include "support/FileUtilsSandbox.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include <zlib.h>

using engine::ZipUtils;

namespace {

using Bytes = std::vector<unsigned char>;

// Deleter that releases returned buffers with std::free, so a Block frees them when a case ends,
// even after a failed ASSERT.
struct FreeBlock
{
    void operator()(unsigned char* block) const { std::free(block); }
};
using Block = std::unique_ptr<unsigned char, FreeBlock>;

// Compressible but not trivial data: a low-entropy pseudo-random sequence.
Bytes payload(size_t size)
{
    // Each byte is one of 16 letters from 'a', chosen by the state's bits above bit 15; the fixed
    // seed gives identical bytes for identical sizes.
    Bytes bytes(size);
    uint32_t state = 12345;
    for (auto& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<unsigned char>('a' + ((state >> 16) % 16));
    }
    return bytes;
}

// windowBits 15: zlib stream; 31: gzip stream; -15: raw deflate without header.
Bytes compress(const Bytes& data, int windowBits, const Bytes& dictionary = {})
{
    // Zero-initialising leaves zalloc, zfree and opaque null, so zlib uses its default allocator.
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    if (!dictionary.empty()) {
        // The dictionary's identifier goes into the zlib header, so inflating without that
        // dictionary cannot finish, which the "needs a preset dictionary" case relies on.
        deflateSetDictionary(&stream, dictionary.data(), static_cast<uInt>(dictionary.size()));
    }
    // deflateBound is zlib's worst-case size; the extra 64 bytes are margin so that one Z_FINISH
    // call can end the stream.
    Bytes out(deflateBound(&stream, data.size()) + 64);
    stream.next_in = const_cast<unsigned char*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    // A single call must finish the stream, which holds only because out was sized for all of it.
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Emits the low `bytes` bytes of value, most significant first: bigEndian(0x0102, 2) gives {0x01,
// 0x02}.
Bytes bigEndian(uint32_t value, int bytes)
{
    Bytes out;
    for (int i = bytes - 1; i >= 0; --i) {
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
    return out;
}

// Header layout is 4 signature bytes, a 2-byte type, a 2-byte version, 4 zero bytes and the 4-byte
// announced length, so the stream starts at byte 16; 5000 announced ends the header with 0x00 0x00
// 0x13 0x88.
Bytes ccz(const char* signature, uint16_t type, uint16_t version, uint32_t announced, const Bytes& stream)
{
    // Copies exactly four characters, never the terminator, so signature must point at four or
    // more.
    Bytes out(signature, signature + 4);
    for (const Bytes& part : {bigEndian(type, 2), bigEndian(version, 2), bigEndian(0, 4), bigEndian(announced, 4)}) {
        out.insert(out.end(), part.begin(), part.end());
    }
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

std::string text(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// The whole key stream of the current key, read back by unscrambling zeros: the first 512 words fully, the rest
// from every 64th word.
std::vector<uint32_t> keyStream()
{
    // 512 + 64 * 512 = 33280 words, just enough to reach the last sparse word at 512 + 64 * 511 =
    // 33216.
    std::vector<unsigned int> words(512 + 64 * 512, 0);
    ZipUtils::decodeEncodedPvr(words.data(), static_cast<int64_t>(words.size()));
    // The result holds 1024 words: the 512 dense ones, then word 512 + 64k for k from 0 to 511.
    std::vector<uint32_t> stream(words.begin(), words.begin() + 512);
    for (size_t k = 0; k < 512; ++k) {
        stream.push_back(words[512 + 64 * k]);
    }
    return stream;
}

// XXTEA (Corrected Block TEA) decryption, the inverse of the key-stream generation.
void xxteaDecrypt(std::vector<uint32_t>& v, const uint32_t key[4])
{
    const uint32_t n = static_cast<uint32_t>(v.size());
    const uint32_t delta = 0x9e3779b9;
    // With keyStream's 1024 words, 52 / n is 0 in integer division, so there are 6 rounds; sum
    // starts at rounds * delta and reaches 0 after the last.
    uint32_t rounds = 6 + 52 / n;
    uint32_t sum = rounds * delta;
    uint32_t y = v[0];
    uint32_t z;
    // Captures y and z by reference, so each call mixes whatever neighbours the loop last stored
    // there; the key word is picked by the low two bits of p xored with e.
    auto mx = [&](uint32_t p, uint32_t e) {
        return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z));
    };
    do {
        const uint32_t e = (sum >> 2) & 3;
        // Walks from the last word down to word 1, undoing encryption's order; y carries the
        // just-restored right neighbour, and starts as v[0] because word n-1 wraps around to it.
        for (uint32_t p = n - 1; p > 0; --p) {
            z = v[p - 1];
            y = v[p] -= mx(p, e);
        }
        // Word 0 goes last, with the last word as its wrap-around left neighbour.
        z = v[n - 1];
        y = v[0] -= mx(0, e);
        sum -= delta;
    } while (--rounds != 0);
}

TEST(ZipUtils, InflatesZlibAndGzipStreams)
{
    struct Case
    {
        const char* name;
        int windowBits;
        size_t size;
        int64_t hint;
    };
    const Case cases[] = {
        {"zlib", 15, 1000, 262144},
        {"gzip", 31, 1000, 262144},
        {"600 KiB through the default hint, grown twice", 15, 600 * 1024, 0},
        {"gzip from a one-byte hint", 31, 70000, 1},
        {"exactly the hint", 15, 4096, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes data = payload(c.size);
        Bytes stream = compress(data, c.windowBits);
        unsigned char* out = nullptr;
        // A hint of 0 selects inflateMemory, so that case goes through the function's own default
        // hint.
        const int64_t length = c.hint == 0
                                   ? ZipUtils::inflateMemory(stream.data(), stream.size(), &out)
                                   : ZipUtils::inflateMemoryWithHint(stream.data(), stream.size(), &out, c.hint);
        // Ownership is taken before the asserts so a failing case still frees the buffer.
        Block block(out);
        ASSERT_EQ(length, static_cast<int64_t>(c.size));
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(std::memcmp(out, data.data(), c.size), 0);
    }
}

TEST(ZipUtils, InflateMemoryFailsOnBrokenStreamsWithoutABuffer)
{
    const Bytes data = payload(100000);
    const Bytes zlib = compress(data, 15);
    const Bytes gzip = compress(data, 31);
    Bytes corrupted = zlib;
    // Flipping two bytes mid-stream breaks the deflate data or its Adler-32, and either way
    // inflation must fail.
    corrupted[corrupted.size() / 2] ^= 0xFF;
    corrupted[corrupted.size() / 2 + 1] ^= 0x55;
    Bytes badChecksum = zlib;
    // A zlib stream ends with its big-endian Adler-32, so this flips one bit of the checksum while
    // the data stays intact.
    badChecksum.back() ^= 1;
    struct Case
    {
        const char* name;
        Bytes input;
        int64_t hint;
    };
    const Case cases[] = {
        // A stream cut short must fail, not keep doubling its buffer.
        {"zlib cut in half", Bytes(zlib.begin(), zlib.begin() + zlib.size() / 2), 16},
        {"gzip without its trailer", Bytes(gzip.begin(), gzip.end() - 8), 262144},
        {"header only", Bytes(zlib.begin(), zlib.begin() + 2), 262144},
        {"corrupted deflate data", corrupted, 262144},
        {"wrong checksum", badChecksum, 262144},
        {"needs a preset dictionary", compress(data, 15, payload(100)), 262144},
        {"raw deflate without header", compress(data, -15), 262144},
        {"plain text", Bytes{'h', 'e', 'l', 'l', 'o'}, 262144},
        {"empty", Bytes{}, 262144},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes input = c.input;
        // A non-null start makes the null check prove the function cleared out rather than leaving
        // it alone.
        unsigned char sentinel = 0;
        unsigned char* out = &sentinel;
        EXPECT_EQ(ZipUtils::inflateMemoryWithHint(input.data(), input.size(), &out, c.hint), 0);
        EXPECT_EQ(out, nullptr);
    }
    unsigned char* out = nullptr;
    // A null input with a nonzero length must fail the same way.
    EXPECT_EQ(ZipUtils::inflateMemory(nullptr, 10, &out), 0);
    EXPECT_EQ(out, nullptr);
}

TEST(ZipUtils, RecognisesGzipAndCczBuffers)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        bool gzip;
        bool ccz;
    };
    const Case cases[] = {
        {"gzip magic alone", std::string("\x1F\x8B", 2), true, false},
        {"one byte of it", std::string("\x1F", 1), false, false},
        {"other magic", std::string("\x1F\x8C", 2), false, false},
        {"plain CCZ header", "CCZ!" + std::string(12, '\0'), false, true},
        {"scrambled CCZ header", "CCZp" + std::string(12, '\0'), false, true},
        {"15 bytes of CCZ", "CCZ!" + std::string(11, '\0'), false, false},
        {"other signature", "CCZx" + std::string(12, '\0'), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.bytes.data());
        EXPECT_EQ(ZipUtils::isGZipBuffer(bytes, c.bytes.size()), c.gzip);
        EXPECT_EQ(ZipUtils::isCCZBuffer(bytes, c.bytes.size()), c.ccz);
    }
}

TEST(ZipUtils, InflatesPlainCczOfVersionsUpToTwo)
{
    const Bytes data = payload(300000);
    const Bytes stream = compress(data, 15);
    // Versions 0 to 2 with compression type 0 are all accepted for the plain signature.
    for (uint16_t version : {0, 1, 2}) {
        SCOPED_TRACE(version);
        Bytes buffer = ccz("CCZ!", 0, version, static_cast<uint32_t>(data.size()), stream);
        unsigned char* out = nullptr;
        const int length = ZipUtils::inflateCCZBuffer(buffer.data(), buffer.size(), &out);
        Block block(out);
        ASSERT_EQ(length, static_cast<int>(data.size()));
        EXPECT_EQ(std::memcmp(out, data.data(), data.size()), 0);
    }
}

// CCZ failures return -1, unlike inflateMemory's 0, and must still leave out null.
TEST(ZipUtils, InflateCczRefusesBadHeadersAndLengths)
{
    const Bytes data = payload(5000);
    const Bytes stream = compress(data, 15);
    const uint32_t size = static_cast<uint32_t>(data.size());
    Bytes damaged = stream;
    damaged[damaged.size() / 2] ^= 0xFF;
    struct Case
    {
        const char* name;
        Bytes buffer;
    };
    const Case cases[] = {
        {"version 3", ccz("CCZ!", 0, 3, size, stream)},
        {"compression type 1", ccz("CCZ!", 1, 0, size, stream)},
        {"scrambled of version 1", ccz("CCZp", 0, 1, size, stream)},
        {"unknown signature", ccz("CCZ?", 0, 0, size, stream)},
        {"shorter than a header", Bytes{'C', 'C', 'Z', '!', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // The announced length must be exactly what the stream gives.
        {"announces one byte more", ccz("CCZ!", 0, 0, size + 1, stream)},
        {"announces one byte less", ccz("CCZ!", 0, 0, size - 1, stream)},
        {"announces 4 GiB", ccz("CCZ!", 0, 0, 0xFFFFFFFF, stream)},
        {"damaged stream", ccz("CCZ!", 0, 0, size, damaged)},
        {"gzip stream", ccz("CCZ!", 0, 0, size, compress(data, 31))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes buffer = c.buffer;
        unsigned char sentinel = 0;
        unsigned char* out = &sentinel;
        EXPECT_EQ(ZipUtils::inflateCCZBuffer(buffer.data(), buffer.size(), &out), -1);
        EXPECT_EQ(out, nullptr);
    }
}

// The scrambled body is made with decodeEncodedPvr itself, so inflateCCZBuffer's second
// application must restore the plain bytes.
TEST(ZipUtils, UnscramblesCczpBodiesInPlaceBeforeInflating)
{
    ZipUtils::setPvrEncryptionKey(0x12345678, 0x9ABCDEF0, 0x0F1E2D3C, 0x4B5A6978);
    const Bytes data = payload(40000);
    const Bytes stream = compress(data, 15);
    struct Case
    {
        const char* name;
        uint32_t announced;
        int expected;
    };
    const Case cases[] = {
        {"intact", static_cast<uint32_t>(data.size()), static_cast<int>(data.size())},
        // The caller's buffer is unscrambled also when the inflation then fails.
        {"wrong length", static_cast<uint32_t>(data.size()) + 7, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes plain = ccz("CCZp", 0, 0, c.announced, stream);
        Bytes scrambled = plain;
        // Scrambling starts at byte 12, covering the announced length as well as the body; (size -
        // 12) / 4 rounds down and leaves up to three trailing bytes plain.
        std::vector<unsigned int> words((plain.size() - 12) / 4);
        std::memcpy(words.data(), plain.data() + 12, words.size() * 4);
        ZipUtils::decodeEncodedPvr(words.data(), static_cast<int64_t>(words.size()));
        std::memcpy(scrambled.data() + 12, words.data(), words.size() * 4);
        // Guards against a key stream that changes nothing, which would make the check at the end
        // pass vacuously.
        ASSERT_NE(scrambled, plain);

        unsigned char* out = nullptr;
        EXPECT_EQ(ZipUtils::inflateCCZBuffer(scrambled.data(), scrambled.size(), &out), c.expected);
        Block block(out);
        // inflateCCZBuffer rewrites the caller's buffer in place, so after the call it must equal
        // the plain form.
        EXPECT_EQ(scrambled, plain);
        if (c.expected > 0) {
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(std::memcmp(out, data.data(), data.size()), 0);
        }
    }
}

TEST(ZipUtils, UnscramblerCoversTheFirst512WordsThenEvery64th)
{
    ZipUtils::setPvrEncryptionKey(1, 2, 3, 4);
    struct Case
    {
        int64_t count;
        std::vector<size_t> changed;
    };
    auto range = [](size_t first, size_t last) {
        std::vector<size_t> indices;
        for (size_t i = first; i <= last; ++i) {
            indices.push_back(i);
        }
        return indices;
    };
    // With 600 words, everything up to 512 is covered, then only 512 + 64 = 576, since the next,
    // 640, lies past the count.
    std::vector<size_t> upTo600 = range(0, 512);
    upTo600.push_back(576);
    const Case cases[] = {
        {10, range(0, 9)},
        {512, range(0, 511)},
        {513, range(0, 512)},
        {600, upTo600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        // 700 words but a smaller count, so any word at or past the count that changes would show
        // a write beyond it.
        std::vector<unsigned int> words(700, 0);
        ZipUtils::decodeEncodedPvr(words.data(), c.count);
        std::vector<size_t> changed;
        for (size_t i = 0; i < words.size(); ++i) {
            if (words[i] != 0) {
                changed.push_back(i);
            }
        }
        EXPECT_EQ(changed, c.changed);
    }
}

// Setting a key encrypts the previous 1024-word stream under that key, so decrypting the new
// stream with the same key yields the old one.
TEST(ZipUtils, KeyStreamIsTheXxteaEncryptionOfThePreviousStream)
{
    ZipUtils::setPvrEncryptionKey(0xA1, 0xB2, 0xC3, 0xD4);
    const std::vector<uint32_t> first = keyStream();
    const uint32_t key[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
    ZipUtils::setPvrEncryptionKey(key[0], key[1], key[2], key[3]);
    std::vector<uint32_t> second = keyStream();
    ASSERT_NE(second, first);
    xxteaDecrypt(second, key);
    EXPECT_EQ(second, first);
}

TEST(ZipUtils, SettingAKeyPartToItsOwnValueKeepsTheKeyStream)
{
    ZipUtils::setPvrEncryptionKey(7, 8, 9, 10);
    const std::vector<uint32_t> stream = keyStream();
    // Part 2 receives 9, the value already given as the third word above, and the stream must stay
    // as it was.
    ZipUtils::setPvrEncryptionKeyPart(2, 9);
    EXPECT_EQ(keyStream(), stream);
    // A change and its undoing regenerate twice, each time from the stream before.
    ZipUtils::setPvrEncryptionKeyPart(2, 99);
    ZipUtils::setPvrEncryptionKeyPart(2, 9);
    EXPECT_NE(keyStream(), stream);
}

// The sandbox provides home(), whose writeFile creates a file and returns its path, and whose file
// names a path without creating it.
class ZipUtilsFiles : public qelt::test::FileUtilsSandbox
{
};

TEST_F(ZipUtilsFiles, InflatesGzipFilesOfAnySize)
{
    struct Case
    {
        const char* name;
        size_t size;
    };
    // As the case names record, the file is read in a first chunk of 524288 bytes and then chunks
    // of 1048576, so the sizes sit on and just past those edges.
    const Case cases[] = {
        {"smaller than the first chunk", 100},      {"exactly the first chunk, then a read of nothing", 524288},
        {"one byte into the second chunk", 524289}, {"exactly two chunks", 524288 + 1048576},
        {"into the third chunk", 2000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes data = payload(c.size);
        const std::string path = home().writeFile("data.gz", text(compress(data, 31)));
        unsigned char* out = nullptr;
        const int length = ZipUtils::inflateGZipFile(path, &out);
        Block block(out);
        ASSERT_EQ(length, static_cast<int>(c.size));
        EXPECT_EQ(std::memcmp(out, data.data(), c.size), 0);
    }
}

TEST_F(ZipUtilsFiles, InflateGzipFileFailsWithoutABuffer)
{
    const Bytes gzip = compress(payload(100000), 31);
    Bytes corrupted = gzip;
    corrupted[corrupted.size() / 2] ^= 0xFF;
    struct Case
    {
        const char* name;
        const char* file;
        Bytes contents;
    };
    const Case cases[] = {
        {"missing file", nullptr, {}},
        {"stream cut short", "cut.gz", Bytes(gzip.begin(), gzip.begin() + gzip.size() / 2)},
        {"corrupted stream", "bad.gz", corrupted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path =
            c.file != nullptr ? home().writeFile(c.file, text(c.contents)) : home().file("missing.gz");
        unsigned char sentinel = 0;
        unsigned char* out = &sentinel;
        EXPECT_EQ(ZipUtils::inflateGZipFile(path, &out), -1);
        EXPECT_EQ(out, nullptr);
    }
}

TEST_F(ZipUtilsFiles, FileFormsReadThroughTheFileUtilities)
{
    const Bytes data = payload(2000);
    const Bytes cczFile = ccz("CCZ!", 0, 0, static_cast<uint32_t>(data.size()), compress(data, 15));
    struct Case
    {
        const char* name;
        const char* file;
        Bytes contents;
        bool gzip;
        bool ccz;
        int inflated;
    };
    // A gzip file is not CCZ and so fails inflateCCZFile; a 15-byte file falls one byte short of a
    // header.
    const Case cases[] = {
        {"gzip file", "a.gz", compress(data, 31), true, false, -1},
        {"ccz file", "a.ccz", cczFile, false, true, static_cast<int>(data.size())},
        {"15-byte ccz file", "short.ccz", Bytes(cczFile.begin(), cczFile.begin() + 15), false, false, -1},
        {"missing file", nullptr, {}, false, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path =
            c.file != nullptr ? home().writeFile(c.file, text(c.contents)) : home().file("missing.bin");
        EXPECT_EQ(ZipUtils::isGZipFile(path), c.gzip);
        EXPECT_EQ(ZipUtils::isCCZFile(path), c.ccz);
        unsigned char* out = nullptr;
        EXPECT_EQ(ZipUtils::inflateCCZFile(path, &out), c.inflated);
        Block block(out);
        // A buffer is handed back only when inflation succeeds.
        EXPECT_EQ(out != nullptr, c.inflated > 0);
        if (out != nullptr) {
            EXPECT_EQ(std::memcmp(out, data.data(), data.size()), 0);
        }
    }
}

} // namespace
