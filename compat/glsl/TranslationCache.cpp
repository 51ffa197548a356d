/*
 * Keeps translated shader stages as binary files and reads them back. store serializes a
 * successful Shader with Writer into one buffer. The buffer holds a tag, the format version, the
 * translator identity, the stage kind, the source text, the three texts, the uniform block size
 * and three variable lists, followed by a 64-bit hash of all that. The file name comes from
 * hashing the kind and text. load reverses this with Reader, rejecting a file whose tag, hash,
 * version or layout does not check out, and ignoring one written for another identity, kind or
 * text.
 */
#include "compat/glsl/TranslationCache.h"

#include "compat/foundation/CacheFile.h"
#include "compat/foundation/StandardDirectories.h"
#include "compat/metal/Log.h"

#include <glslang/build_info.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <elf.h>
#include <fstream>
#include <iterator>
#include <link.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace compat::glsl {

namespace {

// Opens every entry file; load compares these eight bytes before reading anything else.
constexpr char kMagic[8] = {'Q', 'E', 'L', 'T', 'G', 'L', 'S', 'L'};
// Checked right after the tag, and a file with another number is treated as damaged. Any change to
// the fields or their order in store and load therefore needs a new number here.
constexpr uint32_t kFormatVersion = 1;

// Appends values to one growing string in host byte order. Each count or length goes before the
// data it describes, which is what lets Reader bound every read.
class Writer
{
public:
    void bytes(const void* data, size_t size) { text_.append(static_cast<const char*>(data), size); }
    void u32(uint32_t value) { bytes(&value, sizeof value); }
    void i32(int32_t value) { bytes(&value, sizeof value); }
    void str(std::string_view value)
    {
        // A four-byte length, then the raw characters with no terminator, so "ab" takes 6 bytes.
        u32(static_cast<uint32_t>(value.size()));
        bytes(value.data(), value.size());
    }
    // Each entry is its name followed by six 32-bit fields, the two enumerations as their integer
    // values.
    void variables(const std::vector<VariableInfo>& list)
    {
        u32(static_cast<uint32_t>(list.size()));
        for (const VariableInfo& v : list) {
            str(v.name);
            i32(static_cast<int32_t>(v.type));
            i32(static_cast<int32_t>(v.precision));
            i32(v.vectorSize);
            i32(v.matrixSize);
            i32(v.arraySize);
            i32(v.location);
        }
    }
    std::string& text() { return text_; }

private:
    std::string text_;
};

// Reads what Writer wrote; every read past the end or out of range fails the whole entry.
class Reader
{
public:
    explicit Reader(std::string_view data) : data_(data) {}

