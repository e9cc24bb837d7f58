#pragma once
// Opening a URL in the user's default application.

#include <string>

// Hands the URL to the desktop. The default one runs "xdg-open" (through SDL)
// with the URL as its single argument; no shell ever sees it.
using URLLauncher = void (*)(const char* url);

// A null launcher restores the default.
void SetURLLauncher(URLLauncher launcher);

// Asks the desktop to open the URL (UTF-8 text, up to its first NUL); no
// result, failures are silent.
void OpenURL(const std::string& url);
