/*
 * Reads and writes one file per linked program and holds the process-wide cache pointer.
 * programKey builds the exact bytes that identify a program, and entryPath hashes them into a file
 * name. store writes the driver's binary behind a header that repeats the whole key. load accepts
 * a file only when its tag, format version, checksum and full key all match, and only then hands
 * the binary to the driver. Numbers are written in the machine's own byte order through memcpy and
 * read back the same way.
 */
#include "compat/metal/ProgramBinaryCache.h"

#include "compat/foundation/CacheFile.h"
#include "compat/foundation/StandardDirectories.h"
#include "compat/metal/Log.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace compat::mtl {

namespace {

// The eight bytes every entry begins with; load rejects a file whose first eight bytes differ.
constexpr char kMagic[8] = {'Q', 'E', 'L', 'T', 'P', 'R', 'O', 'G'};
// Written after the tag; load returns 0 without a log line for any other version, so such a file
// counts as absent.
constexpr uint32_t kFormatVersion = 1;

// A function-local static, so the pointer exists before first use; setShared replaces it,
// destroying the previous cache.
std::unique_ptr<ProgramBinaryCache>& sharedCache()
{
    static std::unique_ptr<ProgramBinaryCache> cache;
    return cache;
}

// Prefixes the text with its length as a native 32-bit number so joined fields stay apart: "ab"
// then "c" gives different bytes from "a" then "bc".
void appendText(std::string& out, std::string_view text)
{
    const auto size = static_cast<uint32_t>(text.size());
    out.append(reinterpret_cast<const char*>(&size), sizeof size);
    out.append(text);
}

// glGetString can give null, for instance without a current context; that becomes empty text
// rather than a std::string built from null.
std::string glString(GLenum name)
{
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    return text != nullptr ? text : "";
}

} // namespace

ProgramBinaryCache::ProgramBinaryCache(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::filesystem::path ProgramBinaryCache::userFolder()
{
    return std::filesystem::path(compat::foundation::cachesDirectory()) / "Qelt" / "programs";
}

ProgramBinaryCache* ProgramBinaryCache::shared()
{
    return sharedCache().get();
}

void ProgramBinaryCache::setShared(std::unique_ptr<ProgramBinaryCache> cache)
{
    sharedCache() = std::move(cache);
}

std::string ProgramBinaryCache::programKey(std::string_view vertexSource, std::string_view fragmentSource,
                                           std::string_view attributeBindings)
{
    std::string key;
    appendText(key, glString(GL_VENDOR));
    appendText(key, glString(GL_RENDERER));
    appendText(key, glString(GL_VERSION));
    appendText(key, glString(GL_SHADING_LANGUAGE_VERSION));
    appendText(key, vertexSource);
    appendText(key, fragmentSource);
    appendText(key, attributeBindings);
    return key;
}

std::filesystem::path ProgramBinaryCache::entryPath(const std::string& key) const
{
    // Sixteen zero-padded hex digits plus ".program" need 25 bytes with the terminator, inside the
    // 32 reserved.
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.program",
                  static_cast<unsigned long long>(compat::foundation::cacheHash(key)));
    return folder_ / name;
}

GLuint ProgramBinaryCache::load(const std::string& key) const
{
    const std::filesystem::path path = entryPath(key);
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return 0; // not kept yet
    }
    const std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    uint64_t checksum = 0;
    // Guards the subtraction below: fewer bytes than the tag and the checksum together cannot be
    // an entry.
    if (data.size() < sizeof kMagic + sizeof checksum) {
        logFailure("ProgramBinaryCache::load", path.string() + " is damaged; compiling anew");
        return 0;
    }
    // body is what the checksum covers: the whole file but its last eight bytes, as store computes
    // it.
    const std::string_view body(data.data(), data.size() - sizeof checksum);
    std::memcpy(&checksum, data.data() + body.size(), sizeof checksum);
    if (std::memcmp(body.data(), kMagic, sizeof kMagic) != 0 || checksum != compat::foundation::cacheHash(body)) {
        logFailure("ProgramBinaryCache::load", path.string() + " is damaged; compiling anew");
        return 0;
    }
    size_t at = sizeof kMagic;
    const auto u32 = [&](uint32_t* value) {
        if (body.size() - at < sizeof *value) {
            return false;
        }
        std::memcpy(value, body.data() + at, sizeof *value);
        at += sizeof *value;
        return true;
    };
    uint32_t version = 0;
    uint32_t keySize = 0;
    if (!u32(&version) || version != kFormatVersion || !u32(&keySize)) {
        return 0;
    }
    // Another driver, other texts or bindings with the same hash: not ours to use.
    if (keySize != key.size() || body.size() - at < keySize || body.compare(at, keySize, key) != 0) {
        return 0;
    }
    at += keySize;
    uint32_t format = 0;
    uint32_t size = 0;
    // The binary must fill exactly the rest of body; a 300-byte key and a 5000-byte binary make a
    // 5332-byte file: 8 tag, 4 version, 4 key size, 300 key, 4 format, 4 size, 5000 binary, 8
    // checksum.
    if (!u32(&format) || !u32(&size) || body.size() - at != size || size == 0) {
        logFailure("ProgramBinaryCache::load", path.string() + " is damaged; compiling anew");
        return 0;
    }
    const GLuint program = glCreateProgram();
    glProgramBinary(program, format, body.data() + at, static_cast<GLsizei>(size));
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        // The driver refuses it (another build of the driver): compiled anew and written again by the caller.
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

bool ProgramBinaryCache::store(const std::string& key, GLuint program) const
{
    GLint length = 0;
    glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length <= 0) {
        return false; // the driver keeps no binaries
    }
    std::vector<char> binary(static_cast<size_t>(length));
    GLenum format = 0;
    GLsizei written = 0;
    glGetProgramBinary(program, length, &written, &format, binary.data());
    if (written <= 0) {
        logFailure("ProgramBinaryCache::store", "the driver gave no binary");
        return false;
    }
    // Lays out the fields load reads, in the same order; a change to either side needs
    // kFormatVersion raised so older files are not parsed with the new layout.
    std::string out(kMagic, sizeof kMagic);
    const auto u32 = [&out](uint32_t value) { out.append(reinterpret_cast<const char*>(&value), sizeof value); };
    u32(kFormatVersion);
    u32(static_cast<uint32_t>(key.size()));
    out.append(key);
    u32(static_cast<uint32_t>(format));
    u32(static_cast<uint32_t>(written));
    out.append(binary.data(), static_cast<size_t>(written));
    const uint64_t checksum = compat::foundation::cacheHash(out);
    out.append(reinterpret_cast<const char*>(&checksum), sizeof checksum);

    const std::filesystem::path path = entryPath(key);
    std::string why;
    if (!compat::foundation::writeCacheFile(path, out, &why)) {
        logFailure("ProgramBinaryCache::store", why);
        return false;
    }
    return true;
}

} // namespace compat::mtl
