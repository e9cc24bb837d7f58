#pragma once
// A stand-in for the render manager, a global manager that "mainData" holds
// and that the start-up and the frame loop call. It has its real class name,
// class ID and the operations the player calls, with no behaviour beyond
// keeping the window rectangle; the full class replaces it whole. Its
// frame-loop operations are virtual so that tests can record them.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Math/Rect.h"

class RenderManager : public GlobalGameManager
{
    MIVRA_DECLARE_OBJECT_CLASS(RenderManager, GlobalGameManager, 30)
    MIVRA_DECLARE_SERIALIZE()

    RenderManager(BaseAllocator* allocator, ObjectCreationMode mode);

    virtual void RenderOffscreenCameras() {}
    virtual void RenderCameras() {}

    void SetWindowRect(const Rectf& rect) { m_WindowRect = rect; }
    const Rectf& GetWindowRect() const { return m_WindowRect; }

private:
    Rectf m_WindowRect{0.0f, 0.0f, 0.0f, 0.0f};
};

// Null while the slot is empty.
RenderManager* GetRenderManagerPtr();

// Start-up, before RegisterAllClasses: attaches the quality settings and the
// render manager to the all-classes table.
void AttachQualityAndRenderManagerClasses();
