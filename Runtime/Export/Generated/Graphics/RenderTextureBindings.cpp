// RenderTexture: size and formats before the surfaces exist, the surfaces,
// the active target, the temporary pool and the global switch.

#include "External/shaderlang/Library/PropertySheet.h"
#include "Runtime/Export/Generated/Graphics/GraphicsBindingSupport.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingStrings.h"

namespace
{
// Entry points that need a texture go through here and get a reference. ReleaseTemporary and
// SetActive also accept a null argument, so they use ScriptingObjectToNativeOrNull instead.
RenderTexture& RenderTextureSelf(MonoObject* self)
{
    return *ScriptingObjectToNative<RenderTexture>(self);
}

void CreateRenderTexture(MonoObject* self)
{
    // Checked before the native object is created, so that a call without a wrapper does not leave
    // behind a texture that nothing refers to.
    if (self == nullptr)
        RaiseNullReferenceException();
    RenderTexture* texture = static_cast<RenderTexture*>(
        Object::CreateObjectByClassID(RenderTexture::kClassID, 0, nullptr, kCreateObjectDefault));
    // The order matters: the defaults are in place before the wrapper can reach the texture, and
    // the texture is bound to its wrapper before OnAfterLoad runs on it.
    texture->ResetToDefaults();
    BindManagedWrapper(self, texture);
    texture->OnAfterLoad(4);
}

// The getter is a template argument, so each property becomes a function of its own whose address
// can be registered. The return type is whatever the getter returns, so it has to agree with what
// the script side declares.
template <auto Getter> auto GetState(MonoObject* self)
{
    return (RenderTextureSelf(self).*Getter)();
}

// Value cannot be deduced when only the address is taken, so the registration spells it out, as in
// SetState<&RenderTexture::SetWidth, int>.
template <auto Setter, class Value> void SetState(MonoObject* self, Value value)
{
    (RenderTextureSelf(self).*Setter)(value);
}

// The variant for bool properties: comparing with zero turns every non-zero script value into
// true, so the native setter sees only true or false.
template <auto Setter> void SetFlag(MonoObject* self, MonoBoolean value)
{
    (RenderTextureSelf(self).*Setter)(value != 0);
}

// Anything that is neither kDepthFormatNone nor kDepthFormat16 counts as 24 bits. A script
// therefore reads back 0, 16 or 24 and nothing else: after setting 32, it cannot read 32.
int DepthFormatToBits(int format)
{
    switch (format)
    {
    case kDepthFormatNone:
        return 0;
    case kDepthFormat16:
        return 16;
    default:
        return 24;
    }
}

int GetDepth(MonoObject* self)
{
    return DepthFormatToBits(RenderTextureSelf(self).GetDepthFormat());
}

void SetDepth(MonoObject* self, int bits)
{
    // Scripts speak in bits while the texture keeps a format. GetTemporary uses the same
    // conversion, so a depth means the same for pooled and script-made textures.
    const int format = DepthBitsToDepthFormat(bits);
    RenderTextureSelf(self).SetDepthFormat(format);
}

MonoBoolean Create(MonoObject* self)
{
    return RenderTextureSelf(self).Create();
}

void Release(MonoObject* self)
{
    RenderTextureSelf(self).Release();
}

MonoBoolean IsCreated(MonoObject* self)
{
    return RenderTextureSelf(self).IsCreated();
}

// The name first, as a null one raises before the texture is looked up.
void SetGlobalShaderProperty(MonoObject* self, MonoString* propertyName)
{
    if (propertyName == nullptr)
        RaiseNullReferenceException();
    // A named local, because the converted characters have to stay alive while Init reads them
    // through c_str().
    const ManagedStringUTF8 name(propertyName);
    FastPropertyName property;
    property.Init(name.c_str());
    ShaderLang::SetGlobalTextureProperty(&RenderTextureSelf(self), property);
}

// The OpenGL device samples texel centres without a half-pixel offset, so
// the offset is zero and the texture is not even looked up.
void GetTexelOffset(MonoObject*, Vector2f* offset)
{
    *offset = Vector2f(0.0f, 0.0f);
}

// Without the pool (outside the player) there is nothing to borrow.
MonoObject* GetTemporary(int width, int height, int depthBits, int format)
{
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    if (pool == nullptr)
        return nullptr;
    // Only the depth is translated; the colour format goes to the pool as the script gave it. The
    // buffer is borrowed, and the script hands it back through ReleaseTemporary.
    return GetOrCreateManagedWrapper(
        pool->GetTempBuffer(width, height, DepthBitsToDepthFormat(depthBits), format, false, false));
}

void ReleaseTemporary(MonoObject* texture)
{
    // A null argument becomes a null pointer and is still passed to the pool. Without a pool the
    // call does nothing, which fits GetTemporary, as that lends nothing out in this case.
    RenderTexture* temporary = ScriptingObjectToNativeOrNull<RenderTexture>(texture);
    if (RenderBufferManager* pool = GetRenderBufferManagerPtr())
        pool->ReleaseTempBuffer(temporary);
}

MonoObject* GetActive()
{
    return GetOrCreateManagedWrapper(RenderTexture::GetActive());
}

void SetActive(MonoObject* texture)
{
    // Null is a valid argument here and reaches RenderTexture::SetActive as a null pointer,
    // without raising on the way.
    RenderTexture::SetActive(ScriptingObjectToNativeOrNull<RenderTexture>(texture));
}

MonoBoolean GetEnabled()
{
    return RenderTexture::IsRenderTextureSupported();
}

void SetEnabled(MonoBoolean enabled)
{
    RenderTexture::SetEnabled(enabled != 0);
}
} // namespace

