#pragma once
// Native plug-ins that scripts import. When the runtime cannot find a
// library by itself, it asks here, and the platform layer's lookup says
// where the plug-in of that name lies.

#include <string>

// Answers a path to open, or the name unchanged.
using NativePluginPathLookup = std::string (*)(const std::string& name);
void SetNativePluginPathLookup(NativePluginPathLookup lookup);

// Hands the lookup to the runtime; MonoManager does it while it exists.
void RegisterNativePluginLoader();
void UnregisterNativePluginLoader();
