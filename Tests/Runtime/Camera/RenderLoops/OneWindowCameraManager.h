#pragma once
// A camera manager for a lone camera drawing into a 64 x 64 window, and
// the render textures of that size the camera's temporary textures take.

#include "Runtime/Camera/CameraManager.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/opengl/GfxRenderSurfaceDevice.h"
#include "Runtime/Graphics/opengl/GfxTextureDevice.h"

class OneWindowCameraManager : public CameraManager
{
public:
    void AddCamera(Camera&) override {}
    void RemoveCamera(Camera&) override {}
    Rectf GetWindowRect() const override { return {0, 0, 64, 64}; }
    Rectf GetWindowViewportRect() const override { return {0, 0, 64, 64}; }
    Camera* GetCurrentCamera() const override { return nullptr; }
    void SetCurrentCamera(Camera*) override {}
};

// Once the device exists: render textures on it, and a pool whose
// camera-sized textures are 64 x 64.
inline void StartOneWindowRenderTextures()
{
    InstallGfxTextureDevice();
    InstallGfxRenderSurfaceDevice();
    InitializeRenderBufferManager();
    SetCurrentCameraRectProvider(
        [](Rectf& rect)
        {
            rect = Rectf(0, 0, 64, 64);
            return true;
        });
}
