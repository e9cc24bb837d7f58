/*
 * Keeps a material's shader reference and its saved property values, and turns them into the
 * runtime sheet that passes read. RebuildPropertySheet is where the two meet; GetProperties runs
 * it whenever the sheet is missing, so dropping the sheet is enough to have it built again. A
 * value setter writes the sheet and then, matrices aside, an already saved entry of that name.
 * Membership in a shader's user list tells SetPass that it may draw with the remembered shader
 * without resolving the reference, so code that changes the reference has to unlink the node. The
 * functions at the end supply a shared fallback material and per-owner copies.
 */
#include "Runtime/Shaders/Assets/Material.h"

#include "External/shaderlang/Library/IntShader.h"
#include "External/shaderlang/Library/PropertySheet.h"
#include "External/shaderlang/Library/ShaderTags.h"
#include "Runtime/BaseClasses/BuiltinResourceLookup.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
constexpr int kRunTimeCreationMode = 4;
int g_RebuildCount = 0;

// Changes an entry only when the map already has one and never inserts. The result tells the
// caller whether saved data changed, and so whether to mark the material dirty.
template <class Map, class Change> bool ChangeSaved(Map& map, FastPropertyName name, Change change)
{
    const auto found = map.find(name);
    if (found == map.end())
        return false;
    change(found->second);
    return true;
}

Material* NewMaterialNamed(const std::string& name, int hideFlags)
{
    Material* material = Material::CreateMaterialObject(kRunTimeCreationMode);
    material->SetHideFlags(hideFlags);
    material->SetName(name.c_str());
    return material;
}
} // namespace

MIVRA_IMPLEMENT_OBJECT_CLASS(Material, kConcreteClass)

template <class TransferFunction> void Material::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Shader, "m_Shader");
    // A new shader reference (read, or remapped by a clone) outdates the sheet's shader.
    if constexpr (TransferFunction::IsReading())
        ShaderReferenceChanged();
    else if constexpr (std::is_same_v<TransferFunction, IDRemapTransfer>)
    {
        // Only a remap that writes back can have replaced the reference; one that merely visits it
        // leaves the bindings as they are.
        if (transfer.IsWritingBack())
            ShaderReferenceChanged();
    }
    // Older layouts keep the saved properties the material had.
    if (transfer.IsCurrentVersion())
        transfer.Transfer(m_SavedProperties, "m_SavedProperties");
}

MIVRA_IMPLEMENT_SERIALIZE(Material)

Material::Material(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode)
{
    OutdateShaderBindings();
}

Material::~Material()
{
    OutdateShaderBindings();
}

// Unlinking takes SetPass off its quick path, so the remembered m_SheetShader is no longer used.
// The sheet itself is left in place; callers that need a new one rebuild or unload it.
void Material::ShaderReferenceChanged()
{
    m_ShaderUserNode.Unlink();
    OutdateShaderBindings();
}

void Material::OnAfterLoad(int mode)
{
    NamedObject::OnAfterLoad(mode);
    UnloadPropertySheet();
    OutdateShaderBindings();
}

// The saved values must be refilled before the rebuild, which reads them. Without a shader they
// come from the default shader.
void Material::ResetToDefaults()
{
    UnloadPropertySheet();
    m_SavedProperties = MivraPropertySheet();
    Shader* shader = m_Shader;
    m_SavedProperties.AddMissingProperties(
        (shader != nullptr ? shader : Shader::GetDefault())->GetDefaultProperties());
    RebuildPropertySheet();
}

// The reset builds a sheet from the default shader, and OnAfterLoad drops it again. The new
// material therefore starts without a sheet, with the default shader's properties saved, and the
// rebuild count has gone up by one.
Material* Material::CreateMaterialObject(int mode)
{
    Material* material =
        static_cast<Material*>(Object::CreateObjectByClassID(kClassID, 0, nullptr, kCreateObjectDefault));
    material->ResetToDefaults();
    material->OnAfterLoad(mode);
    return material;
}

// The shader has to be set before the rebuild, which takes the queue, the defaults and the user
// list from it. The saved properties already hold the default shader's from the reset; this
// shader's are added to those.
Material* Material::CreateMaterial(Shader& shader, int hideFlags)
{
    Material* material = NewMaterialNamed(shader.GetName(), hideFlags);
    material->m_Shader = &shader;
    material->m_SavedProperties.AddMissingProperties(shader.GetDefaultProperties());
    material->RebuildPropertySheet();
    return material;
}

// Rebuilding from the saved values, rather than copying the source's sheet, is what leaves out
// values the source got only at run time.
Material* Material::CreateMaterialCopy(const Material& source, int hideFlags)
{
    Material* material = NewMaterialNamed(source.GetName(), hideFlags);
    material->m_Shader = source.m_Shader;
    material->m_SavedProperties.AddMissingProperties(source.m_SavedProperties);
    material->RebuildPropertySheet();
    return material;
}

