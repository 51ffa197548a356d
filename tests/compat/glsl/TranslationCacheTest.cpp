// Translations kept between runs: what comes back equals the translation, and a stale, foreign or damaged entry is
// never used.
#include "compat/glsl/TranslationCache.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace qelt::test {
namespace {

namespace fs = std::filesystem;
using compat::glsl::Context;
using compat::glsl::ShaderKind;
using compat::glsl::TranslationCache;
using compat::glsl::VariableInfo;

// Declares a matrix attribute, a uniform array and a sampler, so inputs, uniforms and textures all
// have reflected entries to compare after reloading.
const char* const kVertex = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute mat2 a_turn;
uniform mat4 u_MVPMatrix;
uniform vec3 u_shift[2];
uniform sampler2D u_bump;
varying vec2 v_texCoord;
void main()
{
    gl_Position = u_MVPMatrix * a_position + vec4(u_shift[0] + u_shift[1], 0.0) + texture2D(u_bump, a_texCoord);
    v_texCoord = a_turn * a_texCoord;
}
)";

// Adds a bool uniform and a texture so the fragment stage has both kinds of reflection to compare.
const char* const kFragment = R"(
precision lowp float;
varying vec2 v_texCoord;
uniform sampler2D u_texture;
uniform bool u_flag;
void main()
{
    gl_FragColor = u_flag ? texture2D(u_texture, v_texCoord) : vec4(1.0);
}
)";

// Builds a fresh Metal context on every call, so no translation shares state with another.
std::unique_ptr<compat::glsl::Shader> translate(ShaderKind kind, const std::string& text)
{
    auto context = Context::initialize(compat::glsl::Target::Metal);
    return context->translate(kind, text, 0);
}

// Read in binary so stored bytes are compared exactly as written.
std::string readAll(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// trunc ensures a shorter payload fully replaces the old entry, which is what the truncation cases
// rely on.
void writeAll(const fs::path& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
}

// Compares every reflected field, so a reloaded entry must match the fresh translation in each of
// them.
void expectSameVariables(const VariableInfo& a, const VariableInfo& b)
{
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.precision, b.precision);
    EXPECT_EQ(a.vectorSize, b.vectorSize);
    EXPECT_EQ(a.matrixSize, b.matrixSize);
    EXPECT_EQ(a.arraySize, b.arraySize);
    EXPECT_EQ(a.location, b.location);
}

class GlslTranslationCache : public ::testing::Test
{
protected:
    // Members are initialised in declaration order: home first, then folder inside it, then cache
    // using that folder. The folder itself is not created here.
    TempHome home;
    fs::path folder = fs::path(home.path()) / "kept";
    TranslationCache cache{folder, "test build 1"};
};

TEST_F(GlslTranslationCache, GivesBackWhatWasTranslatedWithItsReflection)
{
    for (const auto& [kind, text] : {std::pair{ShaderKind::Vertex, kVertex}, std::pair{ShaderKind::Fragment, kFragment}}) {
        SCOPED_TRACE(text);
        // Before anything is stored, a load finds nothing and gives null.
        EXPECT_EQ(cache.load(kind, text), nullptr);
        const auto translated = translate(kind, text);
        ASSERT_TRUE(translated->status()) << translated->log();
        ASSERT_TRUE(cache.store(kind, text, *translated));

        // A cache object of a later run of the same build.
        const auto kept = TranslationCache(folder, "test build 1").load(kind, text);
        ASSERT_NE(kept, nullptr);
        EXPECT_TRUE(kept->status());
        ASSERT_NE(kept->output(), nullptr);
        // Compares the output text itself rather than the pointers.
        EXPECT_EQ(*kept->output(), *translated->output());
        EXPECT_EQ(kept->rawOutput(), translated->rawOutput());
        EXPECT_EQ(kept->uniformTotalSize(), translated->uniformTotalSize());
        ASSERT_EQ(kept->inputCount(), translated->inputCount());
        ASSERT_EQ(kept->uniformCount(), translated->uniformCount());
        ASSERT_EQ(kept->textureCount(), translated->textureCount());
        for (int i = 0; i < kept->inputCount(); ++i) {
            expectSameVariables(kept->inputDescription(i), translated->inputDescription(i));
        }
        for (int i = 0; i < kept->uniformCount(); ++i) {
            expectSameVariables(kept->uniformDescription(i), translated->uniformDescription(i));
        }
        for (int i = 0; i < kept->textureCount(); ++i) {
            expectSameVariables(kept->textureDescription(i), translated->textureDescription(i));
        }
    }
    // Keeps the reflection comparison from passing on empty lists. More than two inputs means
    // a_turn was reported alongside a_position and a_texCoord.
    EXPECT_GT(translate(ShaderKind::Vertex, kVertex)->inputCount(), 2); // the matrix input really was reflected
    // Written through a temporary file that was renamed: nothing but the two entries is left.
    int files = 0;
    // A temporary file left behind would fail the extension check and raise the count above the
    // two entries.
    for (const auto& entry : fs::directory_iterator(folder)) {
        EXPECT_EQ(entry.path().extension(), ".stage") << entry.path();
        ++files;
    }
    EXPECT_EQ(files, 2);
}

