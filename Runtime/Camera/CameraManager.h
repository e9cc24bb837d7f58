#pragma once
// What a camera needs of the manager that renders the cameras: membership
// while the camera is enabled on an active game object, the window
// rectangles its own rectangles derive from, and the camera being rendered.
// The render manager implements it and installs itself at start-up; without
// one a camera registers nowhere and sees a window of size 0.

#include "Runtime/Math/Rect.h"

class Camera;

class CameraManager
{
public:
    virtual ~CameraManager() = default;

    virtual void AddCamera(Camera& camera) = 0;
    virtual void RemoveCamera(Camera& camera) = 0;
    // The window in pixels, and where in it the player draws.
    virtual Rectf GetWindowRect() const = 0;
    virtual Rectf GetWindowViewportRect() const = 0;
    virtual Camera* GetCurrentCamera() const = 0;
    virtual void SetCurrentCamera(Camera* camera) = 0;
};

// Null until one is installed; null uninstalls.
void SetCameraManager(CameraManager* manager);
CameraManager* GetCameraManager();
// The camera being rendered; null without one or without a manager.
Camera* FindCurrentCamera();
