/*
 * Turns a library name into a plug-in file path by probing the disk, with the bare name as the
 * fallback.
 */
#include "PlatformDependent/Linux/NativePluginPaths.h"

#include "Runtime/Misc/Player/Player.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/PathNameUtility.h"

std::string FindPluginPath(const std::string& name)
{
    const std::string& dataFolder = FindDataFolder();
    if (name.empty() || name.find('/') != std::string::npos || dataFolder.empty())
        return name;
    const std::string folder = JoinPathNames(dataFolder, "Plugins");
    // The first existing file wins: "foo" tries foo, foo.so, then libfoo.so.
    for (const std::string& file : {name, name + ".so", "lib" + name + ".so"})
    {
        const std::string path = JoinPathNames(folder, file);
        if (FileExistsAtPath(path))
            return path;
    }
    return name;
}