    bool bytes(void* out, size_t size)
    {
        // Comparing against what is left, rather than adding size to at_, keeps a huge size from
        // wrapping around. at_ never passes data_.size(), so the subtraction cannot go below zero.
        if (data_.size() - at_ < size) {
            return false;
        }
        std::memcpy(out, data_.data() + at_, size);
        at_ += size;
        return true;
    }
    bool u32(uint32_t* value) { return bytes(value, sizeof *value); }
    bool i32(int32_t* value) { return bytes(value, sizeof *value); }
    bool str(std::string* value)
    {
        uint32_t size = 0;
        if (!u32(&size) || data_.size() - at_ < size) {
            return false;
        }
        value->assign(data_.data() + at_, size);
        at_ += size;
        return true;
    }
    // Rejects stored integers outside [first, last] so no enumeration gets a value it does not
    // name. The bounds passed in variables match BasicType 0..4 and Precision 0..3.
    template <typename Enum> bool enumeration(Enum* value, int first, int last)
    {
        int32_t raw = 0;
        if (!i32(&raw) || raw < first || raw > last) {
            return false;
        }
        *value = static_cast<Enum>(raw);
        return true;
    }
    bool variables(std::vector<VariableInfo>* list)
    {
        uint32_t count = 0;
        // Each entry takes at least 28 bytes, so a count beyond what is left is damage, not a big list.
        if (!u32(&count) || count > (data_.size() - at_) / 28) {
            return false;
        }
        list->resize(count);
        // On a failed read the list is left partly filled, and load then drops the whole Shader.
        for (VariableInfo& v : *list) {
            if (!str(&v.name) || !enumeration(&v.type, 0, 4) || !enumeration(&v.precision, 0, 3) ||
                !i32(&v.vectorSize) || !i32(&v.matrixSize) || !i32(&v.arraySize) || !i32(&v.location)) {
                return false;
            }
        }
        return true;
    }
    // load requires the reader to stop exactly at the hash, so trailing bytes count as damage.
    bool atEnd() const { return at_ == data_.size(); }

private:
    std::string_view data_;
    size_t at_ = 0;
};

std::string keyText(ShaderKind kind, std::string_view source)
{
    // The kind prefix makes the same text hash to different files for a vertex and a fragment
    // stage.
    return std::string(kind == ShaderKind::Vertex ? "vertex\n" : "fragment\n") + std::string(source);
}

// Two lowercase digits per byte, high half first: a byte of 167 gives 'a' (167 >> 4 = 10), then
// '7' (167 & 15).
std::string hex(const unsigned char* bytes, size_t size)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

// The GNU build id of the loaded object that holds this code: it changes with every change to the program.
int findBuildId(dl_phdr_info* info, size_t, void* data)
{
    auto* found = static_cast<std::string*>(data);
    const auto self = reinterpret_cast<ElfW(Addr)>(&findBuildId);
    bool holdsSelf = false;
    // dl_iterate_phdr also visits shared libraries, so this first pass checks whether a loaded
    // segment of this object covers this function's address.
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& p = info->dlpi_phdr[i];
        const ElfW(Addr) start = info->dlpi_addr + p.p_vaddr;
        if (p.p_type == PT_LOAD && self >= start && self < start + p.p_memsz) {
            holdsSelf = true;
        }
    }
    if (!holdsSelf) {
        // Zero lets dl_iterate_phdr go on to the next object.
        return 0;
    }
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& p = info->dlpi_phdr[i];
        if (p.p_type != PT_NOTE) {
            continue;
        }
        const auto* at = reinterpret_cast<const unsigned char*>(info->dlpi_addr + p.p_vaddr);
        const unsigned char* end = at + p.p_memsz;
        while (at + sizeof(ElfW(Nhdr)) <= end) {
            ElfW(Nhdr) note;
            std::memcpy(&note, at, sizeof note);
            const unsigned char* name = at + sizeof note;
            // Name and descriptor are each padded to a multiple of four bytes: a name size of 4
            // stays 4, a size of 5 becomes 8.
            const unsigned char* desc = name + ((note.n_namesz + 3) & ~3u);
            if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0 &&
                desc + note.n_descsz <= end) {
                *found = hex(desc, note.n_descsz);
                return 1;
            }
            at = desc + ((note.n_descsz + 3) & ~3u);
        }
    }
    // Once the object holding this code is seen, iteration stops whether or not a note was found.
    // An empty result sends buildIdentity to its fallback.
    return 1;
}

std::unique_ptr<TranslationCache>& sharedCache()
{
    // Function-local, and it stays null until setShared. Replacing it destroys the previous cache.
    static std::unique_ptr<TranslationCache> cache;
    return cache;
}

} // namespace

TranslationCache::TranslationCache(std::filesystem::path folder, std::string identity)
    : folder_(std::move(folder)), identity_(std::move(identity))
{
}

std::filesystem::path TranslationCache::userFolder()
{
    return std::filesystem::path(compat::foundation::cachesDirectory()) / "Qelt" / "glsl";
}

std::string TranslationCache::buildIdentity()
{
    // Both parts go into every entry and load requires an exact match, so another glslang version
    // or another build of the program makes all earlier entries stale.
    std::string identity = "glslang " + std::to_string(GLSLANG_VERSION_MAJOR) + "." +
                           std::to_string(GLSLANG_VERSION_MINOR) + "." + std::to_string(GLSLANG_VERSION_PATCH) +
                           GLSLANG_VERSION_FLAVOR + "; build ";
    std::string buildId;
    dl_iterate_phdr(findBuildId, &buildId);
    if (buildId.empty()) {
        // Linked without a build id: the program file's size and time of change stand in for it.
        struct stat info
        {
        };
        // When stat fails as well, the identity holds only the glslang version.
        if (::stat("/proc/self/exe", &info) == 0) {
            buildId = std::to_string(info.st_size) + "@" + std::to_string(info.st_mtim.tv_sec) + "." +
                      std::to_string(info.st_mtim.tv_nsec);
        }
    }
    return identity + buildId;
}