Material* Material::CreateMaterialFromShaderText(const std::string& text, int hideFlags)
{
    Shader* shader = static_cast<Shader*>(
        Object::CreateObjectByClassID(Shader::kClassID, 0, nullptr, kCreateObjectDefault));
    shader->ResetToDefaults();
    shader->SetHideFlags(hideFlags);
    shader->SetScriptText(text);
    shader->OnAfterLoad(kRunTimeCreationMode);
    return CreateMaterial(*shader, hideFlags);
}

Shader* Material::GetShader() const
{
    Shader* shader = m_Shader;
    return shader != nullptr ? shader : Shader::GetDefault();
}

// Leaves the old shader's user list before the reference changes. Saved values are not cleared, so
// those entered under an earlier shader stay. Null takes only the default shader's queue and
// returns without a rebuild, as SetPass then draws with the default shader's own sheet.
void Material::SetShader(Shader* shader)
{
    ShaderReferenceChanged();
    SetDirty();
    if (shader == nullptr)
    {
        m_Shader = PPtr<Shader>();
        UpdateRenderQueueFromShader(Shader::GetDefault()->GetRuntimeShader()->GetRenderQueue());
        return;
    }
    m_Shader = shader;
    m_SavedProperties.AddMissingProperties(shader->GetDefaultProperties());
    RebuildPropertySheet();
}

// Builds the sheet in layers: an empty one laid out for the shader, then the shader's defaults,
// then the saved values. Values set only at run time are lost here, because the old sheet is
// discarded first.
void Material::RebuildPropertySheet()
{
    ++g_RebuildCount;
    m_Properties.reset();
    Shader* resolved = m_Shader;
    Shader& shader = resolved != nullptr ? *resolved : *Shader::GetDefault();
    // A shader between a context switch's unload and its reparse has no runtime form.
    shader.ParseIfPending();
    UpdateRenderQueueFromShader(shader.GetRuntimeShader()->GetRenderQueue());
    m_Properties = CreatePropertySheetForShader(shader);
    // Both calls must run, so their results are kept apart: joined directly by ||, a hit in the
    // defaults would skip clearing the saved textures. The clearing also has to come before either
    // set is applied to the sheet.
    const bool defaultsCleared = shader.GetDefaultProperties().ClearTexturesOfWrongDimension(*m_Properties);
    const bool savedCleared = m_SavedProperties.ClearTexturesOfWrongDimension(*m_Properties);
    if (defaultsCleared || savedCleared)
        ErrorStringWithInstanceID(
            "The material had textures of the wrong type assigned. Texture bindings cleared",
            GetInstanceID());
    // The saved values go last so that they win: a default of 0.5 with a saved 0.8 leaves 0.8 in
    // the sheet.
    shader.GetDefaultProperties().ApplyToPropertySheet(*m_Properties);
    m_SavedProperties.ApplyToPropertySheet(*m_Properties);
    // A default shader that merely stands in is not joined, so SetPass keeps looking at m_Shader
    // and notices when it resolves.
    if (resolved != nullptr)
        JoinUsersOf(*resolved);
}

// The list and the pointer are set together: SetPass reads m_SheetShader only while the node is
// listed.
void Material::JoinUsersOf(Shader& shader)
{
    shader.GetUsers().PushBack(m_ShaderUserNode);
    m_SheetShader = &shader;
}

void Material::UnloadPropertySheet()
{
    m_Properties.reset();
    m_ShaderUserNode.Unlink();
}

// The source's sheet is built if missing and then copied whole, so its run-time-only values come
// along, unlike in CreateMaterialCopy.
void Material::CopyPropertiesFromMaterial(Material& destination, Material& source)
{
    destination.m_SavedProperties = source.m_SavedProperties;
    destination.m_Properties = std::make_unique<ShaderLang::PropertySheet>(source.GetProperties());
    destination.UpdateRenderQueueFromShader(destination.GetShader()->GetRuntimeShader()->GetRenderQueue());
}

const ChannelAssigns* Material::SetPass(int passIndex)
{
    // Drawing without changes: the sheet and the shader it was built from.
    if (m_Properties != nullptr && m_ShaderUserNode.IsInList())
        return m_SheetShader->SetPass(0, passIndex, *m_Properties);
    Shader* shader = m_Shader;
    if (shader == nullptr)
    {
        Shader& standIn = *Shader::GetDefault();
        return standIn.SetPass(0, passIndex, standIn.GetRuntimeShader()->GetDefaultSheet());
    }
    // Reached when the sheet is missing or the node is unlinked. GetProperties rebuilds, and so
    // rejoins the list, only in the first case.
    return shader->SetPass(0, passIndex, GetProperties());
}

