// The user's standard folders (home, documents, caches), found the way the desktop's conventions say.
#pragma once

#include <string>

namespace compat::foundation {

// $HOME, or the password database's home folder when HOME is unset; no trailing "/".
std::string homeDirectory();

// The documents folder: XDG_DOCUMENTS_DIR from user-dirs.dirs in $XDG_CONFIG_HOME (or ~/.config), else
// ~/Documents. It is created when missing; no trailing "/".
std::string documentsDirectory();

// The caches folder: $XDG_CACHE_HOME, else ~/.cache; no trailing "/". Not created.
std::string cachesDirectory();

} // namespace compat::foundation
