/*
 * Turns the script's GL calls into calls on the graphics device. Nearly all of them go through
 * WithDevice, which skips its action while there is no device, and the vector forms unpack into
 * the forms that take separate floats. The pixel and ortho loaders meet in LoadPixelRect, which
 * sets projection and view together. No drawing state is kept here, so what the device ends up
 * with depends on the order of the script's calls.
 */
#include "Runtime/Export/Generated/Graphics/ImmediateDrawingBindings.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/MatrixStack.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/ViewportUtility.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingBinding.h"

#include <mono/metadata/object.h>

namespace
{
// Before graphics start (or without them) the calls draw nothing.
template <class Action> void WithDevice(Action action)
{
    // The device is looked up on every call and not kept, so the calls start to work as soon as it
    // exists.
    if (GfxDevice* device = GetGfxDevicePtr())
        action(*device);
}

void Vertex3(float x, float y, float z)
{
    WithDevice([&](GfxDevice& device) { device.ImmediateVertex(x, y, z); });
}

void Vertex(const Vector3f* v)
{
    Vertex3(v->x, v->y, v->z);
}

void Color(const ColorRGBAf* c)
{
    WithDevice([&](GfxDevice& device) { device.ImmediateColor(c->r, c->g, c->b, c->a); });
}

// Goes to the device's call that takes no unit, while MultiTexCoord3 passes a unit number.
void TexCoord3(float x, float y, float z)
{
    WithDevice([&](GfxDevice& device) { device.ImmediateTexCoordAll(x, y, z); });
}

// The missing third coordinate becomes 0.
void TexCoord2(float x, float y)
{
    TexCoord3(x, y, 0.0f);
}

void TexCoord(const Vector3f* v)
{
    TexCoord3(v->x, v->y, v->z);
}

// The device refuses units it does not have.
void MultiTexCoord3(int unit, float x, float y, float z)
{
    WithDevice([&](GfxDevice& device) { device.ImmediateTexCoord(unit, x, y, z); });
}

void MultiTexCoord2(int unit, float x, float y)
{
    MultiTexCoord3(unit, x, y, 0.0f);
}

void MultiTexCoord(int unit, const Vector3f* v)
{
    MultiTexCoord3(unit, v->x, v->y, v->z);
}

// Script modes are the GL primitive numbers; the line strip is not offered.
void Begin(int mode)
{
    // Mode 4 becomes kPrimitiveTriangles and mode 7 kPrimitiveQuads. Any number without a case,
    // such as 3 for the line strip, raises, and the raise does not return, so this starting 0 is
    // not what the device gets.
    int primitive = 0;
    switch (mode)
    {
    case 1:
        primitive = kPrimitiveLines;
        break;
    case 4:
        primitive = kPrimitiveTriangles;
        break;
    case 5:
        primitive = kPrimitiveTriangleStrip;
        break;
    case 7:
        primitive = kPrimitiveQuads;
        break;
    default:
        RaiseMivraException("Invalid mode for GL.Begin");
    }
    WithDevice([&](GfxDevice& device) { device.ImmediateBegin(primitive); });
}

void End()
{
    WithDevice([](GfxDevice& device) { device.ImmediateEnd(); });
}

// Lets vertices be given in the rectangle's own units: an orthographic projection over the
// rectangle, with an identity view so that nothing moves them first. Both must be set, or an
// earlier camera's view would still apply. The world matrix is not set here.
void LoadPixelRect(const Rectf& rect)
{
    WithDevice(
        [&](GfxDevice& device)
        {
            Matrix4x4f projection;
            MakeOrthoMatrixForRect(rect, projection);
            device.SetProjectionMatrix(projection);
            device.SetViewMatrix(Matrix4x4f::identity);
        });
}

// The unit square: x and y from 0 to 1 span the viewport, whatever its size in pixels.
void LoadOrtho()
{
    LoadPixelRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
}

// Before any camera has rendered the matrices stay as they are.
void LoadCameraPixelMatrix()
{
    const RenderManager* manager = GetRenderManagerPtr();
    // A missing manager counts as a missing camera, so one test covers both.
    if (const Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr)
        LoadPixelRect(camera->GetScreenViewportRect());
}

// Turns edges into origin and size: left 100, right 500, bottom 50 and top 350 give a rectangle at
// (100, 50), 400 wide and 300 high.
void LoadPixelMatrixOfRect(float left, float right, float bottom, float top)
{
    LoadPixelRect(Rectf(left, bottom, right - left, top - bottom));
}

void Viewport(const Rectf* rect)
{
    // The script's rectangle is rounded first because the device takes its viewport in pixels.
    const ViewportRect pixels = RoundViewportRect(*rect);
    WithDevice([&](GfxDevice& device)
               { device.SetViewport(pixels.x, pixels.y, pixels.width, pixels.height); });
}

void LoadProjectionMatrix(const Matrix4x4f* matrix)
{
    WithDevice([&](GfxDevice& device) { device.SetProjectionMatrix(*matrix); });
}

void SetViewMatrix(const Matrix4x4f* matrix)
{
    WithDevice([&](GfxDevice& device) { device.SetViewMatrix(*matrix); });
}

// Resets the view matrix alone; projection and world matrices are not set here.
void LoadIdentity()
{
    SetViewMatrix(&Matrix4x4f::identity);
}

// The identity is written first so that the script gets a valid matrix even when there is no
// device to read from.
void GetModelView(Matrix4x4f* out)
{
    *out = Matrix4x4f::identity;
    WithDevice([&](GfxDevice& device) { device.ReadModelViewMatrix(*out); });
}

// Replaces the world matrix: two calls do not accumulate.
void MultMatrix(const Matrix4x4f* matrix)
{
    WithDevice([&](GfxDevice& device) { device.SetWorldMatrix(*matrix); });
}

// The saved matrices are kept by SaveDeviceMatrices, not in this code, and PopMatrix is the
// matching call.
void PushMatrix()
{
    WithDevice(SaveDeviceMatrices);
}

// An unmatched pop still loads the tops, the outermost push's matrices.
void PopMatrix()
{
    WithDevice(RestoreDeviceMatrices);
}

void SetRevertBackfacing(MonoBoolean revert)
{
    WithDevice([&](GfxDevice& device) { device.SetUserBackfaceMode(revert); });
}

void Clear(MonoBoolean clearDepth, MonoBoolean clearColor, const ColorRGBAf* color)
{
    // Stencil has no switch of its own and goes with depth: clearDepth alone gives kClearDepth |
    // kClearStencil. With both switches off the flags are 0 and the device is still called.
    const int flags = (clearColor ? kClearColor : 0) | (clearDepth ? kClearDepth | kClearStencil : 0);
    WithDevice([&](GfxDevice& device) { device.Clear(flags, *color, 1.0f, 0); });
}

// Null or gone raises; the declaration types the camera.
void ClearWithSkybox(MonoBoolean clearDepth, MonoObject* camera)
{
    // The camera does this clear itself, so the call does not pass through WithDevice.
    ScriptingObjectToNative<Camera>(camera)->ClearWithSkybox(clearDepth);
}
} // namespace