const ChannelAssigns* Material::SetPassWithShader(int passIndex, Shader& shader, int subShaderIndex)
{
    return shader.SetPass(subShaderIndex, passIndex, GetProperties());
}

// Counts the passes of sub-shader 0, the one SetPass draws from, and gives 0 while the shader has
// no runtime form.
int Material::GetPassCount() const
{
    ShaderLang::IntShader* shader = GetShader()->GetRuntimeShader();
    return shader != nullptr ? shader->GetSubShaders()[0]->GetPassCount() : 0;
}

int Material::GetRenderQueue()
{
    // Called for its side effect: a rebuild brings the queue up to date with the shader. The mask
    // then strips the custom mark, so a custom 3000, stored as 0x80000BB8, comes back as 3000.
    GetProperties();
    return static_cast<int>(m_RenderQueue & ~kCustomQueueBit);
}

void Material::SetCustomRenderQueue(int queue)
{
    m_RenderQueue = static_cast<std::uint32_t>(queue) | kCustomQueueBit;
}

void Material::UpdateRenderQueueFromShader(int queue)
{
    // Bit 31 is cleared from the shader's value so that it can't pass for a custom queue and block
    // later updates.
    if (!HasCustomRenderQueue())
        m_RenderQueue = static_cast<std::uint32_t>(queue) & ~kCustomQueueBit;
}

// Unlike GetShader, this doesn't fall back to the default shader: an unresolved or unparsed shader
// gives the caller's text, as does a tag value of -1.
std::string Material::GetTag(const std::string& tagName, bool firstSubShaderOnly,
                             const std::string& defaultText) const
{
    const int tagID = ShaderLang::GetShaderTagID(tagName);
    const Shader* shader = m_Shader;
    if (shader == nullptr || shader->GetRuntimeShader() == nullptr)
        return defaultText;
    const int value = shader->GetRuntimeShader()->GetTag(tagID, firstSubShaderOnly);
    return value != -1 ? ShaderLang::GetShaderTagName(value) : defaultText;
}

std::optional<std::string> Material::GetShaderDependency(const std::string& name) const
{
    const Shader* shader = m_Shader;
    if (shader == nullptr || shader->GetRuntimeShader() == nullptr)
        return std::nullopt;
    return shader->GetRuntimeShader()->FindDependency(name);
}

float Material::GetFloat(FastPropertyName name)
{
    return GetProperties().GetFloat(name);
}

// The sheet takes the value in any case. A name without a saved entry leaves the material
// undirtied, and its value lasts until the next rebuild.
void Material::SetFloat(FastPropertyName name, float value)
{
    GetProperties().SetFloat(name, value);
    if (ChangeSaved(m_SavedProperties.m_Floats, name, [value](float& saved) { saved = value; }))
        SetDirty();
}

ColorRGBAf Material::GetColor(FastPropertyName name)
{
    const Vector4f v = GetProperties().GetVector(name);
    return ColorRGBAf(v.x, v.y, v.z, v.w);
}

void Material::SetColor(FastPropertyName name, const ColorRGBAf& color)
{
    GetProperties().SetVectorComponents(name, color.r, color.g, color.b, color.a);
    if (ChangeSaved(m_SavedProperties.m_Colors, name, [&color](ColorRGBAf& saved) { saved = color; }))
        SetDirty();
}

void Material::SetColorComponent(FastPropertyName name, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    GetProperties().SetVectorComponent(name, component, value);
    // Indexes from r, so it counts on r, g, b, a lying in that order: component 2 changes b. The
    // range check above keeps the index within the four.
    const auto change = [component, value](ColorRGBAf& saved) { (&saved.r)[component] = value; };
    if (ChangeSaved(m_SavedProperties.m_Colors, name, change))
        SetDirty();
}

Matrix4x4f Material::GetMatrix(FastPropertyName name)
{
    if (const Matrix4x4f* matrix = GetProperties().GetMatrix(name))
        return *matrix;
    Matrix4x4f identity;
    identity.SetIdentity();
    return identity;
}

void Material::SetMatrix(FastPropertyName name, const Matrix4x4f& matrix)
{
    GetProperties().SetMatrix(name, matrix);
}

bool Material::HasProperty(FastPropertyName name)
{
    return GetProperties().HasProperty(name);
}

// The result points into the saved map, so don't hold it across a change of the saved properties.
const MivraTexEnv* Material::FindSavedTexEnv(FastPropertyName name) const
{
    const auto found = m_SavedProperties.m_TexEnvs.find(name);
    return found != m_SavedProperties.m_TexEnvs.end() ? &found->second : nullptr;
}

Texture* Material::GetTexture(FastPropertyName name) const
{
    const MivraTexEnv* saved = FindSavedTexEnv(name);
    return saved != nullptr ? static_cast<Texture*>(saved->m_Texture) : nullptr;
}

