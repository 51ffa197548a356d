/*
 * Finds the home, documents and caches folders from the environment, the password database and the
 * user-dirs.dirs file, with trailing slashes stripped from each result. documentsDirectory builds
 * on homeDirectory and userDirsDocuments and creates its folder; cachesDirectory only computes a
 * path.
 */
#include "compat/foundation/StandardDirectories.h"

#include "compat/foundation/FileManager.h"
#include "compat/foundation/NSLog.h"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace compat::foundation {

namespace {

std::string withoutTrailingSlashes(std::string path)
{
    // A lone "/" is kept: "///" becomes "/", and "/home/a//" becomes "/home/a".
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// The base-directory convention ignores relative values.
std::string absoluteEnvironmentPath(const char* name)
{
    const char* value = std::getenv(name);
    // Unset, empty and relative values all come back empty, which callers treat as unset.
    if (value == nullptr || value[0] != '/') {
        return {};
    }
    return withoutTrailingSlashes(value);
}

// Reads one shell-style value of user-dirs.dirs: "$HOME/..." or an absolute path, in double quotes, with
// backslash escapes. Anything else is not a usable folder.
std::string parseUserDirValue(const std::string& raw, const std::string& home)
{
    // An opening quote is required. Whatever follows the closing quote is ignored, and a missing
    // closing quote makes the value unusable.
    if (raw.size() < 2 || raw.front() != '"') {
        return {};
    }
    std::string value;
    bool closed = false;
    for (size_t i = 1; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\\' && i + 1 < raw.size()) {
            // A backslash takes the next character literally, so \" keeps a quote inside the
            // value.
            value += raw[++i];
        } else if (c == '"') {
            closed = true;
            break;
        } else {
            value += c;
        }
    }
    if (!closed) {
        return {};
    }
    const std::string homeToken = "$HOME";
    // $HOME counts only as a whole word. With home "/home/a", "$HOME/Docs" gives "/home/a/Docs".
    // "$HOMEDocs" is not expanded, and since it does not start with '/' it is rejected.
    if (value.compare(0, homeToken.size(), homeToken) == 0 &&
        (value.size() == homeToken.size() || value[homeToken.size()] == '/')) {
        return withoutTrailingSlashes(home + value.substr(homeToken.size()));
    }
    return value.front() == '/' ? withoutTrailingSlashes(value) : std::string();
}

std::string userDirsDocuments(const std::string& home)
{
    std::string configHome = absoluteEnvironmentPath("XDG_CONFIG_HOME");
    if (configHome.empty()) {
        configHome = home + "/.config";
    }
    // A missing file leaves the stream failed, so the loop never runs and the result is empty.
    std::ifstream file(configHome + "/user-dirs.dirs");
    const std::string key = "XDG_DOCUMENTS_DIR=";
    std::string line;
    std::string found;
    while (std::getline(file, line)) {
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#' || line.compare(start, key.size(), key) != 0) {
            continue;
        }
        // The last assignment wins, as when the file is sourced by a shell.
        found = parseUserDirValue(line.substr(start + key.size()), home);
    }
    return found;
}

} // namespace

std::string homeDirectory()
{
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') {
        return withoutTrailingSlashes(home);
    }
    // The fallback when HOME is unset or empty; a failed lookup or a missing entry ends in "/".
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* result = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr &&
        result->pw_dir != nullptr) {
        return withoutTrailingSlashes(result->pw_dir);
    }
    return "/";
}

std::string documentsDirectory()
{
    const std::string home = homeDirectory();
    std::string documents = userDirsDocuments(home);
    if (documents.empty()) {
        // With home "/" the result is "/Documents" rather than "//Documents".
        documents = (home == "/" ? std::string() : home) + "/Documents";
    }
    std::string error;
    // A failure to create the folder is only logged, and the path is returned either way.
    if (!createDirectory(documents, &error)) {
        NSLog("documentsDirectory: cannot create %s (%s)", documents.c_str(), error.c_str());
    }
    return documents;
}

std::string cachesDirectory()
{
    std::string caches = absoluteEnvironmentPath("XDG_CACHE_HOME");
    if (caches.empty()) {
        const std::string home = homeDirectory();
        caches = (home == "/" ? std::string() : home) + "/.cache";
    }
    return caches;
}

} // namespace compat::foundation
