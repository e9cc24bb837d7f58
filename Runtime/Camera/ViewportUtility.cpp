/*
 * Turns rectangles into viewports and orthographic matrices for the device, and converts points
 * between world and screen. The loading functions build a projection, hand it to the device and,
 * where wanted, reset the view. CameraProject and CameraUnProject are inverses on the same
 * conventions: clip x and y of -1 to 1 span the viewport, and screen z is the distance along the
 * camera's viewing direction. Both work from matrices passed in and touch no device state.
 */
#include "Runtime/Camera/ViewportUtility.h"

#include "Runtime/Camera/CameraManager.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/Math/Vector4.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kPixelMatrixNear = -1.0f;
constexpr float kPixelMatrixFar = 100.0f;
constexpr float kSmallW = 1e-7f;
constexpr float kSmallDistance = 1e-6f;
// Depth in clip space of the point that fixes the ray through a screen point.
constexpr float kUnProjectDepth = 0.95f;

// Clamping first makes the truncating cast round properly, as the sum is then at least 0.5: -3
// gives 0, 2.4 gives 2 and 2.5 gives 3.
int RoundSize(float size)
{
    return static_cast<int>(std::max(size, 0.0f) + 0.5f);
}

// Full four-component product without the divide by w, which is left to the caller. Writing
// through result relies on x, y, z and w lying one after another in Vector4f.
Vector4f Multiply(const Matrix4x4f& m, const Vector4f& v)
{
    Vector4f out;
    float* result = &out.x;
    for (int row = 0; row < 4; ++row)
        result[row] = m.Get(row, 0) * v.x + m.Get(row, 1) * v.y + m.Get(row, 2) * v.z + m.Get(row, 3) * v.w;
    return out;
}

Vector3f GetColumn3(const Matrix4x4f& m, int column)
{
    return Vector3f(m.Get(0, column), m.Get(1, column), m.Get(2, column));
}
} // namespace

ViewportRect RoundViewportRect(const Rectf& rect)
{
    // Positions may be negative, so they need floor: -1.7 becomes -2, where a bare cast of -1.2
    // would give -1. The size is rounded on its own, not from the far edge: x 0.4 and width 10.4
    // give 0 and 10, though the rectangle ends at 10.8.
    return {static_cast<int>(std::floor(rect.x + 0.5f)), static_cast<int>(std::floor(rect.y + 0.5f)),
            RoundSize(rect.width), RoundSize(rect.height)};
}

void MakeOrthoMatrixForRect(const Rectf& rect, Matrix4x4f& out)
{
    out.SetOrtho(rect.x, rect.x + rect.width, rect.y, rect.y + rect.height, kPixelMatrixNear,
                 kPixelMatrixFar);
}

void SetViewportRect(GfxDevice& device, const Rectf& rect)
{
    const ViewportRect viewport = RoundViewportRect(rect);
    device.SetViewport(viewport.x, viewport.y, viewport.width, viewport.height);
}

void LoadOrthoMatrix(GfxDevice& device, float nearPlane, float farPlane)
{
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, nearPlane, farPlane);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::identity);
}

void LoadPixelMatrix(GfxDevice& device, const Rectf& rect, bool loadIdentityView)
{
    Matrix4x4f projection;
    MakeOrthoMatrixForRect(rect, projection);
    device.SetProjectionMatrix(projection);
    // Without the flag the caller's view stays in force and the pixel projection applies on top of
    // it.
    if (loadIdentityView)
        device.SetViewMatrix(Matrix4x4f::identity);
}

void LoadScreenPixelMatrix(GfxDevice& device)
{
    const CameraManager* manager = GetCameraManager();
    const Rectf window = manager != nullptr ? manager->GetWindowRect() : Rectf(0, 0, 0, 0);
    // Viewport and matrix come from the same rectangle, so for a window of whole-number size one
    // unit covers one pixel.
    SetViewportRect(device, window);
    LoadPixelMatrix(device, window, true);
}