TranslationCache* TranslationCache::shared()
{
    return sharedCache().get();
}

void TranslationCache::setShared(std::unique_ptr<TranslationCache> cache)
{
    sharedCache() = std::move(cache);
}

std::filesystem::path TranslationCache::entryPath(ShaderKind kind, std::string_view source) const
{
    char name[32];
    // 16 hex digits plus ".stage" is 22 characters, within the buffer; a hash of 0x1f gives
    // "000000000000001f.stage".
    std::snprintf(name, sizeof name, "%016llx.stage",
                  static_cast<unsigned long long>(compat::foundation::cacheHash(keyText(kind, source))));
    return folder_ / name;
}

std::unique_ptr<Shader> TranslationCache::load(ShaderKind kind, std::string_view source) const
{
    const std::filesystem::path path = entryPath(kind, source);
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return nullptr; // not kept yet
    }
    const std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto damaged = [&path]() -> std::unique_ptr<Shader> {
        compat::mtl::logFailure("glsl::TranslationCache::load", path.string() + " is damaged; translating anew");
        return nullptr;
    };
    uint64_t checksum = 0;
    // Too short to hold the tag and the trailing hash.
    if (data.size() < sizeof kMagic + sizeof checksum) {
        return damaged();
    }
    // The last 8 bytes hold the hash of everything before them, tag included, as store computed
    // it.
    const std::string_view body(data.data(), data.size() - sizeof checksum);
    std::memcpy(&checksum, data.data() + body.size(), sizeof checksum);
    if (std::memcmp(data.data(), kMagic, sizeof kMagic) != 0 || checksum != compat::foundation::cacheHash(body)) {
        return damaged();
    }
    Reader in(body.substr(sizeof kMagic));
    uint32_t version = 0;
    std::string identity;
    uint32_t storedKind = 0;
    std::string storedSource;
    if (!in.u32(&version) || version != kFormatVersion || !in.str(&identity) || !in.u32(&storedKind) ||
        !in.str(&storedSource)) {
        return damaged();
    }
    // Another build's translation, or another text with the same hash: not ours to use.
    if (identity != identity_ || storedKind != static_cast<uint32_t>(kind) || storedSource != source) {
        // Returned without a log line; a later store writes the same path and replaces that entry.
        return nullptr;
    }
    auto shader = std::unique_ptr<Shader>(new Shader());
    int32_t total = 0;
    // Read in exactly the order store writes them.
    if (!in.str(&shader->output_) || !in.str(&shader->rawOutput_) || !in.str(&shader->log_) || !in.i32(&total) ||
        !in.variables(&shader->inputs_) || !in.variables(&shader->uniforms_) || !in.variables(&shader->textures_) ||
        !in.atEnd()) {
        return damaged();
    }
    shader->uniformTotalSize_ = total;
    // store keeps only successful translations, so a loaded shader is marked successful.
    shader->status_ = true;
    return shader;
}

bool TranslationCache::store(ShaderKind kind, std::string_view source, const Shader& shader) const
{
    // A failed translation is never kept, so a later run translates it again and produces its log.
    if (!shader.status()) {
        return false;
    }
    Writer out;
    out.bytes(kMagic, sizeof kMagic);
    out.u32(kFormatVersion);
    out.str(identity_);
    out.u32(static_cast<uint32_t>(kind));
    out.str(source);
    out.str(shader.output_);
    out.str(shader.rawOutput_);
    out.str(shader.log_);
    out.i32(shader.uniformTotalSize_);
    out.variables(shader.inputs_);
    out.variables(shader.uniforms_);
    out.variables(shader.textures_);
    // The hash covers the tag and every field. It is appended last so load finds it at a fixed
    // distance from the end.
    const uint64_t checksum = compat::foundation::cacheHash(out.text());
    out.bytes(&checksum, sizeof checksum);

    const std::filesystem::path path = entryPath(kind, source);
    std::string why;
    // On failure, why holds the reason, which goes to the log.
    if (!compat::foundation::writeCacheFile(path, out.text(), &why)) {
        compat::mtl::logFailure("glsl::TranslationCache::store", why);
        return false;
    }
    return true;
}

} // namespace compat::glsl
