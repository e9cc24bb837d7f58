/*
 * Connects the script's Camera class to native cameras: properties, matrices, point conversions,
 * rendering on demand and the lookups of main, current and all cameras. Simple members go through
 * small templates that take a Camera member function as an argument; calls that convert objects,
 * check arrays or choose flags are written out. Instance calls start by turning the managed object
 * into a Camera through Self, while the static ones ask the render manager, the screen manager or
 * the tag lookup. RegisterCameraBindings must run before scripts use any of them.
 */
#include "Runtime/Export/Generated/Graphics/CameraBindings.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameCode/GameObjectLookups.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Misc/Player/ScreenManager.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Utilities/LogAssert.h"

#include <vector>

namespace
{
constexpr const char* kCameraReportFile = "Runtime/Export/Generated/Camera";
// The tag number FindMainCamera searches for; it has to stay in step with the numbering used by
// FindGameObjectsWithTag.
constexpr int kMainCameraTag = 5;
// Camera::RenderImmediately flags: restore the state afterwards, or not.
constexpr int kRenderRestoring = 2;
// As bits this is 8 + 2, so it keeps the bit of kRenderRestoring and adds one more.
constexpr int kRenderNotRestoring = 10;

// Dereferences without a test, so a missing camera must be stopped in the conversion. Functions
// that check an argument first therefore report that argument's error before any error about self.
Camera& Self(MonoObject* self)
{
    return *ScriptingObjectToNative<Camera>(self);
}

// The return type is deduced from the getter, so changing what a Camera getter returns also
// changes what the managed caller receives. The managed declaration then has to change with it.
template <auto Getter> auto Get(MonoObject* self)
{
    return (Self(self).*Getter)();
}

// Value is spelled out at registration because it fixes the type received from script; the setter
// may take another type that Value converts to.
template <auto Setter, class Value> void Set(MonoObject* self, Value value)
{
    (Self(self).*Setter)(value);
}

// Structures such as colours, rectangles and matrices are written through the script's pointer
// instead of being returned, which keeps the call independent of how a structure is passed back.
template <auto Getter, class Value> void GetInto(MonoObject* self, Value* out)
{
    *out = (Self(self).*Getter)();
}

// The counterpart of GetInto: the script passes the structure's address, which must not be null.
template <auto Setter, class Value> void SetFrom(MonoObject* self, const Value* value)
{
    (Self(self).*Setter)(*value);
}

// For members called with no arguments; whatever the member returns is dropped.
template <auto Call> void Invoke(MonoObject* self)
{
    (Self(self).*Call)();
}

// Unlike GetInto, this returns its vector by value, so the managed declarations must return one
// too. Convert must be callable with a single point, because default arguments are lost through a
// member pointer.
template <auto Convert> Vector3f ConvertPoint(MonoObject* self, const Vector3f* point)
{
    return (Self(self).*Convert)(*point);
}

// The ray calls look at x and y alone. The ray leaves through a pointer: a
// call through reflection hands a returned structure of this size over in a
// way that a by-value result does not match.
template <auto Convert> void PointToRay(MonoObject* self, const Vector3f* point, Ray* ray)
{
    *ray = (Self(self).*Convert)(Vector2f(point->x, point->y));
}

// Not the engine's defaulted-argument form, so that it fits the template.
Vector3f WorldToScreenPoint(MonoObject* self, const Vector3f* point)
{
    return Self(self).WorldToScreenPoint(*point);
}

int GetCullingMask(MonoObject* self)
{
    // The script sees the mask as a signed int with the same 32 bits. A mask with all layers set,
    // 0xFFFFFFFF, reads as -1, and setting -1 gives 0xFFFFFFFF again.
    return static_cast<int>(Self(self).GetCullingMask());
}

void SetCullingMask(MonoObject* self, int mask)
{
    Self(self).SetCullingMask(static_cast<UInt32>(mask));
}

float GetPixelWidth(MonoObject* self)
{
    // Taken from the same rectangle that pixelRect returns, so the two agree.
    return Self(self).GetScreenViewportRect().width;
}

float GetPixelHeight(MonoObject* self)
{
    return Self(self).GetScreenViewportRect().height;
}

MonoObject* GetTargetTexture(MonoObject* self)
{
    return GetOrCreateManagedWrapper(Self(self).GetTargetTexture());
}

void SetTargetTexture(MonoObject* self, MonoObject* texture)
{
    // A missing texture becomes null and is passed on, so null is a valid value for this property.
    RenderTexture* target = ScriptingObjectToNativeOrNull<RenderTexture>(texture);
    Self(self).SetTargetTexture(target);
}

MonoArray* GetLayerCullDistances(MonoObject* self)
{
    // The script gets a managed array of its own. Changing an element does nothing to the camera
    // until the array is assigned back through SetLayerCullDistances.
    return CreateManagedArrayFromBuffer(Self(self).GetLayerCullDistances(), kCameraLayerCount,
                                        GetMonoManager().GetCommonClass(kCommonSingle));
}

// The array is checked before self.
void SetLayerCullDistances(MonoObject* self, MonoArray* distances)
{
    // This has to come before the length test, which reads from the array.
    if (distances == nullptr)
        RaiseNullReferenceExceptionFormat("%s", "");
    // The camera receives only a pointer and no count, so the length must match exactly. By the
    // message's count of 32, arrays of 31 or 33 elements are both refused.
    if (ScriptArrayLengthUnchecked(distances) != kCameraLayerCount)
        RaiseMivraException(" Array needs to contain exactly 32 floats for layerCullDistances.");
    Self(self).SetLayerCullDistances(mono_array_addr(distances, float, 0));
}

void Render(MonoObject* self)
{
    // The null shader and empty tag mean that this call asks for no replacement shader.
    Self(self).RenderImmediately(kRenderRestoring, nullptr, std::string());
}

void RenderDontRestore(MonoObject* self)
{
    Self(self).RenderImmediately(kRenderNotRestoring, nullptr, std::string());
}

void RenderWithShader(MonoObject* self, MonoObject* shader, MonoString* tag)
{
    // The tag and shader are read before self is converted. Here the replacement is an argument of
    // this one render, whereas SetReplacementShader hands it to the camera to hold.
    const std::string replacementTag = ManagedStringToString(tag);
    Shader* replacement = ScriptingObjectToNativeOrNull<Shader>(shader);
    Self(self).RenderImmediately(kRenderRestoring, replacement, replacementTag);
}

void SetReplacementShader(MonoObject* self, MonoObject* shader, MonoString* tag)
{
    const std::string replacementTag = ManagedStringToString(tag);
    Shader* replacement = ScriptingObjectToNativeOrNull<Shader>(shader);
    // The camera is given the shader's instance ID rather than a pointer, and 0 stands for no
    // shader.
    Self(self).SetReplacementShader(replacement != nullptr ? replacement->GetInstanceID() : 0,
                                    replacementTag);
}

void ResetReplacementShader(MonoObject* self)
{
    Self(self).ResetReplacementShader();
}

// The two overloads give RenderToCubemap one call to make for either target class, hiding that one
// Camera method takes a reference and the other a pointer. A new target class needs an overload
// here.
bool RenderInto(Camera& camera, RenderTexture& target, int faceMask)
{
    return camera.RenderToCubemapRenderTexture(target, faceMask);
}

bool RenderInto(Camera& camera, Cubemap& target, int faceMask)
{
    return camera.RenderToCubemapTexture(&target, faceMask);
}

// The target is converted before self: a missing one, or one of another
// class, is refused.
template <class Target> MonoBoolean RenderToCubemap(MonoObject* self, MonoObject* cubemap, int faceMask)
{
    Target* target = ScriptingObjectToNativeOrNull<Target>(cubemap);
    if (target == nullptr)
    {
        // A bad target is logged and answered with false instead of raising, so the script goes on
        // running and can test the result.
        ReportLogMessage("Cubemap must not be null", 0, kCameraReportFile, __LINE__, kLogModeError, 0, 0);
        return false;
    }
    // The overload is picked at compile time from Target, not from the object's class at run time.
    return RenderInto(Self(self), *target, faceMask);
}

// A missing or non-camera argument raises before anything is copied.
void CopyFrom(MonoObject* self, MonoObject* other)
{
    // The source is checked before self is converted, and the raise must not return because source
    // is dereferenced below.
    Camera* source = ScriptingObjectToNativeOrNull<Camera>(other);
    if (source == nullptr)
        RaiseNullReferenceException();
    Self(self).CopyFrom(*source);
}

Camera* FindMainCamera()
{
    std::vector<GameObject*> tagged;
    FindGameObjectsWithTag(kMainCameraTag, tagged);
    for (GameObject* gameObject : tagged)
    {
        // The first tagged object with an enabled camera wins, in the order of the lookup. If the
        // first object has no camera, the second a disabled one and the third an enabled one, the
        // third is returned; if none qualifies, the result is null.
        Camera* camera = gameObject->QueryComponent<Camera>();
        if (camera != nullptr && camera->GetEnabled())
            return camera;
    }
    return nullptr;
}

MonoObject* GetMain()
{
    // The search runs again on each read, so a change of tag or enabled state shows at once, at
    // the cost of a tag lookup every time.
    return GetOrCreateManagedWrapper(FindMainCamera());
}

MonoObject* GetCurrent()
{
    // The manager may not exist, and then there is no current camera to report.
    RenderManager* manager = GetRenderManagerPtr();
    return GetOrCreateManagedWrapper(manager != nullptr ? manager->GetCurrentCamera() : nullptr);
}

// The screen cameras first, then those drawing into textures; an entry that
// no longer resolves stays null.
MonoArray* GetAllCameras()
{
    RenderManager* manager = GetRenderManagerPtr();
    // Stands in for both lists when there is no manager, so the script gets an array of length 0
    // rather than null.
    const RenderManager::CameraList none;
    const RenderManager::CameraList& onscreen = manager != nullptr ? manager->GetOnscreenCameras() : none;
    const RenderManager::CameraList& offscreen = manager != nullptr ? manager->GetOffscreenCameras() : none;
    MonoArray* array = mono_array_new(mono_domain_get(), GetMonoManager().GetCommonClass(kCommonCamera),
                                      onscreen.size() + offscreen.size());
    // The index runs on across both lists. With two screen cameras and one drawing into a texture,
    // the array has length 3 and the entries go to 0, 1 and 2. An unresolved entry still uses up
    // its slot, so the length stays the sum of the lists.
    std::size_t index = 0;
    for (const RenderManager::CameraList* list : {&onscreen, &offscreen})
        for (int instanceID : *list)
            mono_array_setref(array, index++,
                              GetOrCreateManagedWrapper(CastWithClassTest<Camera>(
                                  Object::GetOrLoadObjectByInstanceID(instanceID))));
    return array;
}

void SetupCurrent(MonoObject* current)
{
    // A usable camera makes itself current and the function ends there. Otherwise the current
    // camera is cleared and the active render texture is reset, the latter even when there is no
    // render manager.
    if (Camera* camera = ScriptingObjectToNativeOrNull<Camera>(current))
    {
        camera->MakeCurrent();
        return;
    }
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->SetCurrentCamera(nullptr);
    RenderTexture::SetActive(nullptr);
}

float GetScreenWidth()
{
    // This is the screen's size, not the viewport of any camera; the managed side expects a float,
    // so the whole number is converted.
    return static_cast<float>(GetScreenManager().GetWidth());
}

float GetScreenHeight()
{
    return static_cast<float>(GetScreenManager().GetHeight());
}

MonoBoolean IsFiltered()
{
    return true;
}

// Numbers and flags use Get and Set, while structures use GetInto and SetFrom under INTERNAL_
// names. Pairing a name with the wrong form still compiles, but the managed call would then pass
// its arguments differently.
void RegisterProperties()
{
    RegisterInternalCall<&Get<&Camera::GetFieldOfView>>("MivraEngine.Camera::get_fieldOfView");
    RegisterInternalCall<&Set<&Camera::SetFieldOfView, float>>("MivraEngine.Camera::set_fieldOfView");
    RegisterInternalCall<&Get<&Camera::GetNear>>("MivraEngine.Camera::get_nearClipPlane");
    RegisterInternalCall<&Set<&Camera::SetNearClipPlane, float>>("MivraEngine.Camera::set_nearClipPlane");
    RegisterInternalCall<&Get<&Camera::GetFar>>("MivraEngine.Camera::get_farClipPlane");
    RegisterInternalCall<&Set<&Camera::SetFarClipPlane, float>>("MivraEngine.Camera::set_farClipPlane");
    RegisterInternalCall<&Get<&Camera::GetOrthographicSize>>("MivraEngine.Camera::get_orthographicSize");
    RegisterInternalCall<&Set<&Camera::SetOrthographicSize, float>>(
        "MivraEngine.Camera::set_orthographicSize");
    RegisterInternalCall<&Get<&Camera::GetOrthographic>>("MivraEngine.Camera::get_orthographic");
    // MonoBoolean is given explicitly so that the parameter has the width the runtime uses for a
    // managed bool.
    RegisterInternalCall<&Set<&Camera::SetOrthographic, MonoBoolean>>("MivraEngine.Camera::set_orthographic");
    RegisterInternalCall<&Get<&Camera::GetDepth>>("MivraEngine.Camera::get_depth");
    RegisterInternalCall<&Set<&Camera::SetDepth, float>>("MivraEngine.Camera::set_depth");
    RegisterInternalCall<&Get<&Camera::GetAspect>>("MivraEngine.Camera::get_aspect");
    RegisterInternalCall<&Set<&Camera::SetAspect, float>>("MivraEngine.Camera::set_aspect");
    RegisterInternalCall<&Invoke<&Camera::ResetAspect>>("MivraEngine.Camera::INTERNAL_CALL_ResetAspect");
    RegisterInternalCall<&GetCullingMask>("MivraEngine.Camera::get_cullingMask");
    RegisterInternalCall<&SetCullingMask>("MivraEngine.Camera::set_cullingMask");
    RegisterInternalCall<&GetInto<&Camera::GetBackgroundColor, ColorRGBAf>>(
        "MivraEngine.Camera::INTERNAL_get_backgroundColor");
    RegisterInternalCall<&SetFrom<&Camera::SetBackgroundColor, ColorRGBAf>>(
        "MivraEngine.Camera::INTERNAL_set_backgroundColor");
    RegisterInternalCall<&GetInto<&Camera::GetNormalizedViewportRect, Rectf>>(
        "MivraEngine.Camera::INTERNAL_get_rect");
    RegisterInternalCall<&SetFrom<&Camera::SetNormalizedViewportRect, Rectf>>(
        "MivraEngine.Camera::INTERNAL_set_rect");
    RegisterInternalCall<&GetInto<&Camera::GetScreenViewportRect, Rectf>>(
        "MivraEngine.Camera::INTERNAL_get_pixelRect");
    RegisterInternalCall<&SetFrom<&Camera::SetScreenViewportRect, Rectf>>(
        "MivraEngine.Camera::INTERNAL_set_pixelRect");
    RegisterInternalCall<&GetPixelWidth>("MivraEngine.Camera::get_pixelWidth");
    RegisterInternalCall<&GetPixelHeight>("MivraEngine.Camera::get_pixelHeight");
    RegisterInternalCall<&Get<&Camera::GetClearFlags>>("MivraEngine.Camera::get_clearFlags");
    RegisterInternalCall<&Set<&Camera::SetClearFlags, int>>("MivraEngine.Camera::set_clearFlags");
    RegisterInternalCall<&Get<&Camera::GetRenderingPath>>("MivraEngine.Camera::get_renderingPath");
    RegisterInternalCall<&Set<&Camera::SetRenderingPath, int>>("MivraEngine.Camera::set_renderingPath");
    RegisterInternalCall<&Get<&Camera::GetActualRenderingPath>>(
        "MivraEngine.Camera::get_actualRenderingPath");
    RegisterInternalCall<&Get<&Camera::GetDepthTextureMode>>("MivraEngine.Camera::get_depthTextureMode");
    RegisterInternalCall<&Set<&Camera::SetDepthTextureMode, int>>("MivraEngine.Camera::set_depthTextureMode");
    RegisterInternalCall<&GetTargetTexture>("MivraEngine.Camera::get_targetTexture");
    RegisterInternalCall<&SetTargetTexture>("MivraEngine.Camera::set_targetTexture");
    // Velocity has a getter only, so scripts cannot set it.
    RegisterInternalCall<&GetInto<&Camera::GetVelocity, Vector3f>>(
        "MivraEngine.Camera::INTERNAL_get_velocity");
    RegisterInternalCall<&GetLayerCullDistances>("MivraEngine.Camera::get_layerCullDistances");
    RegisterInternalCall<&SetLayerCullDistances>("MivraEngine.Camera::set_layerCullDistances");
}

void RegisterMatricesAndConversions()
{
    // Of the two view matrices only worldToCamera can be set; this one is read-only to scripts.
    RegisterInternalCall<&GetInto<&Camera::GetCameraToWorldMatrix, Matrix4x4f>>(
        "MivraEngine.Camera::INTERNAL_get_cameraToWorldMatrix");
    RegisterInternalCall<&GetInto<&Camera::GetWorldToCameraMatrix, Matrix4x4f>>(
        "MivraEngine.Camera::INTERNAL_get_worldToCameraMatrix");
    RegisterInternalCall<&SetFrom<&Camera::SetWorldToCameraMatrix, Matrix4x4f>>(
        "MivraEngine.Camera::INTERNAL_set_worldToCameraMatrix");
    RegisterInternalCall<&Invoke<&Camera::ResetWorldToCameraMatrix>>(
        "MivraEngine.Camera::INTERNAL_CALL_ResetWorldToCameraMatrix");
    RegisterInternalCall<&GetInto<&Camera::GetProjectionMatrix, Matrix4x4f>>(
        "MivraEngine.Camera::INTERNAL_get_projectionMatrix");
    RegisterInternalCall<&SetFrom<&Camera::SetProjectionMatrix, Matrix4x4f>>(
        "MivraEngine.Camera::INTERNAL_set_projectionMatrix");
    RegisterInternalCall<&Invoke<&Camera::ResetProjectionMatrix>>(
        "MivraEngine.Camera::INTERNAL_CALL_ResetProjectionMatrix");
    // Uses the written-out function, since the Camera method has a further defaulted parameter and
    // so does not fit ConvertPoint.
    RegisterInternalCall<&WorldToScreenPoint>("MivraEngine.Camera::INTERNAL_CALL_WorldToScreenPoint");
    RegisterInternalCall<&ConvertPoint<&Camera::WorldToViewportPoint>>(
        "MivraEngine.Camera::INTERNAL_CALL_WorldToViewportPoint");
    RegisterInternalCall<&ConvertPoint<&Camera::ScreenToWorldPoint>>(
        "MivraEngine.Camera::INTERNAL_CALL_ScreenToWorldPoint");
    RegisterInternalCall<&ConvertPoint<&Camera::ViewportToWorldPoint>>(
        "MivraEngine.Camera::INTERNAL_CALL_ViewportToWorldPoint");
    RegisterInternalCall<&ConvertPoint<&Camera::ScreenToViewportPoint>>(
        "MivraEngine.Camera::INTERNAL_CALL_ScreenToViewportPoint");
    RegisterInternalCall<&ConvertPoint<&Camera::ViewportToScreenPoint>>(
        "MivraEngine.Camera::INTERNAL_CALL_ViewportToScreenPoint");
    // The ray forms have a third parameter for the result, so they cannot be swapped for
    // ConvertPoint without changing the managed declaration.
    RegisterInternalCall<&PointToRay<&Camera::ScreenPointToRay>>(
        "MivraEngine.Camera::INTERNAL_CALL_ScreenPointToRay");
    RegisterInternalCall<&PointToRay<&Camera::ViewportPointToRay>>(
        "MivraEngine.Camera::INTERNAL_CALL_ViewportPointToRay");
}

void RegisterRenderingAndStatics()
{
    RegisterInternalCall<&Render>("MivraEngine.Camera::Render");
    RegisterInternalCall<&RenderDontRestore>("MivraEngine.Camera::RenderDontRestore");
    RegisterInternalCall<&RenderWithShader>("MivraEngine.Camera::RenderWithShader");
    RegisterInternalCall<&SetReplacementShader>("MivraEngine.Camera::SetReplacementShader");
    RegisterInternalCall<&ResetReplacementShader>("MivraEngine.Camera::INTERNAL_CALL_ResetReplacementShader");
    RegisterInternalCall<&Invoke<&Camera::Clear>>("MivraEngine.Camera::INTERNAL_CALL_DoClear");
    // One template is registered under two names, one for each target class, so a render texture
    // passed to the Cubemap form is refused as missing.
    RegisterInternalCall<&RenderToCubemap<RenderTexture>>("MivraEngine.Camera::Internal_RenderToCubemapRT");
    RegisterInternalCall<&RenderToCubemap<Cubemap>>("MivraEngine.Camera::Internal_RenderToCubemapTexture");
    RegisterInternalCall<&CopyFrom>("MivraEngine.Camera::CopyFrom");
    RegisterInternalCall<&GetMain>("MivraEngine.Camera::get_main");
    RegisterInternalCall<&GetCurrent>("MivraEngine.Camera::get_current");
    RegisterInternalCall<&GetAllCameras>("MivraEngine.Camera::get_allCameras");
    RegisterInternalCall<&SetupCurrent>("MivraEngine.Camera::SetupCurrent");
    RegisterInternalCall<&GetScreenWidth>("MivraEngine.Camera::GetScreenWidth");
    RegisterInternalCall<&GetScreenHeight>("MivraEngine.Camera::GetScreenHeight");
    RegisterInternalCall<&IsFiltered>("MivraEngine.Camera::IsFiltered");
}
} // namespace

// The three groups register different names, so their order does not matter; they are split only
// by subject.
void RegisterCameraBindings()
{
    RegisterProperties();
    RegisterMatricesAndConversions();
    RegisterRenderingAndStatics();
}
