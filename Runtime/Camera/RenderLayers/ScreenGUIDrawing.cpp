/*
 * Measures the pixel area for screen GUI and swaps the device's matrices around a GUI draw. An
 * area comes from the camera when there is one and from the window otherwise. A ScreenGUIMatrices
 * scope reads the three device matrices when it opens, lets its owner load others, and puts the
 * first ones back when it ends. Scopes must therefore close in the reverse order of opening.
 */
#include "Runtime/Camera/RenderLayers/ScreenGUIDrawing.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraManager.h"
#include "Runtime/Camera/ViewportUtility.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"

#include <cstring>

namespace
{
bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    // Bitwise, so 0 and -0 count as different; that costs at most one needless load.
    return std::memcmp(a.m_Data, b.m_Data, sizeof(a.m_Data)) == 0;
}
} // namespace

Rectf GetScreenGUIWindowRect()
{
    const CameraManager* manager = GetCameraManager();
    return manager != nullptr ? manager->GetWindowRect() : Rectf(0, 0, 0, 0);
}

Rectf GetScreenGUIArea(Camera* camera)
{
    if (camera != nullptr)
        return camera->GetScreenViewportRect();
    // The window's position is dropped: an area without a camera starts at 0, 0.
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
    // The device reads back what it loaded, flipped for render textures;
    // restoring flips it again.
    if (device.GetInvertProjectionMatrix())
    {
        m_Projection.m_Data[5] = -m_Projection.m_Data[5];
        m_Projection.m_Data[13] = -m_Projection.m_Data[13];
    }
    // Starting from what the device holds lets the first load be skipped when it is equal.
    m_LoadedProjection = m_Projection;
}

ScreenGUIMatrices::~ScreenGUIMatrices()
{
    GfxDevice& device = GetGfxDevice();
    LoadProjectionMatrix(m_Projection);
    if (!SameMatrix(device.GetViewMatrix(), m_View) || !SameMatrix(device.GetWorldMatrix(), m_World))
    {
        device.SetViewMatrix(m_View);
        device.SetWorldMatrix(m_World);
    }
}

void ScreenGUIMatrices::LoadPixelMatrix(const Rectf& area)
{
    Matrix4x4f projection;
    MakeOrthoMatrixForRect(Rectf(0, 0, area.width, area.height), projection);
    LoadProjectionMatrix(projection);
    GfxDevice& device = GetGfxDevice();
    // The world matrix is tested too but just the view is set, so this rests on SetViewMatrix
    // resetting the world with it.
    if (!SameMatrix(device.GetViewMatrix(), Matrix4x4f::identity) ||
        !SameMatrix(device.GetWorldMatrix(), Matrix4x4f::identity))
        device.SetViewMatrix(Matrix4x4f::identity);
}

void ScreenGUIMatrices::LoadProjectionMatrix(const Matrix4x4f& projection)
{
    if (SameMatrix(projection, m_LoadedProjection))
        return;
    GetGfxDevice().SetProjectionMatrix(projection);
    m_LoadedProjection = projection;
}
