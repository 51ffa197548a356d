#include "engine/util/ZipUtils.h"

#include "engine/platform/FileUtils.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <zlib.h>

namespace engine {

namespace {

constexpr int64_t DEFAULT_INFLATE_HINT = 256 * 1024;
constexpr unsigned int GZIP_FIRST_CHUNK = 512 * 1024;
constexpr int64_t CCZ_HEADER_SIZE = 16;
// The largest inflated length a CCZ header may announce: more than any texture the engine loads.
constexpr uint64_t MAX_CCZ_LENGTH = uint64_t(1) << 30;
// Deflate cannot expand a byte of input into more than 1032 bytes of output (a 258-byte match per two bits).
constexpr uint64_t DEFLATE_MAX_RATIO = 1032;

constexpr int KEY_STREAM_WORDS = 1024;
// The first words of a body are scrambled fully, the rest only one word in every 64.
constexpr int64_t FULLY_SCRAMBLED_WORDS = 512;
constexpr int64_t SCRAMBLE_DISTANCE = 64;

// The scrambler's state, shared by the whole process and never reset: a regeneration starts from the last stream.
uint32_t keyParts[4] = {0, 0, 0, 0};
uint32_t keyStream[KEY_STREAM_WORDS] = {};
bool keyStreamValid = false;

uint32_t readBigEndian16(const unsigned char* bytes)
{
    return (uint32_t(bytes[0]) << 8) | uint32_t(bytes[1]);
}

uint32_t readBigEndian32(const unsigned char* bytes)
{
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
}

// XXTEA (Corrected Block TEA) encryption of the key stream in place under the current key.
void regenerateKeyStream()
{
    constexpr uint32_t delta = 0x9e3779b9;
    constexpr uint32_t n = KEY_STREAM_WORDS;
    uint32_t rounds = 6 + 52 / n;
    uint32_t sum = 0;
    uint32_t z = keyStream[n - 1];
    do {
        sum += delta;
        const uint32_t e = (sum >> 2) & 3;
        for (uint32_t p = 0; p < n; ++p) {
            const uint32_t y = keyStream[(p + 1) % n];
            const uint32_t mx =
                (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (keyParts[(p & 3) ^ e] ^ z));
            keyStream[p] += mx;
            z = keyStream[p];
        }
    } while (--rounds != 0);
    keyStreamValid = true;
}

// Exclusive-or of count native-order words held at any alignment with the key stream.
void unscrambleWords(unsigned char* bytes, int64_t count)
{
    if (!keyStreamValid) {
        regenerateKeyStream();
    }
    int keyIndex = 0;
    auto unscramble = [&](int64_t word) {
        uint32_t value;
        std::memcpy(&value, bytes + word * 4, 4);
        value ^= keyStream[keyIndex];
        std::memcpy(bytes + word * 4, &value, 4);
        keyIndex = (keyIndex + 1) % KEY_STREAM_WORDS;
    };
    int64_t word = 0;
    for (; word < count && word < FULLY_SCRAMBLED_WORDS; ++word) {
        unscramble(word);
    }
    for (; word < count; word += SCRAMBLE_DISTANCE) {
        unscramble(word);
    }
}

bool fileUtilsRead(const std::string& path, Data* data)
{
    FileUtils* utils = FileUtils::getInstance();
    if (utils == nullptr) {
        return false;
    }
    *data = utils->getDataFromFile(path);
    return !data->isNull();
}

} // namespace

int64_t ZipUtils::inflateMemory(unsigned char* in, int64_t inLength, unsigned char** out)
{
    return inflateMemoryWithHint(in, inLength, out, DEFAULT_INFLATE_HINT);
}

int64_t ZipUtils::inflateMemoryWithHint(unsigned char* in, int64_t inLength, unsigned char** out, int64_t outLengthHint)
{
    if (out == nullptr) {
        return 0;
    }
    *out = nullptr;
    // zlib counts its input and its free output space in 32 bits.
    if (in == nullptr || inLength < 0 || uint64_t(inLength) > UINT_MAX) {
        return 0;
    }
    // A block of no bytes could never double into room for output.
    uint64_t bufferSize = outLengthHint < 1 ? 1 : (uint64_t(outLengthHint) > UINT_MAX ? UINT_MAX : outLengthHint);
    unsigned char* buffer = static_cast<unsigned char*>(std::malloc(bufferSize));
    if (buffer == nullptr) {
        return 0;
    }

    z_stream stream{};
    stream.next_in = in;
    stream.avail_in = static_cast<uInt>(inLength);
    stream.next_out = buffer;
    stream.avail_out = static_cast<uInt>(bufferSize);
    // 15 window bits + 32: a zlib or a gzip header is recognised.
    int err = inflateInit2(&stream, 15 + 32);
    if (err != Z_OK) {
        std::free(buffer);
        return 0;
    }
    for (;;) {
        err = inflate(&stream, Z_NO_FLUSH);
        if (err == Z_STREAM_END) {
            break;
        }
        if (err == Z_NEED_DICT) {
            err = Z_DATA_ERROR;
        }
        if (err == Z_DATA_ERROR || err == Z_MEM_ERROR) {
            break;
        }
        // Output space left means the input ran out before the stream's end: more room would not help.
        if (stream.avail_out != 0) {
            err = Z_DATA_ERROR;
            break;
        }
        if (bufferSize > UINT_MAX) {
            err = Z_MEM_ERROR;
            break;
        }
        unsigned char* grown = static_cast<unsigned char*>(std::realloc(buffer, bufferSize * 2));
        if (grown == nullptr) {
            err = Z_MEM_ERROR;
            break;
        }
        buffer = grown;
        stream.next_out = buffer + bufferSize;
        stream.avail_out = static_cast<uInt>(bufferSize);
        bufferSize *= 2;
    }
    const int64_t length = static_cast<int64_t>(bufferSize - stream.avail_out);
    inflateEnd(&stream);
    if (err != Z_STREAM_END) {
        std::free(buffer);
        return 0;
    }
    *out = buffer;
    return length;
}

int ZipUtils::inflateGZipFile(const std::string& path, unsigned char** out)
{
    if (out == nullptr) {
        return -1;
    }
    *out = nullptr;
    FileUtils* utils = FileUtils::getInstance();
    if (utils == nullptr) {
        return -1;
    }
    gzFile file = gzopen(utils->getSuitableFOpen(path).c_str(), "rb");
    if (file == nullptr) {
        return -1;
    }
    unsigned int chunk = GZIP_FIRST_CHUNK;
    uint64_t totalSize = chunk;
    unsigned char* buffer = static_cast<unsigned char*>(std::malloc(totalSize));
    int64_t offset = 0;
    bool failed = buffer == nullptr;
    while (!failed) {
        const int read = gzread(file, buffer + offset, chunk);
        if (read < 0) {
            failed = true;
            break;
        }
        offset += read;
        if (read == 0 || static_cast<unsigned int>(read) < chunk) {
            // gzread answers a stream that stops early with a short read; only its error state tells.
            int errnum = Z_OK;
            gzerror(file, &errnum);
            failed = errnum != Z_OK;
            break;
        }
        chunk *= 2;
        totalSize += chunk;
        // The result is a 32-bit count.
        if (totalSize > INT_MAX) {
            failed = true;
            break;
        }
        unsigned char* grown = static_cast<unsigned char*>(std::realloc(buffer, totalSize));
        if (grown == nullptr) {
            failed = true;
            break;
        }
        buffer = grown;
    }
    gzclose(file);
    if (failed) {
        std::free(buffer);
        return -1;
    }
    *out = buffer;
    return static_cast<int>(offset);
}

bool ZipUtils::isGZipBuffer(const unsigned char* buffer, int64_t len)
{
    return buffer != nullptr && len >= 2 && buffer[0] == 0x1F && buffer[1] == 0x8B;
}

bool ZipUtils::isGZipFile(const std::string& path)
{
    Data data;
    return fileUtilsRead(path, &data) && isGZipBuffer(data.getBytes(), data.getSize());
}

bool ZipUtils::isCCZBuffer(const unsigned char* buffer, int64_t len)
{
    return buffer != nullptr && len >= CCZ_HEADER_SIZE &&
           (std::memcmp(buffer, "CCZ!", 4) == 0 || std::memcmp(buffer, "CCZp", 4) == 0);
}

bool ZipUtils::isCCZFile(const std::string& path)
{
    Data data;
    return fileUtilsRead(path, &data) && isCCZBuffer(data.getBytes(), data.getSize());
}

int ZipUtils::inflateCCZBuffer(unsigned char* buffer, int64_t len, unsigned char** out)
{
    if (out == nullptr) {
        return -1;
    }
    *out = nullptr;
    if (buffer == nullptr || len < CCZ_HEADER_SIZE) {
        return -1;
    }
    const uint32_t compressionType = readBigEndian16(buffer + 4);
    const uint32_t version = readBigEndian16(buffer + 6);
    if (std::memcmp(buffer, "CCZ!", 4) == 0) {
        if (version > 2 || compressionType != 0) {
            return -1;
        }
    } else if (std::memcmp(buffer, "CCZp", 4) == 0) {
        if (version != 0 || compressionType != 0) {
            return -1;
        }
        unscrambleWords(buffer + 12, (len - 12) / 4);
    } else {
        return -1;
    }

    // The announced length must be one the stream behind it can produce, and not more than the engine hands on.
    const uint64_t length = readBigEndian32(buffer + 12);
    const uint64_t streamLength = static_cast<uint64_t>(len - CCZ_HEADER_SIZE);
    if (length > MAX_CCZ_LENGTH || length > streamLength * DEFLATE_MAX_RATIO) {
        return -1;
    }
    unsigned char* inflated = static_cast<unsigned char*>(std::malloc(length == 0 ? 1 : length));
    if (inflated == nullptr) {
        return -1;
    }
    uLongf inflatedLength = length;
    const int err = uncompress(inflated, &inflatedLength, buffer + CCZ_HEADER_SIZE, streamLength);
    // A stream that yields fewer bytes than announced would leave the rest of the block undefined.
    if (err != Z_OK || inflatedLength != length) {
        std::free(inflated);
        return -1;
    }
    *out = inflated;
    return static_cast<int>(length);
}

int ZipUtils::inflateCCZFile(const std::string& path, unsigned char** out)
{
    if (out == nullptr) {
        return -1;
    }
    *out = nullptr;
    Data data;
    if (!fileUtilsRead(path, &data) || data.getSize() < CCZ_HEADER_SIZE) {
        return -1;
    }
    return inflateCCZBuffer(data.getBytes(), data.getSize(), out);
}

void ZipUtils::decodeEncodedPvr(unsigned int* data, int64_t count)
{
    if (data == nullptr || count <= 0) {
        return;
    }
    unscrambleWords(reinterpret_cast<unsigned char*>(data), count);
}

void ZipUtils::setPvrEncryptionKeyPart(int index, unsigned int value)
{
    if (index < 0 || index > 3) {
        return;
    }
    if (keyParts[index] != value) {
        keyParts[index] = value;
        keyStreamValid = false;
    }
}

void ZipUtils::setPvrEncryptionKey(unsigned int keyPart1, unsigned int keyPart2, unsigned int keyPart3,
                                   unsigned int keyPart4)
{
    setPvrEncryptionKeyPart(0, keyPart1);
    setPvrEncryptionKeyPart(1, keyPart2);
    setPvrEncryptionKeyPart(2, keyPart3);
    setPvrEncryptionKeyPart(3, keyPart4);
}

} // namespace engine
