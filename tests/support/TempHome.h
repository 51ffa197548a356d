// A throw-away home folder for a test: HOME and the XDG folders point into a fresh temporary directory until the
// object goes, when the variables are restored and the directory is deleted.
#pragma once

#include <cstdlib>
#include <fstream>
#include <ftw.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace qelt::test {

class TempHome
{
public:
    TempHome()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/qelt-test-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("TempHome: mkdtemp failed");
        }
        _path = pattern;
        set("HOME", _path);
        set("XDG_CONFIG_HOME", _path + "/.config");
        set("XDG_CACHE_HOME", _path + "/.cache");
        set("XDG_DATA_HOME", _path + "/.local/share");
        set("XDG_STATE_HOME", _path + "/.local/state");
    }

    ~TempHome()
    {
        for (auto it = _saved.rbegin(); it != _saved.rend(); ++it) {
            if (it->second) {
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first.c_str());
            }
        }
        ::nftw(
            _path.c_str(),
            [](const char* entry, const struct stat*, int, struct FTW*) {
                ::chmod(entry, 0700);
                ::remove(entry);
                return 0;
            },
            64, FTW_DEPTH | FTW_PHYS);
    }

    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    // The temporary home folder, without a trailing "/".
    const std::string& path() const { return _path; }

    // The absolute path of a name relative to the home folder.
    std::string file(const std::string& relative) const { return _path + "/" + relative; }

    // Sets (or, with nullopt, unsets) an environment variable until the object goes.
    void set(const std::string& name, const std::optional<std::string>& value)
    {
        const char* old = std::getenv(name.c_str());
        _saved.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }

    // Makes the folder (and its parents) below the home folder; returns its absolute path.
    std::string makeDirectory(const std::string& relative) const
    {
        std::string path = _path;
        size_t start = 0;
        while (start < relative.size()) {
            size_t slash = relative.find('/', start);
            if (slash == std::string::npos) {
                slash = relative.size();
            }
            path += '/';
            path.append(relative, start, slash - start);
            ::mkdir(path.c_str(), 0700);
            start = slash + 1;
        }
        return path;
    }

    // Writes a file below the home folder, making its folders; returns its absolute path.
    std::string writeFile(const std::string& relative, const std::string& contents) const
    {
        const size_t slash = relative.rfind('/');
        if (slash != std::string::npos) {
            makeDirectory(relative.substr(0, slash));
        }
        const std::string path = file(relative);
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }

private:
    std::string _path;
    std::vector<std::pair<std::string, std::optional<std::string>>> _saved;
};

} // namespace qelt::test
