// The main bundle's information dictionary: "Info.plist" in the bundle's resource folder.
#pragma once

#include <string>

namespace compat::foundation {

// The text under "CFBundleShortVersionString"; empty text when the dictionary or the key is missing.
std::string bundleShortVersionString();

} // namespace compat::foundation
