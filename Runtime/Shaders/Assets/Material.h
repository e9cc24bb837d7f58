#pragma once
// A material binds a shader to property values. The saved properties are
// what files and editing hold; the runtime sheet that passes read is built
// from the shader's defaults and the saved values on first use, and values
// set at run time only live in it until the next rebuild. A render queue set
// by a script carries bit 31 and is never replaced by the shader's.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/Assets/MivraPropertySheet.h"
#include "Runtime/Utilities/IntrusiveList.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class ChannelAssigns;
class Shader;

namespace ShaderLang
{
class PropertySheet;
}

class Material : public NamedObject
{
    MIVRA_DECLARE_OBJECT_CLASS(Material, NamedObject, 21)
    MIVRA_DECLARE_SERIALIZE()

    Material(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Material() override;

    // The next use rebuilds the runtime sheet from what was just loaded or set.
    void OnAfterLoad(int mode) override;
    void ResetToDefaults() override;

    // A new material: reset, then the after-load step with the mode word.
    static Material* CreateMaterialObject(int mode);
    // Named after the shader, with its saved defaults; the shader is not null.
    static Material* CreateMaterial(Shader& shader, int hideFlags);
    // The source's saved values, not its run-time-only ones.
    static Material* CreateMaterialCopy(const Material& source, int hideFlags);
    // A run-time shader (kept out of the shader manager) from the text.
    static Material* CreateMaterialFromShaderText(const std::string& text, int hideFlags);

    // The shader, else the default shader.
    Shader* GetShader() const;
    PPtr<Shader> GetShaderPPtr() const { return m_Shader; }
    void SetShader(Shader* shader);

    void RebuildPropertySheet();
    void UnloadPropertySheet();
    // Built when missing.
    ShaderLang::PropertySheet& GetProperties()
    {
        if (m_Properties == nullptr)
            RebuildPropertySheet();
        return *m_Properties;
    }
    bool HasPropertySheet() const { return m_Properties != nullptr; }
    // The destination's shader stays; its queue follows it unless custom.
    static void CopyPropertiesFromMaterial(Material& destination, Material& source);

    // Applies that pass of the shader's first sub-shader with the runtime
    // sheet; without a shader, the default shader's pass with its own
    // defaults. The channels to bind meshes by, null for a grab pass.
    const ChannelAssigns* SetPass(int passIndex);
    const ChannelAssigns* SetPassWithShader(int passIndex, Shader& shader, int subShaderIndex);
    int GetPassCount() const;
    int GetRenderQueue();
    // A script's queue: kept across shader changes.
    void SetCustomRenderQueue(int queue);
    bool HasCustomRenderQueue() const { return (m_RenderQueue & kCustomQueueBit) != 0; }
    // The shader's queue, unless the material has a custom one.
    void UpdateRenderQueueFromShader(int queue);
    std::string GetTag(const std::string& tagName, bool firstSubShaderOnly,
                       const std::string& defaultText) const;
    // Null when the shader does not resolve or lacks the dependency.
    std::optional<std::string> GetShaderDependency(const std::string& name) const;

    float GetFloat(FastPropertyName name);
    void SetFloat(FastPropertyName name, float value);
    ColorRGBAf GetColor(FastPropertyName name);
    void SetColor(FastPropertyName name, const ColorRGBAf& color);
    void SetColorComponent(FastPropertyName name, int component, float value);
    Matrix4x4f GetMatrix(FastPropertyName name);
    // Run time only: matrices are never saved.
    void SetMatrix(FastPropertyName name, const Matrix4x4f& matrix);
    bool HasProperty(FastPropertyName name);
    // The saved texture: one set only at run time is not seen here.
    Texture* GetTexture(FastPropertyName name) const;
    void SetTexture(FastPropertyName name, Texture* texture);
    void SetTextureScale(FastPropertyName name, const Vector2f& scale);
    void SetTextureOffset(FastPropertyName name, const Vector2f& offset);
    void SetTextureRotation(FastPropertyName name, float degrees);
    // 0 scale x, 1 scale y, 2 offset x, 3 offset y.
    void SetTextureScaleOffsetComponent(FastPropertyName name, int index, float value);
    // The saved values only; the runtime sheet is not built.
    Vector2f GetTextureScale(FastPropertyName name) const;
    Vector2f GetTextureOffset(FastPropertyName name) const;
    Vector2f GetTexturePivot(FastPropertyName name) const;

    MivraPropertySheet& GetSavedProperties() { return m_SavedProperties; }
    int GetOwner() const { return m_Owner; }

    // Every runtime sheet built since the process started.
    static int GetRebuildCount();

    static constexpr std::uint32_t kCustomQueueBit = 1u << 31;

private:
    friend Material* InstantiateMaterialForOwner(Material* material, Object* owner, bool quiet);

    const MivraTexEnv* FindSavedTexEnv(FastPropertyName name) const;
    void JoinUsersOf(Shader& shader);
    // The sheet's shader is outdated, and so are the shader bindings.
    void ShaderReferenceChanged();
    // Changes the saved texture entry of the name, when there is one.
    template <class Change> void ChangeSavedTexEnv(FastPropertyName name, Change change);

    PPtr<Shader> m_Shader;
    std::unique_ptr<ShaderLang::PropertySheet> m_Properties;
    std::uint32_t m_RenderQueue = 2000;
    int m_Owner = 0;
    MivraPropertySheet m_SavedProperties;
    ListNode<Material> m_ShaderUserNode{this};
    // The shader whose user list holds the node; valid while it is listed, as
    // a shader unlinks its users when it goes.
    Shader* m_SheetShader = nullptr;
};

// What the render loops draw with in place of a missing material.
Material* GetRenderLoopMaterial();
// The owner's own copy of a material (the material itself when it already
// is one, or when neither has an owner); null stands for "Default-Diffuse.mat".
Material* InstantiateMaterialForOwner(Material* material, Object* owner, bool quiet);