TEST_F(GlslTranslationCache, NeverUsesAnEntryOfAnotherBuildKindOrText)
{
    const auto translated = translate(ShaderKind::Fragment, kFragment);
    ASSERT_TRUE(cache.store(ShaderKind::Fragment, kFragment, *translated));
    const std::string other = std::string(kFragment) + "// changed\n";
    // The same file under the names other keys would look for, as after a collision of their hashes.
    writeAll(cache.entryPath(ShaderKind::Vertex, kFragment), readAll(cache.entryPath(ShaderKind::Fragment, kFragment)));
    // Copying the entry under the path for changed text means only a check of the stored key can
    // reject it.
    writeAll(cache.entryPath(ShaderKind::Fragment, other), readAll(cache.entryPath(ShaderKind::Fragment, kFragment)));

    // Captures stderr to show that mismatched entries are rejected without any report.
    testing::internal::CaptureStderr();
    // A different build identity rejects the entry even though the file is intact.
    EXPECT_EQ(TranslationCache(folder, "test build 2").load(ShaderKind::Fragment, kFragment), nullptr);
    EXPECT_EQ(cache.load(ShaderKind::Vertex, kFragment), nullptr);
    EXPECT_EQ(cache.load(ShaderKind::Fragment, other), nullptr);
    // Stale is not damage: nothing to report.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The rejected loads did not remove the entry; its own key still finds it.
    EXPECT_NE(cache.load(ShaderKind::Fragment, kFragment), nullptr);

    // The new build's translation replaces the stale entry.
    TranslationCache next(folder, "test build 2");
    // The build-2 store writes to the same path as the build-1 entry, as the null load by build 1
    // afterwards shows. The entry path does not depend on the build identity.
    ASSERT_TRUE(next.store(ShaderKind::Fragment, kFragment, *translated));
    EXPECT_NE(next.load(ShaderKind::Fragment, kFragment), nullptr);
    EXPECT_EQ(cache.load(ShaderKind::Fragment, kFragment), nullptr);
}

