#pragma once
// What the screen GUI elements share when they measure and draw: the pixel
// area they measure against, and the device matrices a draw saves and
// restores.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"

class Camera;

// The camera's pixel rectangle, or the whole window without a camera.
Rectf GetScreenGUIArea(Camera* camera);
// The pixel rectangle of the camera being rendered.
Rectf GetCurrentCameraPixelRect();
// The window's size in pixels.
Rectf GetScreenGUIWindowRect();

// Keeps the device's view, world and projection matrices for the scope.
// Matrices equal to the ones already loaded are not sent again, so scopes
// nested in one that loaded the same pixel matrix (the GUI layer's, around
// its elements) cost the device nothing.
class ScreenGUIMatrices
{
public:
    ScreenGUIMatrices();
    ~ScreenGUIMatrices();
    ScreenGUIMatrices(const ScreenGUIMatrices&) = delete;
    ScreenGUIMatrices& operator=(const ScreenGUIMatrices&) = delete;

    // One unit per pixel of the area's size, origin at its bottom left, and
    // an identity view.
    void LoadPixelMatrix(const Rectf& area);
    void LoadProjectionMatrix(const Matrix4x4f& projection);

private:
    Matrix4x4f m_View, m_World, m_Projection;
    // What this scope last loaded, as the device takes it.
    Matrix4x4f m_LoadedProjection;
};
