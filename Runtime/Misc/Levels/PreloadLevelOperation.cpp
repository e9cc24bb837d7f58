/*
 * Loads a level in two steps. Perform reads the shared assets and then the level file, and leaves
 * the instance IDs it got in m_LoadedObjects, with the level managers among them copied to
 * m_LevelManagers. IntegrateMainThread then hands one of these lists to the finishing function of
 * the load mode. An operation without a level path only preloads assets and is finished at the end
 * of Perform.
 */
#include "Runtime/Misc/Levels/PreloadLevelOperation.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Misc/Levels/LevelLoading.h"
#include "Runtime/Misc/Preload/PreloadData.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>

namespace
{
// The one class of level manager that an additive load still takes from the level file.
constexpr int kLightmapSettingsClassID = 157;
} // namespace

PreloadLevelOperation* PreloadLevelOperation::LoadLevel(const std::string& levelPath,
                                                        const std::string& sharedAssetsPath, int levelIndex,
                                                        LevelLoadMode mode, bool mustCompleteNextFrame)
{
    auto* operation =
        new PreloadLevelOperation(levelPath, sharedAssetsPath, levelIndex, mode, mustCompleteNextFrame);
    GetPreloadManager().AddToQueue(operation);
    return operation;
}

PreloadLevelOperation::PreloadLevelOperation(const std::string& levelPath,
                                             const std::string& sharedAssetsPath, int levelIndex,
                                             LevelLoadMode mode, bool mustCompleteNextFrame)
    : m_LevelIndex(levelIndex), m_LevelPath(levelPath), m_SharedAssetsPath(sharedAssetsPath),
      m_LoadMode(mode), m_MustCompleteNextFrame(mustCompleteNextFrame)
{
}

void PreloadLevelOperation::Perform()
{
    PersistentManager& manager = *GetPersistentManager();
    // A game without shared assets has no such file.
    const bool hasSharedAssets = !m_SharedAssetsPath.empty() &&
                                 (manager.IsMemoryStreamPath(m_SharedAssetsPath) ||
                                  FileExistsAtPath(JoinPathNames(GetBaseDirectory(), m_SharedAssetsPath)));
    if (hasSharedAssets)
    {
        // The object with local ID 1 in the shared assets file supplies the preload list. It is
        // read only if it is not loaded yet, and if it is not a PreloadData the list stays empty.
        const SInt32 first = manager.PathAndLocalIDToInstanceID(m_SharedAssetsPath, 1);
        Object* object = Object::LookupInstanceIDLocked(first);
        if (object == nullptr && first != 0)
            object = manager.ReadObjectThreaded(first);
        if (const auto* preload = CastWithClassTest<PreloadData>(object))
            m_PreloadList = preload->GetAssets();
    }
    manager.LoadObjectsThreaded(m_PreloadList);
    // NeedsIntegrateMainThread is false without a level path, so no later step would mark the
    // operation done.
    if (m_LevelPath.empty())
    {
        manager.WaitForThreadedIntegration();
        SetProgress(1.0f);
        MarkDone();
        return;
    }
    if (hasSharedAssets)
        manager.LoadFileCompletelyThreaded(m_SharedAssetsPath, nullptr, nullptr, false, nullptr);
    else
        ReportMissingSharedAssets();
    manager.WaitForThreadedIntegration();

    int managerCount = 0;
    const std::vector<SInt32> localIDs = ListLevelObjects(managerCount);
    std::vector<SInt32> instanceIDs;
    // With nothing to read, both result lists stay empty. The flag is true for the three modes
    // that bring a level into the scene, and false for the shared assets above.
    if (!localIDs.empty())
        manager.LoadFileCompletelyThreaded(m_LevelPath, &localIDs, &instanceIDs,
                                           m_LoadMode != kLoadAssetBundlePreload, nullptr);
    m_LoadedObjects.assign(instanceIDs.begin(), instanceIDs.end());
    // ListLevelObjects puts the managers first, so the leading IDs are theirs as long as the IDs
    // come back in the order requested. The minimum keeps the range valid when fewer come back:
    // with 3 managers counted but 2 IDs returned, it takes 2.
    m_LevelManagers.assign(m_LoadedObjects.begin(),
                           m_LoadedObjects.begin() +
                               std::min<std::size_t>(managerCount, m_LoadedObjects.size()));
    // The last tenth is left to IntegrateMainThread.
    SetProgress(0.9f);
}