template <class Change> void Material::ChangeSavedTexEnv(FastPropertyName name, Change change)
{
    if (ChangeSaved(m_SavedProperties.m_TexEnvs, name, change))
        SetDirty();
}

void Material::SetTexture(FastPropertyName name, Texture* texture)
{
    GetProperties().SetTexture(name, texture);
    ChangeSavedTexEnv(name, [texture](MivraTexEnv& saved) { saved.m_Texture = texture; });
}

void Material::SetTextureScale(FastPropertyName name, const Vector2f& scale)
{
    GetProperties().SetTextureScale(name, scale.x, scale.y);
    ChangeSavedTexEnv(name, [&scale](MivraTexEnv& saved) { saved.m_Scale = scale; });
}

void Material::SetTextureOffset(FastPropertyName name, const Vector2f& offset)
{
    GetProperties().SetTextureOffset(name, offset.x, offset.y);
    ChangeSavedTexEnv(name, [&offset](MivraTexEnv& saved) { saved.m_Offset = offset; });
}

void Material::SetTextureRotation(FastPropertyName name, float degrees)
{
    GetProperties().SetTextureRotation(name, degrees);
    ChangeSavedTexEnv(name, [degrees](MivraTexEnv& saved) { saved.rotation = degrees; });
}

void Material::SetTextureScaleOffsetComponent(FastPropertyName name, int index, float value)
{
    if (index < 0 || index > 3)
        return;
    GetProperties().SetTextureScaleOffsetComponent(name, index, value);
    ChangeSavedTexEnv(name,
                      [index, value](MivraTexEnv& saved)
                      {
                          // Indices 0 and 1 pick the scale, 2 and 3 the offset; even means x and
                          // odd means y. Index 3 thus changes the offset's y.
                          Vector2f& pair = index < 2 ? saved.m_Scale : saved.m_Offset;
                          (index % 2 == 0 ? pair.x : pair.y) = value;
                      });
}

Vector2f Material::GetTextureScale(FastPropertyName name) const
{
    const MivraTexEnv* saved = FindSavedTexEnv(name);
    return saved != nullptr ? saved->m_Scale : Vector2f(1.0f, 1.0f);
}

Vector2f Material::GetTextureOffset(FastPropertyName name) const
{
    const MivraTexEnv* saved = FindSavedTexEnv(name);
    return saved != nullptr ? saved->m_Offset : Vector2f(0.0f, 0.0f);
}

Vector2f Material::GetTexturePivot(FastPropertyName name) const
{
    const MivraTexEnv* saved = FindSavedTexEnv(name);
    return saved != nullptr ? saved->pivot : Vector2f(0.0f, 0.0f);
}

// Only RebuildPropertySheet counts; sheets copied from another material don't.
int Material::GetRebuildCount()
{
    return g_RebuildCount;
}

Material* GetRenderLoopMaterial()
{
    static Material* material = nullptr;
    if (material == nullptr)
    {
        material = Material::CreateMaterialObject(kRunTimeCreationMode);
        material->SetHideFlags(Object::kHideAndDontSave);
    }
    return material;
}

// An owner ID of 0 stands for no owner. With owner 42 and an unowned material, the result is a
// copy marked 42; passing that copy in again for the same owner returns it unchanged. Null comes
// back only when the built-in material isn't found either.
Material* InstantiateMaterialForOwner(Material* material, Object* owner, bool quiet)
{
    if (material == nullptr)
        material = CastWithClassTest<Material>(GetBuiltinResource(Material::kClassID, "Default-Diffuse.mat"));
    if (material == nullptr)
        return nullptr;
    const int ownerID = owner != nullptr ? owner->GetInstanceID() : 0;
    if (ownerID == material->m_Owner)
        return material;
    // Only reports; the copy is still made.
    if (!quiet && !IsWorldPlaying())
        ErrorStringWithInstanceID(
            "Instantiating material due to calling renderer.material during edit mode. This "
            "will leak materials into the scene. You most likely want to use "
            "renderer.sharedMaterial instead.",
            ownerID);
    Material* copy = Material::CreateMaterialObject(kRunTimeCreationMode);
    copy->SetName((std::string(material->GetName()) + " (Instance)").c_str());
    copy->m_Shader = material->m_Shader;
    copy->m_Owner = ownerID;
    // Copying the sheet keeps run-time-only values. Without one, the copy builds its own on first
    // use.
    if (material->m_Properties != nullptr)
        copy->m_Properties = std::make_unique<ShaderLang::PropertySheet>(*material->m_Properties);
    // Copied with its top bit, so a custom queue stays custom in the copy.
    copy->m_RenderQueue = material->m_RenderQueue;
    copy->m_SavedProperties = material->m_SavedProperties;
    if (Shader* shader = material->m_Shader)
        copy->JoinUsersOf(*shader);
    return copy;
}
