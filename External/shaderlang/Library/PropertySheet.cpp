/*
 * Stores a sheet's shader values in one container per kind and resolves reads by trying the sheet
 * itself, then the global sheet, then a fixed default. Setters for floats and vectors take a fresh
 * value stamp, so a holder of an old stamp can tell that values may have changed. Texture setters
 * go through one path: find or create the environment, put the texture on it, then publish the
 * texel size as a vector and check the declared dimension. The global sheet is created and deleted
 * explicitly, and lookups work without it.
 */
#include "External/shaderlang/Library/PropertySheet.h"

#include "Runtime/Graphics/Texture.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <atomic>
#include <string>

namespace ShaderLang
{
// The largest 32-bit int; InitializeGlobalPropertySheet puts it back whenever it creates the
// global sheet.
int gGlobalMaxLOD = 2147483647;

namespace detail
{
// Owned here: created by InitializeGlobalPropertySheet, deleted by CleanupGlobalPropertySheet.
// Null in between, so readers test it first.
PropertySheet* g_GlobalProperties = nullptr;
}

using detail::g_GlobalProperties;

namespace
{

bool IsKnownDimension(int dimension)
{
    return dimension >= kTexDimNone && dimension <= kTexDimAny;
}

// Only reports; the texture stays assigned. A cubemap given to a property declared 2D reads "Error
// assigning cubemap texture to 2D texture property".
void ReportDimensionMismatch(FastPropertyName name, int dimension, int declaredDimension)
{
    ErrorString(FormatString("Error assigning %s texture to %s texture property '%s': Dimensions must match",
                             GetTextureDimensionName(dimension), GetTextureDimensionName(declaredDimension),
                             name.GetName()));
}

// Reports a bad index and returns false, so that the caller can leave before it changes the sheet.
bool CheckIndex(int index, const char* what)
{
    if (index >= 0 && index <= 3)
        return true;
    ErrorString(FormatString("%s index %d is out of range (0 to 3)", what, index));
    return false;
}
} // namespace

std::uint64_t PropertySheet::NextValueStamp()
{
    // Sheets are filled on the loading thread too.
    static std::atomic<std::uint64_t> stamp = 1;
    // Relaxed order is enough: the stamps only have to differ, and they order no other memory.
    return stamp.fetch_add(1, std::memory_order_relaxed);
}

void PropertySheet::CopyFrom(const PropertySheet& other)
{
    // Clear below would otherwise wipe the source before it is copied.
    if (&other == this)
        return;
    // Also takes a new value stamp, which covers the floats and vectors copied next.
    Clear();
    m_Floats = other.m_Floats;
    m_Vectors = other.m_Vectors;
    m_Matrices = other.m_Matrices;
    const PropertyMap<TexEnvEntry>& texEnvs = other.m_TexEnvs;
    for (int i = 0; i < texEnvs.Size(); ++i)
    {
        const TexEnvEntry& source = texEnvs.ValueAt(i);
        // The environment is cloned because each entry owns its own. The texel-size ID can be
        // copied as it is: the vector it names came over with m_Vectors.
        m_TexEnvs.FindOrInsert(texEnvs.IDAt(i),
                               TexEnvEntry{std::make_unique<TexEnv>(*source.texEnv), source.texelSizeID});
    }
}

void PropertySheet::Clear()
{
    ValuesChanged();
    m_TexEnvs.Clear();
    m_Floats.Clear();
    m_Vectors.Clear();
    // The slots point into m_Matrices, so they go together with it; old slot numbers yield null
    // until slots are added again.
    m_DirectMatrixSlots.clear();
    m_Matrices.clear();
}

// An absent float and a stored 0 look the same here; HasProperty tells them apart.
float PropertySheet::GetFloat(FastPropertyName name) const
{
    const float* value = m_Floats.Find(name.index);
    return value != nullptr ? *value : 0.0f;
}

Vector4f PropertySheet::GetVector(FastPropertyName name) const
{
    const Vector4f* value = m_Vectors.Find(name.index);
    return value != nullptr ? *value : Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
}

// The pointer leads into a map node, so later insertions leave it valid, but Clear and CopyFrom
// into this sheet do not.
const Matrix4x4f* PropertySheet::GetMatrix(FastPropertyName name) const
{
    const auto found = m_Matrices.find(name.index);
    return found != m_Matrices.end() ? &found->second : nullptr;
}

// A texture property counts as soon as its environment exists, even with no texture assigned.
bool PropertySheet::HasProperty(FastPropertyName name) const
{
    return m_Floats.Find(name.index) != nullptr || m_Vectors.Find(name.index) != nullptr ||
           GetMatrix(name) != nullptr || GetTexEnv(name) != nullptr;
}

Matrix4x4f PropertySheet::GetMatrixWithGlobalFallback(FastPropertyName name) const
{
    const Matrix4x4f* value = GetMatrix(name);
    if (value == nullptr && g_GlobalProperties != nullptr)
        value = g_GlobalProperties->GetMatrix(name);
    return value != nullptr ? *value : Matrix4x4f::identity;
}

float PropertySheet::GetFloatWithGlobalFallback(int name) const
{
    return GetFloatWithGlobalFallback(NameOf(name));
}

void PropertySheet::GetVectorWithGlobalFallback(int name, float value[4]) const
{
    const Vector4f vector = GetVectorWithGlobalFallback(NameOf(name));
    value[0] = vector.x;
    value[1] = vector.y;
    value[2] = vector.z;
    value[3] = vector.w;
}

void PropertySheet::GetMatrixWithGlobalFallback(int name, Matrix4x4f& matrix) const
{
    matrix = GetMatrixWithGlobalFallback(NameOf(name));
}

void PropertySheet::ApplyTexEnvToUnit(int name, int dimension, int unit) const
{
    // The lookup ends at a default environment, so its result can be dereferenced unchecked.
    GetTexEnvWithGlobalFallback(NameOf(name), dimension)->ApplyToUnit(unit, name, *this);
}

void PropertySheet::GetTextureInfo(FastPropertyName name, int* dimension, int* texGen) const
{
    const TexEnv* texEnv = GetTexEnv(name);
    // The global sheet is asked only when this sheet has no environment at all; one without a
    // texture still answers for itself.
    if (texEnv == nullptr && g_GlobalProperties != nullptr)
        texEnv = g_GlobalProperties->GetTexEnv(name);
    *dimension = texEnv != nullptr ? texEnv->GetDimension() : -1;
    *texGen = texEnv != nullptr ? texEnv->GetTexGen() : -1;
}

// The slower remainder of GetTexEnvWithGlobalFallback. The order is: own texture, the global
// environment named by the own default texture name, the global environment of the same name, the
// default of the dimension. Each candidate must fit the wanted dimension, or the search moves on.
TexEnv* PropertySheet::FindFallbackTexEnv(FastPropertyName name, int wantedDimension) const
{
    if (!IsKnownDimension(wantedDimension))
    {
        ErrorString(FormatString("Texture dimension %d is out of range (0 to 5)", wantedDimension));
        // Going on as "any" keeps the index into the default environments in range.
        wantedDimension = kTexDimAny;
    }
    if (TexEnv* own = GetTexEnv(name))
    {
        if (own->GetAssignedTextureID() != 0 && FitsDimension(*own, wantedDimension))
            return own;
        TexEnv* named = g_GlobalProperties != nullptr
                            ? g_GlobalProperties->GetTexEnv(own->GetDefaultTextureName())
                            : nullptr;
        if (named != nullptr && FitsDimension(*named, wantedDimension))
            return named;
    }
    TexEnv* global = g_GlobalProperties != nullptr ? g_GlobalProperties->GetTexEnv(name) : nullptr;
    if (global != nullptr && FitsDimension(*global, wantedDimension))
        return global;
    return &GetDefaultTexEnv(wantedDimension);
}

void PropertySheet::SetFloat(FastPropertyName name, float value)
{
    ValuesChanged();
    // FindOrInsert leaves an existing value alone, so the assignment is what updates a property
    // already present.
    m_Floats.FindOrInsert(name.index, value) = value;
}

void PropertySheet::SetVector(FastPropertyName name, const Vector4f& value)
{
    ValuesChanged();
    m_Vectors.FindOrInsert(name.index, value) = value;
}

void PropertySheet::SetVectorComponents(FastPropertyName name, float x, float y, float z, float w)
{
    SetVector(name, Vector4f(x, y, z, w));
}

void PropertySheet::SetVectorComponent(FastPropertyName name, int component, float value)
{
    // Checked first, so a bad index neither adds a vector nor changes the stamp. Component 2 set
    // to 5 on an absent vector gives (0, 0, 5, 0).
    if (!CheckIndex(component, "Vector component"))
        return;
    ValuesChanged();
    Vector4f& vector = m_Vectors.FindOrInsert(name.index, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    float* components[4] = {&vector.x, &vector.y, &vector.z, &vector.w};
    *components[component] = value;
}

// Takes no new value stamp, which covers floats and vectors only. A direct slot for the same name
// sees the new matrix, since the map node is overwritten in place.
void PropertySheet::SetMatrix(FastPropertyName name, const Matrix4x4f& value)
{
    m_Matrices[name.index] = value;
}

// The reference lasts until another environment is inserted. Adding the texel-size vector does not
// disturb it, as that goes into a different map.
PropertySheet::TexEnvEntry& PropertySheet::GetOrCreateTexEnv(FastPropertyName name)
{
    TexEnvEntry& entry = m_TexEnvs.FindOrInsert(name.index, TexEnvEntry{});
    if (entry.texEnv == nullptr)
        entry.texEnv = std::make_unique<TexEnv>();
    return entry;
}

FastPropertyName PropertySheet::CreateTexelSizeProperty(FastPropertyName name)
{
    FastPropertyName texelSize;
    // "_MainTex" gives "_MainTex_TexelSize". The temporary string lives until Init returns.
    texelSize.Init((std::string(name.GetName()) + "_TexelSize").c_str());
    return texelSize;
}

void PropertySheet::EnsureTexelSizeProperty(FastPropertyName name, TexEnvEntry& entry)
{
    // An ID of 0 or more means the vector is already tied and present, which saves building and
    // registering the name again.
    if (entry.texelSizeID >= 0)
        return;
    const FastPropertyName texelSize = CreateTexelSizeProperty(name);
    ValuesChanged();
    // A vector kept from an earlier texture is found here and not reset to the initial value.
    m_Vectors.FindOrInsert(texelSize.index, Vector4f(1.0f, 1.0f, 0.0f, 0.0f));
    entry.texelSizeID = texelSize.index;
}

void PropertySheet::SetTexelSize(FastPropertyName name, TexEnvEntry& entry, const Vector4f& texelSize)
{
    EnsureTexelSizeProperty(name, entry);
    // Needed even after the call above, which returns early without a new stamp when the vector is
    // already tied.
    ValuesChanged();
    *m_Vectors.Find(entry.texelSizeID) = texelSize;
}

void PropertySheet::ClearTexture(TexEnvEntry& entry)
{
    entry.texEnv->SetTexture(0, kTexDimNone, nullptr);
    // Unties the vector without removing it; the next assignment ties the same name again and
    // overwrites the values.
    entry.texelSizeID = -1;
}

// Expects the texture to be on the environment already, because the dimension compared is the
// environment's. The vector holds the texel size in x and y, the GL width and height in z and w.
void PropertySheet::AssignTexture(FastPropertyName name, TexEnvEntry& entry, Texture* texture)
{
    const Vector2f& texel = texture->GetTexelSize();
    SetTexelSize(name, entry,
                 Vector4f(texel.x, texel.y, static_cast<float>(texture->GetGLWidth()),
                          static_cast<float>(texture->GetGLHeight())));
    const int declared = entry.texEnv->GetDeclaredDimension();
    const int dimension = entry.texEnv->GetDimension();
    if (declared != kTexDimAny && declared != dimension)
        ReportDimensionMismatch(name, dimension, declared);
}

void PropertySheet::SetTexture(FastPropertyName name, Texture* texture)
{
    TexEnvEntry& entry = GetOrCreateTexEnv(name);
    if (texture == nullptr)
    {
        ClearTexture(entry);
        return;
    }
    entry.texEnv->SetTexture(texture->GetTextureID(), texture->GetDimension(), texture);
    AssignTexture(name, entry, texture);
}

void PropertySheet::SetTextureWithTransform(FastPropertyName name, Texture* texture, float scaleX,
                                            float scaleY, float offsetX, float offsetY, float pivotX,
                                            float pivotY, float rotation)
{
    TexEnvEntry& entry = GetOrCreateTexEnv(name);
    // Clearing returns before the transform is touched, so the scale, offset, pivot and rotation
    // passed in are ignored.
    if (texture == nullptr)
    {
        ClearTexture(entry);
        return;
    }
    TexEnv& texEnv = *entry.texEnv;
    texEnv.SetTexture(texture->GetTextureID(), texture->GetDimension(), texture);
    texEnv.SetOffset(offsetX, offsetY);
    texEnv.SetScale(scaleX, scaleY);
    texEnv.SetPivot(pivotX, pivotY);
    texEnv.SetRotation(rotation);
    AssignTexture(name, entry, texture);
}

void PropertySheet::SetTextureWithTexelSize(FastPropertyName name, int textureID, int width, int height,
                                            float texelWidth, float texelHeight, float uvScaleX,
                                            float uvScaleY)
{
    TexEnvEntry& entry = GetOrCreateTexEnv(name);
    if (textureID == 0)
    {
        ClearTexture(entry);
        return;
    }
    // There is no Texture object to ask, so the dimension is fixed as 2D and the caller supplies
    // the sizes.
    entry.texEnv->SetTexture(textureID, kTexDim2D, nullptr);
    entry.texEnv->SetUVScale(uvScaleX, uvScaleY);
    SetTexelSize(name, entry,
                 Vector4f(texelWidth, texelHeight, static_cast<float>(width), static_cast<float>(height)));
}

void PropertySheet::SetTextureScale(FastPropertyName name, float x, float y)
{
    GetOrCreateTexEnvOnly(name).SetScale(x, y);
}

void PropertySheet::SetTextureOffset(FastPropertyName name, float x, float y)
{
    GetOrCreateTexEnvOnly(name).SetOffset(x, y);
}

void PropertySheet::SetTexturePivot(FastPropertyName name, float x, float y)
{
    GetOrCreateTexEnvOnly(name).SetPivot(x, y);
}

void PropertySheet::SetTextureRotation(FastPropertyName name, float degrees)
{
    GetOrCreateTexEnvOnly(name).SetRotation(degrees);
}

void PropertySheet::SetTextureScaleOffsetComponent(FastPropertyName name, int index, float value)
{
    // Checked before the environment is looked up, so a bad index creates none.
    if (CheckIndex(index, "Texture scale-offset"))
        GetOrCreateTexEnvOnly(name).SetScaleOffsetComponent(index, value);
}

// Walks the properties of A: one that only B has is not written, and one that B lacks moves
// towards zero. With 2 in A, 4 in B and t = 0.25, the result is 4 * 0.25 + 2 * 0.75 = 2.5. Values
// in this sheet under other IDs stay.
void PropertySheet::LerpProperties(const PropertySheet& a, const PropertySheet& b, float t)
{
    ValuesChanged();
    for (int i = 0; i < a.m_Floats.Size(); ++i)
    {
        const int id = a.m_Floats.IDAt(i);
        const float* other = b.m_Floats.Find(id);
        const float g = other != nullptr ? *other : 0.0f;
        m_Floats.FindOrInsert(id, 0.0f) = g * t + a.m_Floats.ValueAt(i) * (1.0f - t);
    }
    for (int i = 0; i < a.m_Vectors.Size(); ++i)
    {
        const int id = a.m_Vectors.IDAt(i);
        const Vector4f& from = a.m_Vectors.ValueAt(i);
        FastPropertyName name;
        name.index = id;
        const Vector4f to = b.GetVector(name);
        m_Vectors.FindOrInsert(id, from) = to * t + from * (1.0f - t);
    }
}

// Writes the matrix under its name as well, so searches and the slot reach the same storage. The
// first slot added is 0.
int PropertySheet::AddDirectMatrixSlot(FastPropertyName name, const Matrix4x4f& value)
{
    Matrix4x4f& matrix = m_Matrices[name.index];
    matrix = value;
    m_DirectMatrixSlots.push_back(&matrix);
    return static_cast<int>(m_DirectMatrixSlots.size()) - 1;
}

Matrix4x4f* PropertySheet::GetDirectMatrixSlot(int slot) const
{
    if (slot < 0 || slot >= static_cast<int>(m_DirectMatrixSlots.size()))
        return nullptr;
    return m_DirectMatrixSlots[slot];
}

void InitializeGlobalPropertySheet()
{
    if (g_GlobalProperties != nullptr)
        return;
    gGlobalMaxLOD = 2147483647;
    g_GlobalProperties = new PropertySheet;
    FastPropertyName lightMatrix;
    lightMatrix.Init("_LightMatrix0");
    // Must be the first slot added to the new sheet, because kLightMatrixSlot is 0.
    g_GlobalProperties->AddDirectMatrixSlot(lightMatrix, Matrix4x4f::identity);
    // The default environments outlive the global sheet, so their dimensions are set again at each
    // initialization.
    for (int dimension = kTexDimNone; dimension <= kTexDimAny; ++dimension)
        GetDefaultTexEnv(dimension).SetDimensions(dimension, dimension);
}

void CleanupGlobalPropertySheet()
{
    delete g_GlobalProperties;
    // Lets lookups skip the global sheet and a later initialization create a new one.
    g_GlobalProperties = nullptr;
}

// The dimension indexes the array unchecked, so it must lie in kTexDimNone to kTexDimAny. The
// array is never deleted, and references to it stay valid.
TexEnv& GetDefaultTexEnv(int dimension)
{
    // Made on first use: they take serial numbers like every environment.
    static TexEnv* defaults = []
    {
        TexEnv* texEnvs = new TexEnv[kTexDimAny + 1];
        for (int d = kTexDimNone; d <= kTexDimAny; ++d)
            texEnvs[d].SetDimensions(d, d);
        return texEnvs;
    }();
    return defaults[dimension];
}

const char* GetTextureDimensionName(int dimension)
{
    // Indexed by dimension, so the order must match the kTexDim values.
    static const char* const kNames[] = {"NONE", "1D", "2D", "3D", "cubemap", "any"};
    return IsKnownDimension(dimension) ? kNames[dimension] : "unknown";
}
TexEnv* SetGlobalTextureProperty(Texture* texture, FastPropertyName name)
{
    PropertySheet* global = GetGlobalProperties();
    if (global == nullptr)
        return nullptr;
    global->SetTexture(name, texture);
    // Not null: SetTexture creates the environment even when the texture is null.
    TexEnv* texEnv = global->GetTexEnv(name);
    texEnv->ResetTransform();
    return texEnv;
}
} // namespace ShaderLang