// Only the unbroken run of managers at the start of the file is filtered; from the first other
// object on, everything is listed and nothing more is counted. Say IDs 1 to 3 are a level manager,
// a manager of another kind and the lightmap settings, and 4 is a game object: a switch lists 1,
// 3, 4 with a count of 2, an additive load 3, 4 with a count of 1.
std::vector<SInt32> PreloadLevelOperation::ListLevelObjects(int& managerCount) const
{
    managerCount = 0;
    std::vector<SInt32> list;
    PersistentManager& manager = *GetPersistentManager();
    // Held until the loop is done, since the class IDs are read through the file pointer. Without
    // a file the list of local IDs is empty and the loop never touches the null pointer.
    manager.Lock();
    const SerializedFile* file = manager.GetSerializedFile(m_LevelPath);
    std::vector<SInt32> localIDs;
    if (file != nullptr)
        file->GetLoadableObjects(localIDs);
    bool inManagers = true;
    for (const SInt32 localID : localIDs)
    {
        const int classID = file->GetClassID(localID);
        if (inManagers && Object::IsDerivedFromClassID(classID, GameManager::kClassID))
        {
            const bool levelManager = Object::IsDerivedFromClassID(classID, LevelGameManager::kClassID);
            if (levelManager && (m_LoadMode != kLoadLevelAdditive || classID == kLightmapSettingsClassID))
            {
                list.push_back(localID);
                ++managerCount;
            }
            continue;
        }
        inManagers = false;
        list.push_back(localID);
    }
    manager.Unlock();
    return list;
}

void PreloadLevelOperation::ReportMissingSharedAssets() const
{
    if (m_SharedAssetsPath.empty())
        return;
    PersistentManager& manager = *GetPersistentManager();
    manager.Lock();
    const SerializedFile* file = manager.GetSerializedFile(m_LevelPath);
    const bool refers =
        file != nullptr && std::any_of(file->GetExternals().begin(), file->GetExternals().end(),
                                       [this](const FileIdentifier& external)
                                       { return external.pathName == m_SharedAssetsPath; });
    // The answer is worked out under the lock, and the message needs only this operation's own
    // strings, so it is written after the release.
    manager.Unlock();
    if (refers)
        ErrorString(
            FormatString("The level file '%s' refers to objects in '%s', which is not in the data folder: "
                         "they cannot be loaded.",
                         m_LevelPath.c_str(), m_SharedAssetsPath.c_str()));
}

void PreloadLevelOperation::IntegrateMainThread()
{
    switch (m_LoadMode)
    {
    case kLoadLevelSwitch:
        LoadLevelSwitch(m_LevelIndex, m_LevelPath, m_LevelManagers);
        break;
    case kLoadLevelAdditive:
        // The objects read by the loading thread are integrated before the finishing function gets
        // their IDs. This mode passes all the loaded objects, the switch and the first level only
        // their managers.
        GetPersistentManager()->IntegrateAllThreadedObjects();
        LoadLevelAdditiveFinish(m_LevelPath, m_LoadedObjects);
        break;
    case kLoadFirstLevel:
        LoadFirstLevelFinish(m_LevelManagers);
        break;
    case kLoadAssetBundlePreload:
        // Without a level file there is no main-thread step.
        break;
    }
    // Comes last, so the operation counts as done only after the finishing function has returned.
    SetProgress(1.0f);
    MarkDone();
}
