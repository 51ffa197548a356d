// The user's persistent settings database, in place of NSUserDefaults: typed values under text keys, kept in one
// XML property list that synchronize replaces atomically.
#pragma once

#include "compat/defaults/DefaultsFile.h"
#include "compat/defaults/Object.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace compat::defaults {

class UserDefaults
{
public:
    // The process's one database over standardPath(), read on first use.
    static UserDefaults& standardUserDefaults();
    // Writes the standard database's pending changes and forgets it: the next standardUserDefaults() reads the file
    // (at the standard path of that moment) anew.
    static void resetStandardUserDefaults();
    // $XDG_CONFIG_HOME/Qelt/defaults.plist; ~/.config stands in when XDG_CONFIG_HOME is unset or not absolute.
    static std::string standardPath();

    // A database over the file at path, read at once. A missing file gives an empty database; a file that cannot be
    // read or parsed is renamed aside (path + ".corrupt-" + UTC time), with a log line, and the database starts empty.
    explicit UserDefaults(std::string path);

    // The stored object, or nothing.
    std::optional<Object> objectForKey(const std::string& key) const;
    // The stored text, or nothing when the key is absent or holds another kind.
    std::optional<std::string> stringForKey(const std::string& key) const;
    // The stored bytes, or nothing when the key is absent or holds another kind.
    std::optional<std::vector<uint8_t>> dataForKey(const std::string& key) const;
    // The stored list of texts, or nothing when the key is absent or holds another kind.
    std::optional<std::vector<std::string>> stringArrayForKey(const std::string& key) const;
    // Stores or replaces the value; it reaches the disk at the next synchronize.
    void setObject(Object value, const std::string& key);
    void removeObjectForKey(const std::string& key);
    // Writes every change since the last write to the file atomically; true when the file is up to date. A failure
    // is logged and the changes stay pending.
    bool synchronize();

    const std::string& path() const { return _path; }

private:
    void load();
    void moveAside(const std::string& reason);

    const std::string _path;
    mutable std::mutex _mutex;
    DefaultsEntries _entries;
    bool _changed = false;
};

} // namespace compat::defaults
