// Turns compressed engine data into plain bytes: zlib and gzip streams in memory, gzip files and CCZ containers.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

// Every buffer handed out comes from malloc and belongs to the caller, who frees it with free.
class ZipUtils
{
public:
    // Inflates a zlib or gzip stream (the header is detected); the inflated length with the block in out, or 0 with
    // out null.
    static int64_t inflateMemory(unsigned char* in, int64_t inLength, unsigned char** out);
    // The same, starting with an output block of outLengthHint bytes.
    static int64_t inflateMemoryWithHint(unsigned char* in, int64_t inLength, unsigned char** out,
                                         int64_t outLengthHint);
    // Reads a whole gzip file; the number of bytes with the block in out, or -1.
    static int inflateGZipFile(const std::string& path, unsigned char** out);
    static bool isGZipBuffer(const unsigned char* buffer, int64_t len);
    static bool isGZipFile(const std::string& path);
    static bool isCCZBuffer(const unsigned char* buffer, int64_t len);
    static bool isCCZFile(const std::string& path);
    // Unwraps a CCZ container; the inflated length with the block in out, or -1. A scrambled ("CCZp") buffer is
    // unscrambled in place, also when the inflation then fails.
    static int inflateCCZBuffer(unsigned char* buffer, int64_t len, unsigned char** out);
    static int inflateCCZFile(const std::string& path, unsigned char** out);
    // Unscrambles count 32-bit words in place with the key stream of the current key.
    static void decodeEncodedPvr(unsigned int* data, int64_t count);
    static void setPvrEncryptionKeyPart(int index, unsigned int value);
    static void setPvrEncryptionKey(unsigned int keyPart1, unsigned int keyPart2, unsigned int keyPart3,
                                    unsigned int keyPart4);
};

} // namespace engine
