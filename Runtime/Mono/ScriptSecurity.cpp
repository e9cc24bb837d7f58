#include "Runtime/Mono/ScriptSecurity.h"

#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/PlayerLog.h"

#include <mono/metadata/appdomain.h>
#include <sys/stat.h>

namespace
{
mono_bool PlatformAssemblyCallback(const char* path)
{
    return IsPlatformAssembly(path) ? 1 : 0;
}
} // namespace

// The runtime here has no security or verifier mode to switch off: both are
// off unless asked for, so the platform test is all there is to set.
void ConfigureScriptSecurity()
{
    mono_security_set_core_clr_platform_callback(PlatformAssemblyCallback);
}

bool IsPlatformAssembly(const char* path)
{
    const char* shown = path != nullptr ? path : "";
    std::string folder = shown;
    ConvertBackslashesToSlashes(folder);
    bool platform = IsAssemblySearchFolder(GetParentPath(folder));
    if (platform)
        ConsolePrintf("Platform assembly: %s (this message is harmless)\n", shown);
    else
        ConsolePrintf("Non platform assembly: %s (this message is harmless)\n", shown);
    return platform;
}

bool IsAssemblySearchFolder(const std::string& folder)
{
    struct stat candidate;
    if (stat(folder.c_str(), &candidate) != 0)
        return false;
    for (const std::string& searchFolder : GetMonoAssemblySearchFolders())
    {
        struct stat known;
        if (stat(searchFolder.c_str(), &known) == 0 && known.st_dev == candidate.st_dev &&
            known.st_ino == candidate.st_ino)
            return true;
    }
    return false;
}
