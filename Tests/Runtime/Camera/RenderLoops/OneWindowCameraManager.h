#pragma once
// A camera manager for a lone camera drawing into a 64 x 64 window.

#include "Runtime/Camera/CameraManager.h"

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
