// Linked GL programs kept on disk between runs (the driver's own program binaries). A start that finds every program
// it draws never compiles a shader: the driver's first compile alone sets up its compiler's built-in tables, which
// takes longer than loading all the programs of the first frame. One file per program, named by a hash of the
// driver's identity, both stage texts and the attribute bindings; the file repeats all of them and an entry that
// differs in any is never used. The driver checks its own binaries as well: one it refuses (another driver build,
// damage) is compiled afresh and written again. Writes go to a temporary file that is then renamed.
#pragma once

#include "compat/metal/GlApi.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace compat::mtl {

class ProgramBinaryCache
{
public:
    explicit ProgramBinaryCache(std::filesystem::path folder);

    // The application's folder in the user's caches folder ($XDG_CACHE_HOME, else ~/.cache).
    static std::filesystem::path userFolder();

    // The cache programs are linked through; none until the application sets one, so that programs which do not
    // ask for it (tests, tools) compile every program and never write into the user's folders. While one is set,
    // libraries compile their source only when a program that uses them is not found in it.
    static ProgramBinaryCache* shared();
    static void setShared(std::unique_ptr<ProgramBinaryCache> cache);

    // What identifies a program: the current context's driver, the stage texts and the attribute bindings. On the
    // GL thread with a current context.
    static std::string programKey(std::string_view vertexSource, std::string_view fragmentSource,
                                  std::string_view attributeBindings);

    // A new linked program made from the kept binary of that key, or 0 when there is none that the driver takes.
    GLuint load(const std::string& key) const;
    // Keeps the binary of a linked program; false (with a log line) when the driver gives none or it cannot be
    // written.
    bool store(const std::string& key, GLuint program) const;

    std::filesystem::path entryPath(const std::string& key) const;
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
};

} // namespace compat::mtl
