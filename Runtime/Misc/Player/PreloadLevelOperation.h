#pragma once
// Loading a level on the preload manager's thread. Only the first level is
// loaded so far: the scene stored in "mainData", after the shared assets,
// read as it is stored and woken by the frames' integration.

#include "Runtime/Misc/Preload/PreloadManager.h"

#include <string>

enum LevelLoadMode
{
    kLoadFirstLevel = 2,
};

class PreloadLevelOperation : public PreloadManagerOperation
{
public:
    // Queues the load; the preload manager holds the operation.
    static void LoadLevel(const std::string& levelPath, const std::string& sharedAssetsPath, int levelIndex,
                          LevelLoadMode mode, bool mustCompleteNextFrame);

    void Perform() override;
    bool IsBlocking() const override { return m_MustCompleteNextFrame; }

private:
    PreloadLevelOperation(const std::string& levelPath, const std::string& sharedAssetsPath,
                          bool mustCompleteNextFrame);

    std::string m_LevelPath;
    std::string m_SharedAssetsPath;
    bool m_MustCompleteNextFrame;
};
