#pragma once
// Shader property values keyed by property name ID: floats, vectors (colours
// as r, g, b, a), matrices and texture environments. Every material and
// parsed shader has a sheet; the global sheet holds what every draw can see,
// and the lookups that passes use fall back to it.

#include "External/shaderlang/Library/TexEnv.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class Texture;

namespace ShaderLang
{
// Values by ascending ID, at most one per ID, in memory that grows with the
// entries alone: a sheet holds a few properties, whatever IDs the registry
// has handed out, and a search of a few sorted IDs is quick.
template <class T> class PropertyMap
{
public:
    const T* Find(int id) const
    {
        const auto found = std::lower_bound(m_IDs.begin(), m_IDs.end(), id);
        return found != m_IDs.end() && *found == id ? &m_Values[found - m_IDs.begin()] : nullptr;
    }
    T* Find(int id) { return const_cast<T*>(std::as_const(*this).Find(id)); }
    // Inserts the initial value when the ID is absent. References into the map
    // are valid until the next insertion.
    T& FindOrInsert(int id, T initial)
    {
        const auto position = std::lower_bound(m_IDs.begin(), m_IDs.end(), id);
        const std::size_t index = position - m_IDs.begin();
        if (position != m_IDs.end() && *position == id)
            return m_Values[index];
        m_IDs.insert(position, id);
        m_Values.insert(m_Values.begin() + index, std::move(initial));
        return m_Values[index];
    }
    void Clear()
    {
        m_IDs.clear();
        m_Values.clear();
    }
    int Size() const { return static_cast<int>(m_IDs.size()); }
    int IDAt(int index) const { return m_IDs[index]; }
    const T& ValueAt(int index) const { return m_Values[index]; }

private:
    std::vector<int> m_IDs;
    std::vector<T> m_Values;
};

// The name of a property ID.
inline FastPropertyName NameOf(int index)
{
    FastPropertyName name;
    name.index = index;
    return name;
}

// Whether an environment fits a wanted dimension (5 any).
inline bool FitsDimension(const TexEnv& texEnv, int wantedDimension)
{
    return wantedDimension == kTexDimAny || texEnv.GetDimension() == wantedDimension;
}

class PropertySheet final : public GpuProgramProperties
{
public:
    // A texture environment owned by the sheet, and the ID of the sheet's
    // vector N + "_TexelSize" that follows its texture (-1 none).
    struct TexEnvEntry
    {
        std::unique_ptr<TexEnv> texEnv;
        int texelSizeID = -1;
    };

    PropertySheet() = default;
    // Copies every value; each texture environment becomes a new one with
    // the same texture. Direct matrix slots are not copied.
    PropertySheet(const PropertySheet& other) { CopyFrom(other); }
    PropertySheet& operator=(const PropertySheet&) = delete;
    ~PropertySheet() override = default;

    void CopyFrom(const PropertySheet& other);
    // Deletes the texture environments (they leave their textures' user
    // lists) and every value, direct matrix slots included.
    void Clear();

    // This sheet only.
    float GetFloat(FastPropertyName name) const;
    Vector4f GetVector(FastPropertyName name) const;
    const Matrix4x4f* GetMatrix(FastPropertyName name) const;
    TexEnv* GetTexEnv(FastPropertyName name) const
    {
        const TexEnvEntry* entry = m_TexEnvs.Find(name.index);
        return entry != nullptr ? entry->texEnv.get() : nullptr;
    }
    bool HasProperty(FastPropertyName name) const;

    // This sheet, then the global sheet, then 0, zero or the identity.
    // Passes read floats and vectors per draw, so these two are inline.
    float GetFloatWithGlobalFallback(FastPropertyName name) const;
    Vector4f GetVectorWithGlobalFallback(FastPropertyName name) const;
    Matrix4x4f GetMatrixWithGlobalFallback(FastPropertyName name) const;
    // Both -1 when neither sheet has the texture environment.
    void GetTextureInfo(FastPropertyName name, int* dimension, int* texGen) const;
    // The environment to bind for a wanted dimension (5 any): never null,
    // ending at the default environment of the dimension. The common cases
    // are inline: the sheet's own texture, or only the global sheet's.
    TexEnv* GetTexEnvWithGlobalFallback(FastPropertyName name, int wantedDimension) const;

    // What GPU programs read, by property ID. A texture's scale and offset
    // are published under its own ID.
    float GetFloatWithGlobalFallback(int name) const override;
    void GetVectorWithGlobalFallback(int name, float value[4]) const override;
    void GetMatrixWithGlobalFallback(int name, Matrix4x4f& matrix) const override;
    void ApplyTexEnvToUnit(int name, int dimension, int unit) const override;

    void SetFloat(FastPropertyName name, float value);
    void SetVector(FastPropertyName name, const Vector4f& value);
    void SetVectorComponents(FastPropertyName name, float x, float y, float z, float w);
    // An absent vector starts as zero.
    void SetVectorComponent(FastPropertyName name, int component, float value);
    void SetMatrix(FastPropertyName name, const Matrix4x4f& value);

    // Adds a default environment (no texel-size vector) when absent.
    TexEnvEntry& GetOrCreateTexEnv(FastPropertyName name);
    // Registers the name N + "_TexelSize" of the texture property N.
    static FastPropertyName CreateTexelSizeProperty(FastPropertyName name);
    // Ties N + "_TexelSize" to the entry, adding (1, 1, 0, 0) unless the sheet has it.
    void EnsureTexelSizeProperty(FastPropertyName name, TexEnvEntry& entry);

