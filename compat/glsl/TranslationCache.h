// Translated shader stages kept on disk between runs, so that a start does not wait for the translator: its
// built-in tables alone take longer to set up than the rest of the first frame. One file per stage text, named by a
// hash of the stage kind and text; the file repeats the text and the identity of the translator that wrote it, and
// an entry whose text or identity differs from the caller's is never used. A damaged or cut-short file is ignored
// with a log line and written again after the next translation. Writes go to a temporary file that is then renamed.
#pragma once

#include "compat/glsl/Translator.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace compat::glsl {

class TranslationCache
{
public:
    // identity names what produced the translations (the translator's build); entries of another identity are stale.
    explicit TranslationCache(std::filesystem::path folder, std::string identity = buildIdentity());

    // The application's folder in the user's caches folder ($XDG_CACHE_HOME, else ~/.cache).
    static std::filesystem::path userFolder();
    // The glslang version and the build id of the program this translator is linked into.
    static std::string buildIdentity();

    // The cache the shader modules use; none until the application sets one, so that programs which do not ask
    // for it (tests, tools) never write into the user's folders.
    static TranslationCache* shared();
    static void setShared(std::unique_ptr<TranslationCache> cache);

    // The kept translation of that text, or null when there is none that fits (missing, stale or damaged).
    std::unique_ptr<Shader> load(ShaderKind kind, std::string_view source) const;
    // Keeps a successful translation; false (with a log line) when it cannot be written.
    bool store(ShaderKind kind, std::string_view source, const Shader& shader) const;

    std::filesystem::path entryPath(ShaderKind kind, std::string_view source) const;
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
    std::string identity_;
};

} // namespace compat::glsl
