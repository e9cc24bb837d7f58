/*
 * Serves three script classes, Material, Shader and MaterialPropertyBlock, each with a registrar
 * that RegisterMaterialBindings runs. Material and Shader calls turn a property's name into a
 * FastPropertyName through PropertyName, while property blocks take the number that PropertyToID
 * gives to scripts. Global shader values go to one shared sheet and keywords to one bit mask, so
 * they belong to no single material. SetPass records its shader and channels in two file
 * variables, which GetLastPassChannels and HasUsableLastPass report afterwards.
 */
#include "Runtime/Export/Generated/Graphics/MaterialBindings.h"

#include "External/shaderlang/Library/IntShader.h"
#include "External/shaderlang/Library/Pass.h"
#include "External/shaderlang/Library/PropertySheet.h"
#include "External/shaderlang/Library/SubShader.h"
#include "External/shaderlang/Library/TexEnv.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/Levels/LevelState.h"
#include "Runtime/Misc/Player/QualitySettings.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ManagedRecordPointer.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/MaterialPropertyBlock.h"
#include "Runtime/Shaders/Assets/ScriptMapper.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>

namespace
{
// The shader of the last pass that SetPass handed to its material, or 0 before there is one. It is
// an instance ID and not a pointer, so that HasUsableLastPass can ask whether the shader still
// exists.
int gLastPassShaderID = 0;
// What the material returned for that pass. It is only borrowed: nothing here frees it.
const ChannelAssigns* gLastPassChannels = nullptr;

// A null name raises before anything changes.
FastPropertyName PropertyName(MonoString* name)
{
    if (name == nullptr)
        RaiseNullReferenceException();
    FastPropertyName property;
    property.Init(ManagedStringToString(name).c_str());
    return property;
}

// A null or destroyed material raises in the lookup, so callers can use the reference without a
// test.
Material& Self(MonoObject* self)
{
    return *ScriptingObjectToNative<Material>(self);
}

// The caller passes its own __LINE__, so the log entry points to where the error was found and not
// to this helper.
void ReportError(const std::string& message, int line)
{
    ReportLogMessageString(message, 0, kGraphicsReportFile, line, kLogModeError, 0, 0);
}

// The new material is bound to the managed object that asked for it and
// outlives level loads while the world plays.
void BindNewMaterial(MonoObject* twin, Material* material)
{
    // If no material was made, the managed object stays unbound.
    if (material == nullptr)
        return;
    DontDestroyOnLoadIfPlaying(material);
    BindManagedWrapper(twin, material);
}

// Without the managed object to bind to, nothing is made.
void RequireTwin(MonoObject* twin)
{
    if (twin == nullptr)
        RaiseNullReferenceException();
}

void CreateWithShader(MonoObject* twin, MonoObject* shader)
{
    RequireTwin(twin);
    // The shader is resolved by the strict form, so a null one raises before a material is made.
    BindNewMaterial(twin, Material::CreateMaterial(*ScriptingObjectToNative<Shader>(shader), 0));
}

void CreateWithMaterial(MonoObject* twin, MonoObject* source)
{
    RequireTwin(twin);
    // The source is required in the same way.
    BindNewMaterial(twin, Material::CreateMaterialCopy(*ScriptingObjectToNative<Material>(source), 0));
}

void CreateWithString(MonoObject* twin, MonoString* contents)
{
    RequireTwin(twin);
    if (contents == nullptr)
        RaiseNullReferenceException();
    // Mono allocates this text, so it must be given back with mono_free. It is copied into a
    // std::string and freed at once, before the material is made. If the conversion gives null,
    // the source is empty.
    char* text = mono_string_to_utf8(contents);
    const std::string source = text != nullptr ? text : "";
    mono_free(text);
    Material* material = Material::CreateMaterialFromShaderText(source, 0);
    // BindNewMaterial keeps only the material across level loads; the shader made from this text
    // needs the same, or the material would lose it.
    DontDestroyOnLoadIfPlaying(material->GetShader());
    BindNewMaterial(twin, material);
}

MonoObject* GetShader(MonoObject* self)
{
    return GetOrCreateManagedWrapper(Self(self).GetShader());
}

void SetShader(MonoObject* self, MonoObject* shader)
{
    // A missing shader is no error here: the material is handed null.
    Shader* replacement = ScriptingObjectToNativeOrNull<Shader>(shader);
    Self(self).SetShader(replacement);
}

int GetRenderQueue(MonoObject* self)
{
    return Self(self).GetRenderQueue();
}

void SetRenderQueue(MonoObject* self, int queue)
{
    Self(self).SetCustomRenderQueue(queue);
}

int GetPassCount(MonoObject* self)
{
    return Self(self).GetPassCount();
}

// Whether the current quality level offers every option the pass needs.
bool QualityAllowsPass(const Material& material, int pass)
{
    const Shader* shader = material.GetShader();
    ShaderLang::IntShader* parsed = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    // With no parsed shader, no subshader or no such pass there are no needs to compare, so the
    // answer is yes and SetPass goes on.
    if (parsed == nullptr || parsed->GetSubShaders().empty())
        return true;
    // Only the first subshader counts, the one that the error text in SetPass calls subshader (0).
    const std::vector<ShaderLang::Pass*>& passes = parsed->GetSubShaders().front()->GetPasses();
    // Only the upper bound is tested, since SetPass has already turned away negative numbers.
    if (pass >= static_cast<int>(passes.size()) || passes[pass] == nullptr)
        return true;
    // The value holds the light mode as well as the options; the mask keeps the low 16 bits, which
    // are compared with the options on offer.
    const std::uint32_t needed = passes[pass]->GetLightModeAndOptions() & 0xFFFF;
    const QualitySettings* quality = GetQualitySettingsPtr();
    const std::uint32_t offered =
        quality != nullptr && quality->GetSoftVegetation() ? ShaderLang::kPassOptionSoftVegetation : 0;
    // True when no needed bit is left over. A pass that needs only soft vegetation leaves 0 when
    // the setting is on; when it is off, that bit remains and the pass is refused. With no quality
    // settings nothing is offered, so only a pass without needs gets through.
    return (needed & ~offered) == 0;
}

// Both early returns leave the last-pass variables alone, so they still describe the earlier pass.
// With 2 passes, 0 and 1 are accepted, while -1 and 2 are logged as errors; a pass refused for
// quality returns false without a log entry.
MonoBoolean SetPass(MonoObject* self, int pass)
{
    Material& material = Self(self);
    const int count = material.GetPassCount();
    if (pass < 0 || pass >= count)
    {
        ReportError(FormatString(
                        "Trying to access pass %d, but material '%s' subshader (0) has only %d valid passes.",
                        pass, material.GetName(), count),
                    __LINE__);
        return false;
    }
    if (!QualityAllowsPass(material, pass))
        return false;
    // The ID and the channels are replaced together, so they describe the same pass. Null channels
    // mean that the pass was not set, and the script gets false.
    gLastPassShaderID = material.GetShaderPPtr().GetInstanceID();
    gLastPassChannels = material.SetPass(pass);
    return gLastPassChannels != nullptr;
}

MonoString* GetTag(MonoObject* self, MonoString* tag, MonoBoolean searchFallbacks, MonoString* defaultValue)
{
    const std::string tagName = ManagedStringToString(tag);
    const std::string fallback = ManagedStringToString(defaultValue);
    // The flag is turned round on the way: a script that wants fallbacks searched passes true, and
    // the material receives false.
    return StringToManagedString(Self(self).GetTag(tagName, !searchFallbacks, fallback));
}

MonoBoolean HasProperty(MonoObject* self, MonoString* name)
{
    const FastPropertyName property = PropertyName(name);
    return Self(self).HasProperty(property);
}

float GetFloat(MonoObject* self, MonoString* name)
{
    const FastPropertyName property = PropertyName(name);
    return Self(self).GetFloat(property);
}

void SetFloat(MonoObject* self, MonoString* name, float value)
{
    const FastPropertyName property = PropertyName(name);
    Self(self).SetFloat(property, value);
}

ColorRGBAf GetMaterialColor(MonoObject* self, MonoString* name)
{
    const FastPropertyName property = PropertyName(name);
    return Self(self).GetColor(property);
}

void SetMaterialColor(MonoObject* self, MonoString* name, const ColorRGBAf* color)
{
    const FastPropertyName property = PropertyName(name);
    Self(self).SetColor(property, *color);
}

// Out through a pointer, as a call through reflection needs for a structure
// of this size.
void GetMatrix(MonoObject* self, MonoString* name, Matrix4x4f* matrix)
{
    const FastPropertyName property = PropertyName(name);
    *matrix = Self(self).GetMatrix(property);
}

void SetMatrix(MonoObject* self, MonoString* name, const Matrix4x4f* matrix)
{
    const FastPropertyName property = PropertyName(name);
    Self(self).SetMatrix(property, *matrix);
}

MonoObject* GetTexture(MonoObject* self, MonoString* name)
{
    const FastPropertyName property = PropertyName(name);
    return GetOrCreateManagedWrapper(Self(self).GetTexture(property));
}

void SetTexture(MonoObject* self, MonoString* name, MonoObject* texture)
{
    // A null or destroyed texture is accepted and set as null, while a null name still raises.
    // SetGlobalTexture is stricter and raises for both.
    Texture* value = ScriptingObjectToNativeOrNull<Texture>(texture);
    const FastPropertyName property = PropertyName(name);
    Self(self).SetTexture(property, value);
}

// One body for offset, scale and pivot; the registration picks the Material getter.
template <auto Getter> Vector2f GetTextureVector(MonoObject* self, MonoString* name)
{
    const FastPropertyName property = PropertyName(name);
    return (Self(self).*Getter)(property);
}

// The writing side of GetTextureVector, registered for offset and scale but not for pivot.
template <auto Setter> void SetTextureVector(MonoObject* self, MonoString* name, const Vector2f* value)
{
    const FastPropertyName property = PropertyName(name);
    (Self(self).*Setter)(property, *value);
}

Material& WithSheet(MonoObject* object)
{
    Material& material = *ScriptingObjectToNative<Material>(object);
    // The result is dropped: the call is made so that the material has its property sheet ready
    // before Lerp works on it.
    material.GetProperties();
    return material;
}

void Lerp(MonoObject* self, MonoObject* start, MonoObject* end, float t)
{
    Material& from = WithSheet(start);
    Material& to = WithSheet(end);
    // A t outside the range acts as the nearer end, 1.5 as 1 and -0.2 as 0, so the blend does not
    // run past either material.
    t = std::clamp(t, 0.0f, 1.0f);
    // The blend is written to the sheet of self; start and end are only the inputs.
    WithSheet(self).GetProperties().LerpProperties(from.GetProperties(), to.GetProperties(), t);
}

void CopyPropertiesFromMaterial(MonoObject* self, MonoObject* source)
{
    // A missing source is logged and self keeps its properties, whereas a bad self raises.
    Material* from = ScriptingObjectToNativeOrNull<Material>(source);
    if (from == nullptr)
    {
        ReportError("Trying to copy properties from null material.", __LINE__);
        return;
    }
    Material::CopyPropertiesFromMaterial(Self(self), *from);
}

void RegisterMaterialCalls()
{
    RegisterInternalCall<&CreateWithShader>("MivraEngine.Material::Internal_CreateWithShader");
    RegisterInternalCall<&CreateWithMaterial>("MivraEngine.Material::Internal_CreateWithMaterial");
    RegisterInternalCall<&CreateWithString>("MivraEngine.Material::Internal_CreateWithString");
    RegisterInternalCall<&GetShader>("MivraEngine.Material::get_shader");
    RegisterInternalCall<&SetShader>("MivraEngine.Material::set_shader");
    RegisterInternalCall<&GetRenderQueue>("MivraEngine.Material::get_renderQueue");
    RegisterInternalCall<&SetRenderQueue>("MivraEngine.Material::set_renderQueue");
    RegisterInternalCall<&GetPassCount>("MivraEngine.Material::get_passCount");
    RegisterInternalCall<&SetPass>("MivraEngine.Material::SetPass");
    RegisterInternalCall<&GetTag>("MivraEngine.Material::GetTag");
    RegisterInternalCall<&HasProperty>("MivraEngine.Material::HasProperty");
    RegisterInternalCall<&GetFloat>("MivraEngine.Material::GetFloat");
    RegisterInternalCall<&SetFloat>("MivraEngine.Material::SetFloat");
    RegisterInternalCall<&GetMaterialColor>("MivraEngine.Material::GetColor");
    RegisterInternalCall<&SetMaterialColor>("MivraEngine.Material::INTERNAL_CALL_SetColor");
    RegisterInternalCall<&GetMatrix>("MivraEngine.Material::GetMatrix");
    RegisterInternalCall<&SetMatrix>("MivraEngine.Material::INTERNAL_CALL_SetMatrix");
    RegisterInternalCall<&GetTexture>("MivraEngine.Material::GetTexture");
    RegisterInternalCall<&SetTexture>("MivraEngine.Material::SetTexture");
    // Each template argument gives a separate function, so one template can stand behind several
    // script names.
    RegisterInternalCall<&GetTextureVector<&Material::GetTextureOffset>>(
        "MivraEngine.Material::Internal_GetTextureOffset");
    RegisterInternalCall<&GetTextureVector<&Material::GetTextureScale>>(
        "MivraEngine.Material::Internal_GetTextureScale");
    RegisterInternalCall<&GetTextureVector<&Material::GetTexturePivot>>(
        "MivraEngine.Material::Internal_GetTexturePivot");
    RegisterInternalCall<&SetTextureVector<&Material::SetTextureOffset>>(
        "MivraEngine.Material::INTERNAL_CALL_SetTextureOffset");
    RegisterInternalCall<&SetTextureVector<&Material::SetTextureScale>>(
        "MivraEngine.Material::INTERNAL_CALL_SetTextureScale");
    RegisterInternalCall<&Lerp>("MivraEngine.Material::Lerp");
    RegisterInternalCall<&CopyPropertiesFromMaterial>("MivraEngine.Material::CopyPropertiesFromMaterial");
}

// Can be null, so the caller has to test it, as GetShaderRenderQueue does.
ShaderLang::IntShader* Parsed(MonoObject* self)
{
    return ScriptingObjectToNative<Shader>(self)->GetRuntimeShader();
}

MonoObject* FindShader(MonoString* name)
{
    const std::string shaderName = ManagedStringToString(name);
    ScriptMapper* mapper = GetScriptMapperIfExists();
    // Without a mapper the search counts as having found nothing.
    return GetOrCreateManagedWrapper(mapper != nullptr ? mapper->FindShader(shaderName) : nullptr);
}

// Asks the built-in resources by class ID and name and does not go through the script mapper,
// unlike FindShader.
MonoObject* FindBuiltinShader(MonoString* name)
{
    return GetOrCreateManagedWrapper(GetBuiltinResource(Shader::kClassID, ManagedStringToString(name)));
}

MonoBoolean IsSupported(MonoObject* self)
{
    return ScriptingObjectToNative<Shader>(self)->IsSupported();
}

int GetMaximumLOD(MonoObject* self)
{
    return ScriptingObjectToNative<Shader>(self)->GetMaximumLOD();
}

void SetMaximumLOD(MonoObject* self, int lod)
{
    ScriptingObjectToNative<Shader>(self)->SetMaximumLOD(lod);
}

int GetShaderRenderQueue(MonoObject* self)
{
    const ShaderLang::IntShader* parsed = Parsed(self);
    // A shader without a parsed form reports queue 0.
    return parsed != nullptr ? parsed->GetRenderQueue() : 0;
}

void EnableKeyword(MonoString* keyword)
{
    // Each keyword owns one bit, at the index found for its name: index 3 sets 1u << 3, which is
    // 8. The index must stay below 32, the width of the shifted value. Enabling a keyword twice
    // changes nothing.
    gShaderKeywords |= 1u << GetShaderKeywordIndex(ManagedStringToString(keyword));
}

void DisableKeyword(MonoString* keyword)
{
    // Clears that one bit and keeps the others: with index 3, a mask of 11 becomes 3. A keyword
    // that is already off stays off.
    gShaderKeywords &= ~(1u << GetShaderKeywordIndex(ManagedStringToString(keyword)));
}

// The sheet behind all the SetGlobal calls except SetGlobalTexture, which goes through a
// ShaderLang function instead.
ShaderLang::PropertySheet& GlobalSheet()
{
    return *ShaderLang::GetGlobalProperties();
}

void SetGlobalFloat(MonoString* name, float value)
{
    GlobalSheet().SetFloat(PropertyName(name), value);
}

void SetGlobalColor(MonoString* name, const ColorRGBAf* color)
{
    // A colour is stored as a vector, with r, g, b and a in that order.
    GlobalSheet().SetVector(PropertyName(name), Vector4f(color->r, color->g, color->b, color->a));
}

void SetGlobalMatrix(MonoString* name, const Matrix4x4f* matrix)
{
    GlobalSheet().SetMatrix(PropertyName(name), *matrix);
}

// The texture is required: null raises as a null self does.
void SetGlobalTexture(MonoString* name, MonoObject* texture)
{
    Texture* value = ScriptingObjectToNative<Texture>(texture);
    ShaderLang::SetGlobalTextureProperty(value, PropertyName(name));
}

// Only a name that holds a global texture has an environment to change.
void SetGlobalTexGenMode(MonoString* name, int mode)
{
    if (ShaderLang::TexEnv* environment = GlobalSheet().GetTexEnv(PropertyName(name)))
        environment->SetTexGen(mode);
}

void SetGlobalTextureMatrixName(MonoString* propertyName, MonoString* matrixName)
{
    // The matrix name is converted first, so a null one raises even when the texture name has no
    // environment.
    const FastPropertyName matrix = PropertyName(matrixName);
    if (ShaderLang::TexEnv* environment = GlobalSheet().GetTexEnv(PropertyName(propertyName)))
        environment->SetMatrixProperty(matrix);
}

// A script can look a name up once and reuse the number: the Add calls of a property block turn it
// back with PropertyFromID.
int PropertyToID(MonoString* name)
{
    return PropertyName(name).index;
}

void RegisterShaderCalls()
{
    RegisterInternalCall<&FindShader>("MivraEngine.Shader::Find");
    RegisterInternalCall<&FindBuiltinShader>("MivraEngine.Shader::FindBuiltin");
    RegisterInternalCall<&IsSupported>("MivraEngine.Shader::get_isSupported");
    RegisterInternalCall<&GetMaximumLOD>("MivraEngine.Shader::get_maximumLOD");
    RegisterInternalCall<&SetMaximumLOD>("MivraEngine.Shader::set_maximumLOD");
    // The global limit belongs to no single shader, so these two functions of Shader are bound
    // directly, without a wrapper that resolves self.
    RegisterInternalCall<&Shader::GetGlobalMaximumLOD>("MivraEngine.Shader::get_globalMaximumLOD");
    RegisterInternalCall<&Shader::SetGlobalMaximumLOD>("MivraEngine.Shader::set_globalMaximumLOD");
    RegisterInternalCall<&GetShaderRenderQueue>("MivraEngine.Shader::get_renderQueue");
    RegisterInternalCall<&EnableKeyword>("MivraEngine.Shader::EnableKeyword");
    RegisterInternalCall<&DisableKeyword>("MivraEngine.Shader::DisableKeyword");
    RegisterInternalCall<&SetGlobalFloat>("MivraEngine.Shader::SetGlobalFloat");
    RegisterInternalCall<&SetGlobalColor>("MivraEngine.Shader::INTERNAL_CALL_SetGlobalColor");
    RegisterInternalCall<&SetGlobalMatrix>("MivraEngine.Shader::INTERNAL_CALL_SetGlobalMatrix");
    RegisterInternalCall<&SetGlobalTexture>("MivraEngine.Shader::SetGlobalTexture");
    RegisterInternalCall<&SetGlobalTexGenMode>("MivraEngine.Shader::SetGlobalTexGenMode");
    RegisterInternalCall<&SetGlobalTextureMatrixName>("MivraEngine.Shader::SetGlobalTextureMatrixName");
    RegisterInternalCall<&PropertyToID>("MivraEngine.Shader::PropertyToID");
}

// The block lives in the managed object's record field; a call after
// DestroyBlock finds it cleared and raises instead of touching freed memory.
MaterialPropertyBlock& Block(MonoObject* self)
{
    // The field holds an untyped pointer. The cast is right because InitBlock, the one place here
    // that stores a pointer other than null, stores a MaterialPropertyBlock.
    auto* block = static_cast<MaterialPropertyBlock*>(GetManagedRecordPointer(self));
    if (block == nullptr)
        RaiseNullReferenceException();
    return *block;
}

void InitBlock(MonoObject* self)
{
    MaterialPropertyBlock* block = MaterialPropertyBlock::Create();
    // On success the managed object takes over the block, and DestroyBlock releases it later. If
    // the pointer could not be stored, nobody else would know of the block, so it is released at
    // once.
    if (!SetManagedRecordPointer(self, block))
        block->Release();
}

void DestroyBlock(MonoObject* self)
{
    if (auto* block = static_cast<MaterialPropertyBlock*>(GetManagedRecordPointer(self)))
    {
        // The field is cleared before the release, so no call can find a pointer to a released
        // block, and a second DestroyBlock finds null and does nothing.
        SetManagedRecordPointer(self, nullptr);
        block->Release();
    }
}

void ClearBlock(MonoObject* self)
{
    Block(self).Clear();
}

// The reverse of PropertyToID. The number is taken as it stands, without a lookup, so it has to be
// one that PropertyToID returned.
FastPropertyName PropertyFromID(int id)
{
    FastPropertyName property;
    property.index = id;
    return property;
}

MonoBoolean AddFloat(MonoObject* self, int name, float value)
{
    return Block(self).AddFloat(PropertyFromID(name), value);
}

MonoBoolean AddVector(MonoObject* self, int name, const Vector4f* value)
{
    return Block(self).AddVector(PropertyFromID(name), *value);
}

MonoBoolean AddColor(MonoObject* self, int name, const ColorRGBAf* color)
{
    // The block gets a plain vector, so AddColor and AddVector with the same four numbers store
    // the same entry.
    return Block(self).AddVector(PropertyFromID(name), Vector4f(color->r, color->g, color->b, color->a));
}

MonoBoolean AddMatrix(MonoObject* self, int name, const Matrix4x4f* value)
{
    return Block(self).AddMatrix(PropertyFromID(name), *value);
}

void RegisterPropertyBlockCalls()
{
    RegisterInternalCall<&InitBlock>("MivraEngine.MaterialPropertyBlock::InitBlock");
    RegisterInternalCall<&DestroyBlock>("MivraEngine.MaterialPropertyBlock::DestroyBlock");
    RegisterInternalCall<&ClearBlock>("MivraEngine.MaterialPropertyBlock::Clear");
    RegisterInternalCall<&AddFloat>("MivraEngine.MaterialPropertyBlock::AddFloat");
    RegisterInternalCall<&AddVector>("MivraEngine.MaterialPropertyBlock::INTERNAL_CALL_AddVector");
    RegisterInternalCall<&AddColor>("MivraEngine.MaterialPropertyBlock::INTERNAL_CALL_AddColor");
    RegisterInternalCall<&AddMatrix>("MivraEngine.MaterialPropertyBlock::INTERNAL_CALL_AddMatrix");
}
} // namespace

// Null before the first pass is set and after a SetPass whose material returned no channels. A
// pass that SetPass refused leaves the earlier value here.
const ChannelAssigns* GetLastPassChannels()
{
    return gLastPassChannels;
}

void RegisterMaterialBindings()
{
    // The order of the three does not matter, as each registers only its own names.
    RegisterMaterialCalls();
    RegisterShaderCalls();
    RegisterPropertyBlockCalls();
}

// Ask this before using GetLastPassChannels: the stored pointer stays as it was when the shader is
// destroyed, and only the lookup by ID shows that the shader is gone. The test for 0 comes first,
// so nothing is looked up before a pass has been set.
bool HasUsableLastPass()
{
    return gLastPassShaderID != 0 && Object::GetOrLoadObjectByInstanceID(gLastPassShaderID) != nullptr &&
           gLastPassChannels != nullptr;
}
