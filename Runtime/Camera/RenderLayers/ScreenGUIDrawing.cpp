#include "Runtime/Camera/RenderLayers/ScreenGUIDrawing.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraManager.h"
#include "Runtime/Camera/ViewportUtility.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"

Rectf GetScreenGUIWindowRect()
{
    const CameraManager* manager = GetCameraManager();
    return manager != nullptr ? manager->GetWindowRect() : Rectf(0, 0, 0, 0);
}

Rectf GetScreenGUIArea(Camera* camera)
{
    if (camera != nullptr)
        return camera->GetScreenViewportRect();
    const Rectf window = GetScreenGUIWindowRect();
    return Rectf(0, 0, window.width, window.height);
}

Rectf GetCurrentCameraPixelRect()
{
    return GetScreenGUIArea(FindCurrentCamera());
}

ScreenGUIMatrices::ScreenGUIMatrices()
{
    GfxDevice& device = GetGfxDevice();
    m_View = device.GetViewMatrix();
    m_World = device.GetWorldMatrix();
    m_Projection = device.GetProjectionMatrix();
}

ScreenGUIMatrices::~ScreenGUIMatrices()
{
    GfxDevice& device = GetGfxDevice();
    device.SetProjectionMatrix(m_Projection);
    device.SetViewMatrix(m_View);
    device.SetWorldMatrix(m_World);
}

void ScreenGUIMatrices::LoadPixelMatrix(const Rectf& area)
{
    ::LoadPixelMatrix(GetGfxDevice(), Rectf(0, 0, area.width, area.height), true);
}
