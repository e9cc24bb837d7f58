#pragma once
// Where the native plug-ins that a game's scripts import are: the folder
// "Plugins" in the data folder, holding "<name>.so" or "lib<name>.so".

#include <string>

// The plug-in file for a library name, or the name unchanged when the
// plug-ins folder has none (the runtime then finds system libraries by its
// own rules). Names with a folder in them are never looked up.
std::string FindPluginPath(const std::string& name);
