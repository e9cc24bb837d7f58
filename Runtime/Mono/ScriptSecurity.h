#pragma once
// The runtime's security set-up, made before every assembly load. Scripts
// run with full trust: they come from the game's own "Managed" folder and
// never from downloaded data.

#include <string>

void ConfigureScriptSecurity();

// Whether the assembly lies directly in one of the runtime's assembly search
// folders; backslashes count as separators. Printed on the console.
bool IsPlatformAssembly(const char* path);
// The same directory (device and inode) as one of the search folders.
bool IsAssemblySearchFolder(const std::string& folder);
