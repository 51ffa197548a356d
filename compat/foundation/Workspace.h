// Opening a web page in the user's browser, as the desktop's shared workspace does.
#pragma once

#include <string>

namespace compat::foundation {

// Whether the text is an http or https address that may be handed to the browser: the scheme (any case), "://",
// a non-empty rest, and no spaces or control characters.
bool isOpenableWebAddress(const std::string& url);

// Runs xdg-open with the address as its one argument, never through a shell, and waits for it; true when it
// reports success. False for anything that is not an openable web address.
bool openURL(const std::string& url);

} // namespace compat::foundation