// The functions bound to INTERNAL_ names take their structures by pointer, while plain numbers are
// passed directly. Mono calls through these pointers without checking the signature, so a
// parameter changed here must change in the script declaration too.
void RegisterImmediateDrawingBindings()
{
    RegisterInternalCall<&Vertex3>("MivraEngine.GL::Vertex3");
    RegisterInternalCall<&Vertex>("MivraEngine.GL::INTERNAL_CALL_Vertex");
    RegisterInternalCall<&Color>("MivraEngine.GL::INTERNAL_CALL_Color");
    RegisterInternalCall<&TexCoord>("MivraEngine.GL::INTERNAL_CALL_TexCoord");
    RegisterInternalCall<&TexCoord2>("MivraEngine.GL::TexCoord2");
    RegisterInternalCall<&TexCoord3>("MivraEngine.GL::TexCoord3");
    RegisterInternalCall<&MultiTexCoord2>("MivraEngine.GL::MultiTexCoord2");
    RegisterInternalCall<&MultiTexCoord3>("MivraEngine.GL::MultiTexCoord3");
    RegisterInternalCall<&MultiTexCoord>("MivraEngine.GL::INTERNAL_CALL_MultiTexCoord");
    RegisterInternalCall<&Begin>("MivraEngine.GL::Begin");
    RegisterInternalCall<&End>("MivraEngine.GL::End");
    RegisterInternalCall<&LoadOrtho>("MivraEngine.GL::LoadOrtho");
    RegisterInternalCall<&LoadCameraPixelMatrix>("MivraEngine.GL::LoadPixelMatrix");
    // The form with arguments has a name of its own; the one above takes its rectangle from the
    // current camera.
    RegisterInternalCall<&LoadPixelMatrixOfRect>("MivraEngine.GL::LoadPixelMatrixArgs");
    RegisterInternalCall<&Viewport>("MivraEngine.GL::INTERNAL_CALL_Viewport");
    RegisterInternalCall<&LoadProjectionMatrix>("MivraEngine.GL::INTERNAL_CALL_LoadProjectionMatrix");
    RegisterInternalCall<&LoadIdentity>("MivraEngine.GL::LoadIdentity");
    RegisterInternalCall<&GetModelView>("MivraEngine.GL::INTERNAL_get_modelview");
    // The script's modelview is set as the view matrix; a world matrix goes in through MultMatrix.
    RegisterInternalCall<&SetViewMatrix>("MivraEngine.GL::INTERNAL_set_modelview");
    RegisterInternalCall<&MultMatrix>("MivraEngine.GL::INTERNAL_CALL_MultMatrix");
    RegisterInternalCall<&PushMatrix>("MivraEngine.GL::PushMatrix");
    RegisterInternalCall<&PopMatrix>("MivraEngine.GL::PopMatrix");
    RegisterInternalCall<&SetRevertBackfacing>("MivraEngine.GL::SetRevertBackfacing");
    RegisterInternalCall<&Clear>("MivraEngine.GL::INTERNAL_CALL_Clear");
    RegisterInternalCall<&ClearWithSkybox>("MivraEngine.GL::ClearWithSkybox");
}
