/*
 * Loads a level as a queued preload operation. LoadLevel creates and queues it, and Perform later
 * reads the shared assets, then the level, and waits for integration before reporting completion.
 */
#include "Runtime/Misc/Player/PreloadLevelOperation.h"

#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/PathNameUtility.h"

void PreloadLevelOperation::LoadLevel(const std::string& levelPath, const std::string& sharedAssetsPath, int,
                                      LevelLoadMode, bool mustCompleteNextFrame)
{
    auto* operation = new PreloadLevelOperation(levelPath, sharedAssetsPath, mustCompleteNextFrame);
    GetPreloadManager().AddToQueue(operation);
    // Gives up the creator's reference once the operation is queued; the pointer must not be used
    // after this.
    operation->Release();
}

PreloadLevelOperation::PreloadLevelOperation(const std::string& levelPath,
                                             const std::string& sharedAssetsPath, bool mustCompleteNextFrame)
    : m_LevelPath(levelPath), m_SharedAssetsPath(sharedAssetsPath),
      m_MustCompleteNextFrame(mustCompleteNextFrame)
{
}

void PreloadLevelOperation::Perform()
{
    PersistentManager& manager = *GetPersistentManager();
    // A game without shared assets has no such file.
    if (FileExistsAtPath(JoinPathNames(GetBaseDirectory(), m_SharedAssetsPath)))
        manager.LoadFileCompletelyThreaded(m_SharedAssetsPath, nullptr, nullptr, false, nullptr);
    SetProgress(0.5f);
    // The level comes after the shared assets, so the objects it refers to there are already
    // loaded.
    manager.LoadFileCompletelyThreaded(m_LevelPath, nullptr, nullptr, false, nullptr);
    manager.WaitForThreadedIntegration();
    SetProgress(1.0f);
    // Comes last, so nobody sees the operation as done before the loaded objects are integrated.
    MarkDone();
}
