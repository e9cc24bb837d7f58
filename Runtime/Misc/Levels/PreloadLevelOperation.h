#pragma once
// Loading a level on the preload manager's thread: the shared assets first,
// then the level file's level managers and scene objects, read as objects of
// no file. The main-thread step then switches, joins or starts the scene
// by the load mode.

#include "Runtime/Misc/Preload/PreloadManager.h"
#include "Runtime/Serialize/SerializeTypes.h"

#include <string>
#include <vector>

enum LevelLoadMode
{
    kLoadLevelSwitch = 0,
    kLoadLevelAdditive = 1,
    kLoadFirstLevel = 2,
    kLoadAssetBundlePreload = 3,
};

class PreloadLevelOperation : public PreloadManagerOperation
{
public:
    // Queues the load; the caller holds one reference.
    static PreloadLevelOperation* LoadLevel(const std::string& levelPath, const std::string& sharedAssetsPath,
                                            int levelIndex, LevelLoadMode mode, bool mustCompleteNextFrame);

    void Perform() override;
    void IntegrateMainThread() override;
    bool NeedsIntegrateMainThread() const override { return !m_LevelPath.empty(); }
    bool IsBlocking() const override { return m_MustCompleteNextFrame; }

private:
    PreloadLevelOperation(const std::string& levelPath, const std::string& sharedAssetsPath, int levelIndex,
                          LevelLoadMode mode, bool mustCompleteNextFrame);

    // The local IDs to read from the level file, level managers first; the
    // count of managers among them.
    std::vector<SInt32> ListLevelObjects(int& managerCount) const;
    // Names the shared assets file when the level refers into it but it is
    // not there: the objects the level misses then say nothing of the file.
    void ReportMissingSharedAssets() const;

    std::vector<SInt32> m_PreloadList;
    int m_LevelIndex;
    std::string m_LevelPath;
    std::string m_SharedAssetsPath;
    LevelLoadMode m_LoadMode;
    bool m_MustCompleteNextFrame;
    std::vector<int> m_LevelManagers;
    std::vector<int> m_LoadedObjects;
};
