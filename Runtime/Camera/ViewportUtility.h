#pragma once
// Conversions between float rectangles, integer viewports and matrices, and
// the projection of points between a camera's world and its screen. This
// device needs no half-pixel offset and mirrors nothing for the screen, so
// viewports reach it as they are rounded.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"

class GfxDevice;

// x, y, width, height; y runs upwards from the bottom edge.
struct ViewportRect
{
    int x, y, width, height;
    friend constexpr bool operator==(const ViewportRect&, const ViewportRect&) = default;
};

// Position rounded to nearest, size rounded and never negative.
ViewportRect RoundViewportRect(const Rectf& rect);
// Orthographic over the rectangle, near -1 and far 100: the pixel matrix of
// the GUI and of screen overlays.
void MakeOrthoMatrixForRect(const Rectf& rect, Matrix4x4f& out);

// The rounded rectangle as the device's viewport.
void SetViewportRect(GfxDevice& device, const Rectf& rect);
// Orthographic over 0..1 in x and y, with an identity view.
void LoadOrthoMatrix(GfxDevice& device, float nearPlane, float farPlane);
// The pixel matrix of the rectangle as the projection; the view becomes the
// identity when asked.
void LoadPixelMatrix(GfxDevice& device, const Rectf& rect, bool loadIdentityView);
// The window's viewport and pixel matrix, for overlays drawn over the whole
// screen.
void LoadScreenPixelMatrix(GfxDevice& device);

// Screen x and y, and z the distance in front of the camera. False, with a
// zero point, for a point on the camera plane.
bool CameraProject(const Vector3f& point, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip,
                   const ViewportRect& viewport, Vector3f& out);
// Told by the projection itself: an inverted clip-to-world matrix rounds its
// bottom row away from (0, 0, 0, 1).
bool IsOrthographicProjection(const Matrix4x4f& projection);
// The world point at the distance screen.z in front of the camera through
// the screen point. False, with a zero point, when the ray is degenerate or
// level with the camera plane, and for an empty viewport.
bool CameraUnProject(const Vector3f& screen, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld,
                     bool orthographic, const ViewportRect& viewport, Vector3f& out);
