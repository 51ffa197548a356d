/*
 * Resolves the folder that resource lookups start from and builds paths inside it. mainBundle
 * prefers a folder set through setMainResourcePath, which a mutex guards. Otherwise it computes,
 * once per process, the "resources" folder beside the running executable. The constructor strips
 * trailing slashes, so pathForResource can always join parts with a single "/", and it returns
 * only paths that exist.
 */
#include "compat/foundation/Bundle.h"

#include "compat/foundation/FileManager.h"

#include <climits>
#include <mutex>
#include <unistd.h>
#include <utility>

namespace compat::foundation {

namespace {

// Shared by mainBundle and setMainResourcePath and read only under this mutex; empty text means no
// override is set.
std::mutex overrideMutex;
std::string overridePath;

// A lone "/" is kept, so the root stays the root; "/a//" becomes "/a".
std::string withoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

std::string executableResourcePath()
{
    char buffer[PATH_MAX];
    // readlink does not add a terminator, so the returned length builds the string; on failure the
    // relative "resources" is resolved against the working directory.
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0) {
        return "resources";
    }
    std::string executable(buffer, static_cast<size_t>(length));
    const size_t slash = executable.rfind('/');
    // "/opt/game/bin/app" gives "/opt/game/bin/resources"; a name with no slash gives
    // "./resources".
    return (slash == std::string::npos ? std::string(".") : executable.substr(0, slash)) + "/resources";
}

} // namespace

Bundle Bundle::mainBundle()
{
    {
        // The braces release the lock before the static default is computed.
        std::lock_guard<std::mutex> lock(overrideMutex);
        if (!overridePath.empty()) {
            return Bundle(overridePath);
        }
    }
    // Computed on the first call that finds no override, and never again; C++ makes this
    // initialisation safe across threads.
    static const std::string defaultPath = executableResourcePath();
    return Bundle(defaultPath);
}

void Bundle::setMainResourcePath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(overrideMutex);
    overridePath = path;
}

Bundle::Bundle(std::string resourcePath) : _resourcePath(withoutTrailingSlashes(std::move(resourcePath))) {}

std::string Bundle::pathForResource(const std::string& name, const std::string& type,
                                    const std::string& directory) const
{
    if (name.empty()) {
        return {};
    }
    // Example: name "hero", type "png", directory "sprites" give "<resources>/sprites/hero.png"; a
    // directory already ending in "/" is not given a second one.
    std::string path = _resourcePath + "/";
    if (!directory.empty()) {
        path += directory;
        if (path.back() != '/') {
            path += '/';
        }
    }
    path += name;
    if (!type.empty()) {
        path += "." + type;
    }
    // fileExists follows links and accepts directories, so a folder name is returned too.
    return fileExists(path) ? path : std::string();
}

} // namespace compat::foundation
