// File-system queries and changes that the engine asks of the platform's file manager.
#pragma once

#include <string>

namespace compat::foundation {

// True when something (a file, a directory, anything) exists at the path; symbolic links are followed.
bool fileExists(const std::string& path);

// True when the path names a directory (symbolic links followed).
bool isDirectory(const std::string& path);

// Creates the directory and every missing parent, as "mkdir -p" does. True when the directory exists afterwards;
// on failure, false with the reason in *error when one is given.
bool createDirectory(const std::string& path, std::string* error = nullptr);

// Removes a file, or a directory with everything below it; symbolic links are removed, never followed.
// True when nothing is left at the path; on failure, false with the reason in *error when one is given.
bool removeItem(const std::string& path, std::string* error = nullptr);

// Renames a damaged file out of the way, keeping it for a person to look at: to path + ".corrupt-" + the UTC time
// (yyyymmddThhmmssZ), with "-1", "-2", ... appended when that name is taken. True with the new name in aside; on
// failure, false with the reason in *error when one is given.
bool moveAside(const std::string& path, std::string& aside, std::string* error = nullptr);

} // namespace compat::foundation