// A point behind a perspective camera still succeeds, with a negative out.z, so callers that want
// only visible points must test the sign. The point is read again after out.x and out.y are
// written, so point and out must be separate objects.
bool CameraProject(const Vector3f& point, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip,
                   const ViewportRect& viewport, Vector3f& out)
{
    const Vector4f clip = Multiply(worldToClip, Vector4f(point, 1.0f));
    if (std::fabs(clip.w) <= kSmallW)
    {
        out = Vector3f::zero;
        return false;
    }
    const Vector3f cameraPosition = cameraToWorld.GetPosition();
    const Vector3f viewAxis = GetColumn3(cameraToWorld, 2);
    // Maps -1..1 onto the viewport: in one 800 wide starting at 0, a clip ratio of 0.5 lands on
    // (0.5 + 1) * 800 * 0.5 = 600.
    out.x = viewport.x + (clip.x / clip.w + 1.0f) * viewport.width * 0.5f;
    out.y = viewport.y + (clip.y / clip.w + 1.0f) * viewport.height * 0.5f;
    // The camera looks along its negative z axis, hence the minus sign. The result is a true
    // distance only while that axis has unit length.
    out.z = -Dot(point - cameraPosition, viewAxis);
    return true;
}

bool IsOrthographicProjection(const Matrix4x4f& projection)
{
    return projection.Get(3, 0) == 0.0f && projection.Get(3, 1) == 0.0f && projection.Get(3, 2) == 0.0f &&
           projection.Get(3, 3) == 1.0f;
}

bool CameraUnProject(const Vector3f& screen, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld,
                     bool orthographic, const ViewportRect& viewport, Vector3f& out)
{
    // Cleared up front so that each early return leaves a zero point. This also means screen and
    // out must not be the same object.
    out = Vector3f::zero;
    // An empty viewport has no screen point to start from.
    if (viewport.width <= 0 || viewport.height <= 0)
        return false;
    // Undoes the mapping in CameraProject: pixel 600 of 800 gives 2 * 600 / 800 - 1 = 0.5.
    const float nx = 2.0f * (screen.x - viewport.x) / viewport.width - 1.0f;
    const float ny = 2.0f * (screen.y - viewport.y) / viewport.height - 1.0f;
    // In double precision: the point found lies nearly as deep as the far
    // plane and is brought back to the asked depth, a difference of
    // hundreds of units that floats would leave wrong by about 1e-4.
    const double clip[4] = {nx, ny, kUnProjectDepth, 1.0};
    double q[4];
    for (int row = 0; row < 4; ++row)
    {
        q[row] = 0.0;
        for (int column = 0; column < 4; ++column)
            q[row] += static_cast<double>(clipToWorld.Get(row, column)) * clip[column];
    }
    // A w this close to zero puts the point at infinity, and the divide below would blow up.
    if (std::fabs(q[3]) <= kSmallW)
        return false;
    const Vector3f position = cameraToWorld.GetPosition();
    const Vector3f forwardAxis = -GetColumn3(cameraToWorld, 2);
    const double cameraPosition[3] = {position.x, position.y, position.z};
    const double forward[3] = {forwardAxis.x, forwardAxis.y, forwardAxis.z};
    double fromCamera[3];
    double distance = 0.0;
    for (int axis = 0; axis < 3; ++axis)
    {
        fromCamera[axis] = q[axis] / q[3] - cameraPosition[axis];
        distance += fromCamera[axis] * forward[axis];
    }
    // The perspective case divides by this distance, and a point level with the camera gives no
    // usable ray.
    if (std::fabs(distance) < kSmallDistance)
        return false;
    double world[3];
    // Perspective rays meet at the camera, so the whole offset is scaled: a point found at depth
    // 950 and asked for at 10 shrinks by 10 / 950. Orthographic rays run parallel, so the point
    // only slides along the viewing direction and keeps its sideways offset.
    for (int axis = 0; axis < 3; ++axis)
        world[axis] =
            cameraPosition[axis] + (orthographic ? fromCamera[axis] - forward[axis] * (distance - screen.z)
                                                 : fromCamera[axis] * (screen.z / distance));
    out = Vector3f(static_cast<float>(world[0]), static_cast<float>(world[1]), static_cast<float>(world[2]));
    return true;
}