TEST_F(GlslTranslationCache, IgnoresADamagedEntryWithALogLineAndWritesItAgain)
{
    const auto translated = translate(ShaderKind::Vertex, kVertex);
    ASSERT_TRUE(cache.store(ShaderKind::Vertex, kVertex, *translated));
    const fs::path path = cache.entryPath(ShaderKind::Vertex, kVertex);
    // Kept so that, after the damage cases, a new store can be shown to write the same bytes
    // again.
    const std::string good = readAll(path);
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    std::string flipped = good;
    // Flipping one bit (xor 0x20) keeps the length unchanged, so only a check of the content can
    // catch it.
    flipped[good.size() / 2] = static_cast<char>(flipped[good.size() / 2] ^ 0x20);
    std::string badMagic = good;
    badMagic[0] = 'X';
    // The cases cover a cut at every depth, an extra byte, a bad header and content that was never
    // an entry.
    const Case cases[] = {
        {"empty", ""},
        {"cut after the header", good.substr(0, 12)},
        {"cut in the middle", good.substr(0, good.size() / 2)},
        {"last byte missing", good.substr(0, good.size() - 1)},
        {"a byte changed", flipped},
        {"another file's magic", badMagic},
        {"a byte too many", good + "x"},
        {"text", "not a cache entry at all, but long enough to have a checksum"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeAll(path, c.bytes);
        testing::internal::CaptureStderr();
        // Every damaged form is rejected, and the log line must say "is damaged" and name the
        // entry's file.
        EXPECT_EQ(cache.load(ShaderKind::Vertex, kVertex), nullptr);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("is damaged"), std::string::npos) << log;
        EXPECT_NE(log.find(path.filename().string()), std::string::npos) << log;
    }
    ASSERT_TRUE(cache.store(ShaderKind::Vertex, kVertex, *translated));
    // Storing the same translation under the same build reproduces the first entry byte for byte.
    EXPECT_EQ(readAll(path), good);
    EXPECT_NE(cache.load(ShaderKind::Vertex, kVertex), nullptr);
}

TEST_F(GlslTranslationCache, KeepsNoFailedTranslationAndReportsAFolderItCannotWrite)
{
    // The undeclared identifier makes translation fail, giving a shader whose status is false.
    const auto failed = translate(ShaderKind::Fragment, "void main() { gl_FragColor = undeclared; }");
    ASSERT_FALSE(failed->status());
    EXPECT_FALSE(cache.store(ShaderKind::Fragment, "x", *failed));
    // The failed translation is refused before anything is written, so the cache folder is not
    // even created.
    EXPECT_FALSE(fs::exists(folder));

    // A file where the folder should be.
    writeAll(fs::path(home.path()) / "blocked", "");
    // A regular file sits where the folder should be, so creating the folder has to fail.
    TranslationCache blocked(fs::path(home.path()) / "blocked", "test build 1");
    const auto translated = translate(ShaderKind::Fragment, kFragment);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(blocked.store(ShaderKind::Fragment, kFragment, *translated));
    // The failure is reported on stderr, with the message naming TranslationCache::store.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("TranslationCache::store"), std::string::npos);
    // Since nothing could be written, loading from the blocked cache finds nothing.
    EXPECT_EQ(blocked.load(ShaderKind::Fragment, kFragment), nullptr);
}

TEST(GlslTranslationCacheFolder, LivesInTheUsersCachesFolderAndIsOffUntilSet)
{
    TempHome home;
    // The folder sits under home/.cache/Qelt/glsl both with the fixture's settings and with
    // XDG_CACHE_HOME unset; an absolute XDG_CACHE_HOME moves it.
    EXPECT_EQ(TranslationCache::userFolder(), fs::path(home.path()) / ".cache" / "Qelt" / "glsl");
    ::unsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(TranslationCache::userFolder(), fs::path(home.path()) / ".cache" / "Qelt" / "glsl");
    ::setenv("XDG_CACHE_HOME", (home.path() + "/elsewhere").c_str(), 1);
    EXPECT_EQ(TranslationCache::userFolder(), fs::path(home.path()) / "elsewhere" / "Qelt" / "glsl");

    // shared() gives null here: knowing where the folder would be does not turn caching on.
    EXPECT_EQ(TranslationCache::shared(), nullptr);
    // One build always names itself the same, and names its translator.
    const std::string identity = TranslationCache::buildIdentity();
    EXPECT_EQ(identity, TranslationCache::buildIdentity());
    // rfind with position 0 is a starts-with test for "glslang ".
    EXPECT_EQ(identity.rfind("glslang ", 0), 0u) << identity;
    // The identity must be longer than this prefix, so it has to carry more than a short version
    // and a build label.
    EXPECT_GT(identity.size(), std::string("glslang 1.0.0; build ").size()) << identity;
}

} // namespace
} // namespace qelt::test
