// Opening a web page in the user's browser, as the desktop's shared workspace does.
#pragma once

#include <string>
#include <vector>

namespace compat::foundation {

// Whether the text is an http or https address that may be handed to the browser: the scheme (any case), "://",
// a non-empty rest, and no spaces or control characters.
bool isOpenableWebAddress(const std::string& url);

// Starts xdg-open with the address as its one argument, never through a shell, and returns at once: true when it
// started. xdg-open may run the browser in the foreground for as long as the browser stays open, so a thread of its
// own waits for it and reaps it; when it exits with a failure status, a line is logged and the address is kept for
// takeFailedURLs. False for anything that is not an openable web address, and when xdg-open cannot be started.
bool openURL(const std::string& url);

// The addresses whose xdg-open has exited with a failure status since the last call, oldest first; the list is then
// empty. Cheap when there are none, so that a frame loop may ask every frame.
std::vector<std::string> takeFailedURLs();

} // namespace compat::foundation
