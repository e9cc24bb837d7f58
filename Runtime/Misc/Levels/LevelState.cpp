/*
 * Holds the number of the loaded level and the set of instance IDs that outlive level changes,
 * both as file-wide variables without a lock. Level names, counts and paths come from the build
 * settings and fall back to empty or 0 when there are none. GetLevelAndAssetPath turns a name or
 * an index into the paths a load needs, and itself loads nothing.
 */
#include "Runtime/Misc/Levels/LevelState.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/Preload/PreloadManager.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

namespace
{
int g_LoadedLevel = -1;
std::set<int> g_KeptAcrossLoads;

std::string StreamedLevelPath(const std::string& name)
{
    return FormatString("BuildPlayer-%s", name.c_str());
}

bool IsMemoryStream(const std::string& path)
{
    PersistentManager* manager = GetPersistentManager();
    return manager != nullptr && manager->IsMemoryStreamPath(path);
}

std::string LevelPathName(int index)
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    return settings != nullptr ? settings->GetLevelPathName(index) : std::string();
}
} // namespace

int GetLoadedLevel()
{
    return g_LoadedLevel;
}

void SetLoadedLevel(int index)
{
    g_LoadedLevel = index;
}

std::string GetLoadedLevelName()
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    return settings != nullptr ? settings->GetLevelName(g_LoadedLevel) : std::string();
}

int GetLevelCount()
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    return settings != nullptr ? settings->GetLevelCount() : 0;
}

bool IsLoadingLevel()
{
    return GetPreloadManager().IsLoading();
}

bool CanStreamedLevelBeLoadedByName(const std::string& name)
{
    return IsMemoryStream(StreamedLevelPath(name));
}

// A null object is entered as ID 0, where the variant below leaves the set alone.
void DontDestroyOnLoad(Object* object)
{
    g_KeptAcrossLoads.insert(object != nullptr ? object->GetInstanceID() : 0);
}

void DontDestroyOnLoadIfPlaying(Object* object)
{
    if (IsWorldPlaying() && object != nullptr)
        g_KeptAcrossLoads.insert(object->GetInstanceID());
}

// Hands out the live set, not a copy: IDs added later show through it, and clearing it invalidates
// iterators into it.
const std::set<int>& GetKeptAcrossLoads()
{
    return g_KeptAcrossLoads;
}

void ClearKeptAcrossLoads()
{
    g_KeptAcrossLoads.clear();
}

bool GetLevelAndAssetPath(const std::string& name, int index, LevelToLoad& level)
{
    // Reset first, so that a failed call leaves empty paths and index -1.
    level = LevelToLoad();
    std::string candidate;
    if (index == -1)
    {
        const std::string streamed = StreamedLevelPath(name);
        // A streamed level wins over a built one of the same name: "Arena" gives
        // "BuildPlayer-Arena" and "BuildPlayer-Arena.sharedAssets", and level.index stays -1.
        if (IsMemoryStream(streamed))
        {
            level.levelPath = streamed;
            level.sharedAssetsPath = streamed + ".sharedAssets";
            return true;
        }
        const BuildSettings* settings = GetBuildSettingsPtr();
        index = settings != nullptr ? settings->GetLevelIndex(name) : -1;
    }
    candidate = LevelPathName(index);
    // The base directory serves only this test; the stored path stays as the build settings gave
    // it. Index 3 pairs with "sharedassets3.assets", which is not looked for here because
    // PreloadLevelOperation::Perform copes without it.
    if (!candidate.empty() && FileExistsAtPath(JoinPathNames(GetBaseDirectory(), candidate)))
    {
        level.levelPath = candidate;
        level.index = index;
        level.sharedAssetsPath = FormatString("sharedassets%d.assets", index);
        return true;
    }
    // A level of the build settings whose file is missing says so first; the
    // menu the standard text names is not at hand in a built game.
    const std::string missingFile =
        candidate.empty() ? ""
                          : FormatString("Its file '%s' is not in the data folder.\n", candidate.c_str());
    const BuildSettings* settings = GetBuildSettingsPtr();
    const int levelCount = settings != nullptr ? settings->GetLevelCount() : 0;
    // The index printed is the one after the lookup by name, so a listed level whose file is
    // missing shows its own number.
    ReportLogMessageString(
        FormatString("%sLevel '%s' (%d) couldn't be loaded because it has not been added to the build "
                     "settings.\nTo add a level to the build settings use the menu File->Build "
                     "Settings...\nThe levels are those of the build settings the game was built with "
                     "(the \"levels\" of BuildSettings in its description): %d, by index from 0.",
                     missingFile.c_str(), name.c_str(), index, levelCount),
        0, "Runtime/Misc/Player", 276, kLogModeError, 0, 0);
    return false;
}
