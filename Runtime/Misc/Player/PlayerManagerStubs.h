#pragma once
// Stand-ins for two global managers that "mainData" holds and that the
// start-up and the frame loop call: quality settings and render manager. Each
// has its real class name, class ID and the operations the player calls, with
// no behaviour; the full classes replace them whole. The render manager's
// frame-loop operations are virtual so that tests can record them.

#include "Runtime/BaseClasses/GameManager.h"

class QualitySettings : public GlobalGameManager
{
    MIVRA_DECLARE_OBJECT_CLASS(QualitySettings, GlobalGameManager, 47)
    MIVRA_DECLARE_SERIALIZE()

    QualitySettings(BaseAllocator* allocator, ObjectCreationMode mode);
    static void InitializeClass() {}
    static void CleanupClass() {}
};

class RenderManager : public GlobalGameManager
{
    MIVRA_DECLARE_OBJECT_CLASS(RenderManager, GlobalGameManager, 30)
    MIVRA_DECLARE_SERIALIZE()

    RenderManager(BaseAllocator* allocator, ObjectCreationMode mode);

    virtual void RenderOffscreenCameras() {}
    virtual void RenderCameras() {}
};

// Null while the slot is empty.
QualitySettings* GetQualitySettingsPtr();
RenderManager* GetRenderManagerPtr();

// Start-up, before RegisterAllClasses: attaches the two classes to the
// all-classes table.
void AttachQualityAndRenderManagerClasses();
