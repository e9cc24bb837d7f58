#pragma once
// Which level is loaded and which objects survive the next level changes,
// with the small services the application's script calls ask of them.

#include <set>
#include <string>

class Object;

// -1 until the first level is loaded.
int GetLoadedLevel();
void SetLoadedLevel(int index);
// Empty for an index without level.
std::string GetLoadedLevelName();
int GetLevelCount();
// The loading thread works, or an operation waits or is being integrated.
bool IsLoadingLevel();
// The level arrived in a streamed web archive.
bool CanStreamedLevelBeLoadedByName(const std::string& name);

// The instance IDs stay until the run ends, also after their objects are
// gone; the level change resolves them when it runs.
void DontDestroyOnLoad(Object* object);
// Only while the world plays, so that what loading creates is not kept.
void DontDestroyOnLoadIfPlaying(Object* object);
const std::set<int>& GetKeptAcrossLoads();
// The first level starts with nothing kept.
void ClearKeptAcrossLoads();

struct LevelToLoad
{
    std::string levelPath;
    std::string sharedAssetsPath;
    // -1 for a streamed level, which has no number.
    int index = -1;
};

// By name when the index is -1, else by index. False, with a report, when
// no such level was built.
bool GetLevelAndAssetPath(const std::string& name, int index, LevelToLoad& level);