    // A texture whose dimension the property does not declare is reported
    // and assigned all the same.
    void SetTexture(FastPropertyName name, Texture* texture);
    void SetTextureWithTransform(FastPropertyName name, Texture* texture, float scaleX, float scaleY,
                                 float offsetX, float offsetY, float pivotX, float pivotY, float rotation);
    // For device textures without a texture object (render targets).
    void SetTextureWithTexelSize(FastPropertyName name, int textureID, int width, int height,
                                 float texelWidth, float texelHeight, float uvScaleX, float uvScaleY);
    void SetTextureScale(FastPropertyName name, float x, float y);
    void SetTextureOffset(FastPropertyName name, float x, float y);
    void SetTexturePivot(FastPropertyName name, float x, float y);
    void SetTextureRotation(FastPropertyName name, float degrees);
    // Index 0 to 3: scale x, scale y, offset x, offset y.
    void SetTextureScaleOffsetComponent(FastPropertyName name, int index, float value);

    // Floats and vectors of A moved towards B's by t (unclamped) into this
    // sheet; matrices and textures are left alone.
    void LerpProperties(const PropertySheet& a, const PropertySheet& b, float t);

    // A matrix reached without a search; the slot's index is returned.
    int AddDirectMatrixSlot(FastPropertyName name, const Matrix4x4f& value);
    // Null for a slot the sheet does not have.
    Matrix4x4f* GetDirectMatrixSlot(int slot) const;

    const PropertyMap<float>& GetFloats() const { return m_Floats; }
    const PropertyMap<Vector4f>& GetVectors() const { return m_Vectors; }
    const PropertyMap<TexEnvEntry>& GetTexEnvs() const { return m_TexEnvs; }

    // Changes whenever a float or vector of the sheet may have changed; no
    // two sheets share one, even at the same address.
    std::uint64_t GetValueStamp() const { return m_ValueStamp; }

private:
    static std::uint64_t NextValueStamp();
    void ValuesChanged() { m_ValueStamp = NextValueStamp(); }
    TexEnv* FindFallbackTexEnv(FastPropertyName name, int wantedDimension) const;
    // Step 2 of the texture setters: the texture is cleared and the texel-size
    // vector is kept with its last values.
    static void ClearTexture(TexEnvEntry& entry);
    void AssignTexture(FastPropertyName name, TexEnvEntry& entry, Texture* texture);
    void SetTexelSize(FastPropertyName name, TexEnvEntry& entry, const Vector4f& texelSize);
    TexEnv& GetOrCreateTexEnvOnly(FastPropertyName name) { return *GetOrCreateTexEnv(name).texEnv; }

    PropertyMap<float> m_Floats;
    PropertyMap<Vector4f> m_Vectors;
    // Node-based: the direct slots point into it.
    std::map<int, Matrix4x4f> m_Matrices;
    PropertyMap<TexEnvEntry> m_TexEnvs;
    std::vector<Matrix4x4f*> m_DirectMatrixSlots;
    std::uint64_t m_ValueStamp = NextValueStamp();
};

// The global sheet; null before InitializeGlobalPropertySheet and after the cleanup.
inline PropertySheet* GetGlobalProperties();
// Once: the global sheet with its direct slot 0 for "_LightMatrix0", and the
// global maximum LOD. Later calls do nothing.
void InitializeGlobalPropertySheet();
// The shader system's cleanup: deletes the global sheet.
void CleanupGlobalPropertySheet();
// The direct slot of the global sheet's light matrix.
constexpr int kLightMatrixSlot = 0;
// The environment of a dimension (0 to 5) that binds the built-in default.
TexEnv& GetDefaultTexEnv(int dimension);
// Sets the texture under the name in the global sheet, with the
// environment's transform reset; the environment, or null without a
// global sheet.
TexEnv* SetGlobalTextureProperty(Texture* texture, FastPropertyName name);
// "NONE", "1D", "2D", "3D", "cubemap" or "any".
const char* GetTextureDimensionName(int dimension);

extern int gGlobalMaxLOD;

namespace detail
{
extern PropertySheet* g_GlobalProperties;
}

inline PropertySheet* GetGlobalProperties()
{
    return detail::g_GlobalProperties;
}

inline TexEnv* PropertySheet::GetTexEnvWithGlobalFallback(FastPropertyName name, int wantedDimension) const
{
    const auto fits = [wantedDimension](const TexEnv* texEnv)
    { return wantedDimension == kTexDimAny || texEnv->GetDimension() == wantedDimension; };
    TexEnv* own = GetTexEnv(name);
    if (own != nullptr && own->GetAssignedTextureID() != 0 && fits(own))
        return own;
    if (own == nullptr)
    {
        const PropertySheet* global = GetGlobalProperties();
        TexEnv* shared = global != nullptr ? global->GetTexEnv(name) : nullptr;
        if (shared != nullptr && fits(shared))
            return shared;
    }
    return FindFallbackTexEnv(name, wantedDimension);
}

inline float PropertySheet::GetFloatWithGlobalFallback(FastPropertyName name) const
{
    if (const float* value = m_Floats.Find(name.index))
        return *value;
    const PropertySheet* global = GetGlobalProperties();
    const float* fallback = global != nullptr ? global->m_Floats.Find(name.index) : nullptr;
    return fallback != nullptr ? *fallback : 0.0f;
}

inline Vector4f PropertySheet::GetVectorWithGlobalFallback(FastPropertyName name) const
{
    if (const Vector4f* value = m_Vectors.Find(name.index))
        return *value;
    const PropertySheet* global = GetGlobalProperties();
    const Vector4f* fallback = global != nullptr ? global->m_Vectors.Find(name.index) : nullptr;
    return fallback != nullptr ? *fallback : Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
}
} // namespace ShaderLang