// Each string names a script class and method and has to match the script's declaration exactly,
// including the differing Internal_, INTERNAL_CALL_ and get_ prefixes. Instance methods receive
// the wrapper as their first argument; the static ones, such as GetTemporary and get_active, do
// not.
void RegisterRenderTextureBindings()
{
    RegisterInternalCall<&CreateRenderTexture>("MivraEngine.RenderTexture::Internal_CreateRenderTexture");
    RegisterInternalCall<&GetState<&RenderTexture::GetWidth>>("MivraEngine.RenderTexture::Internal_GetWidth");
    RegisterInternalCall<&SetState<&RenderTexture::SetWidth, int>>(
        "MivraEngine.RenderTexture::Internal_SetWidth");
    RegisterInternalCall<&GetState<&RenderTexture::GetHeight>>(
        "MivraEngine.RenderTexture::Internal_GetHeight");
    RegisterInternalCall<&SetState<&RenderTexture::SetHeight, int>>(
        "MivraEngine.RenderTexture::Internal_SetHeight");
    RegisterInternalCall<&GetDepth>("MivraEngine.RenderTexture::get_depth");
    RegisterInternalCall<&SetDepth>("MivraEngine.RenderTexture::set_depth");
    RegisterInternalCall<&GetState<&RenderTexture::IsPowerOfTwo>>(
        "MivraEngine.RenderTexture::get_isPowerOfTwo");
    RegisterInternalCall<&SetFlag<&RenderTexture::SetIsPowerOfTwo>>(
        "MivraEngine.RenderTexture::set_isPowerOfTwo");
    RegisterInternalCall<&GetState<&RenderTexture::GetColorFormat>>("MivraEngine.RenderTexture::get_format");
    RegisterInternalCall<&SetState<&RenderTexture::SetColorFormat, int>>(
        "MivraEngine.RenderTexture::set_format");
    RegisterInternalCall<&GetState<&RenderTexture::GetMipMap>>("MivraEngine.RenderTexture::get_useMipMap");
    RegisterInternalCall<&SetFlag<&RenderTexture::SetMipMap>>("MivraEngine.RenderTexture::set_useMipMap");
    RegisterInternalCall<&GetState<&RenderTexture::IsCubemap>>("MivraEngine.RenderTexture::get_isCubemap");
    RegisterInternalCall<&SetFlag<&RenderTexture::SetCubemap>>("MivraEngine.RenderTexture::set_isCubemap");
    RegisterInternalCall<&Create>("MivraEngine.RenderTexture::INTERNAL_CALL_Create");
    RegisterInternalCall<&Release>("MivraEngine.RenderTexture::INTERNAL_CALL_Release");
    RegisterInternalCall<&IsCreated>("MivraEngine.RenderTexture::INTERNAL_CALL_IsCreated");
    RegisterInternalCall<&SetGlobalShaderProperty>("MivraEngine.RenderTexture::SetGlobalShaderProperty");
    // GetTexelOffset ignores its first parameter but must still declare it, as the wrapper is
    // passed first and the output pointer second.
    RegisterInternalCall<&GetTexelOffset>("MivraEngine.RenderTexture::Internal_GetTexelOffset");
    RegisterInternalCall<&GetTemporary>("MivraEngine.RenderTexture::GetTemporary");
    RegisterInternalCall<&ReleaseTemporary>("MivraEngine.RenderTexture::ReleaseTemporary");
    RegisterInternalCall<&GetActive>("MivraEngine.RenderTexture::get_active");
    RegisterInternalCall<&SetActive>("MivraEngine.RenderTexture::set_active");
    RegisterInternalCall<&GetEnabled>("MivraEngine.RenderTexture::get_enabled");
    RegisterInternalCall<&SetEnabled>("MivraEngine.RenderTexture::set_enabled");
}
