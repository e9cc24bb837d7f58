#pragma once
// The shader asset: the text of one shader in the engine's shader language
// and the runtime shader parsed from it. Shaders whose text is missing, does
// not parse or cannot run on the device share the error shader, which draws
// magenta. Materials draw through it and sit in its user list.

#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Shaders/Assets/MivraPropertySheet.h"
#include "Runtime/Utilities/IntrusiveList.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class ChannelAssigns;

namespace ShaderLang
{
class IntShader;
class Pass;
class PassDevice;
class PropertySheet;
class ShaderDevice;
} // namespace ShaderLang

class Shader : public TextAsset
{
    MIVRA_DECLARE_OBJECT_CLASS(Shader, TextAsset, 48)
    MIVRA_DECLARE_SERIALIZE()

    Shader(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Shader() override;

    void OnAfterLoad(int mode) override;
    // The name the text declares, not the stored one.
    const char* GetName() const override { return m_ParsedName.c_str(); }
    const std::string& GetDeclaredName() const override { return m_ParsedName; }
    // Parses the text; true when the shader is not the error shader.
    bool SetScriptText(const std::string& text) override;

    void Parse(const char* text, std::size_t length);
    // Active sub-shader, saved defaults completed, shadow passes found.
    void PostParse();
    // Parses the text again when a context switch discarded the runtime shader.
    void ParseIfPending();
    bool IsReparsePending() const { return m_ReparsePending; }
    // True while the text is being parsed: a fallback chain that leads back
    // here finds nothing instead of parsing again.
    bool IsParsing() const { return m_Parsing; }

    bool IsSupported() const;
    // Sends the pass to the pass device with the enabled keywords; the
    // channels to bind meshes by, null for grab and borrowed passes and
    // without a pass device. Indices are the caller's to keep valid.
    const ChannelAssigns* SetPass(int subShaderIndex, int passIndex, const ShaderLang::PropertySheet& sheet);
    // Only for shaders that have the pass.
    const ChannelAssigns* SetShadowCasterPass(const ShaderLang::PropertySheet& sheet);
    const ChannelAssigns* SetShadowCollectorPass(const ShaderLang::PropertySheet& sheet);
    // Null only between UnloadAllParsedShaders and the next parse.
    ShaderLang::IntShader* GetRuntimeShader() const { return m_Shader; }
    ShaderLang::Pass* GetShadowCasterPass() const { return m_ShadowCasterPass; }
    ShaderLang::Pass* GetShadowCollectorPass() const { return m_ShadowCollectorPass; }
    MivraPropertySheet& GetDefaultProperties() { return m_DefaultProperties; }
    // The materials whose runtime sheet was last built from this shader.
    IntrusiveList& GetUsers() { return m_Users; }

    int GetMaximumLOD() const;
    // Re-selects the active sub-shader and hands its queue to the users'
    // non-custom queues; the same value does nothing.
    void SetMaximumLOD(int lod);
    static int GetGlobalMaximumLOD();
    static void SetGlobalMaximumLOD(int lod);

    // The hidden shader materials without a usable shader draw with.
    static Shader* GetDefault();
    // Made from the built-in text once; graphics start-up makes it so that
    // shaders read on the loading thread never parse it there.
    static void CreateErrorShader();
    static ShaderLang::IntShader* GetErrorShader();

    // Discards the runtime shader for a context switch.
    void UnloadParsedShader();

private:
    void UpdateUsersRenderQueue();
    void FindShadowPasses();

    bool m_ReparsePending = false;
    bool m_Parsing = false;
    ShaderLang::IntShader* m_Shader = nullptr;
    ShaderLang::Pass* m_ShadowCasterPass = nullptr;
    ShaderLang::Pass* m_ShadowCollectorPass = nullptr;
    MivraPropertySheet m_DefaultProperties;
    IntrusiveList m_Users;
    std::string m_ParsedName;
};

// Changes whenever the shader a material draws with, or a shader's shadow
// caster pass, may have changed: a material or shader made, loaded or
// destroyed, a material's shader set or read, a shader parsed or unloaded. Caches of what
// materials cast with keep the value they were built at; never 0. Atomic,
// as the loading thread makes materials and shaders.
extern std::atomic<std::uint32_t> g_ShaderBindingsVersion;
inline std::uint32_t GetShaderBindingsVersion()
{
    return g_ShaderBindingsVersion.load(std::memory_order_relaxed);
}
void OutdateShaderBindings();

// The device shaders are compiled for; null restores the stand-in that runs
// fixed-function passes only (tools and tests without graphics). The error
// shader's passes are prepared for a device installed after it was made.
void SetShaderCompileDevice(ShaderLang::ShaderDevice* device);
ShaderLang::ShaderDevice& GetShaderCompileDevice();
// The device passes are applied to; null (the start) draws nothing.
void SetShaderPassDevice(ShaderLang::PassDevice* device);

// A copy of the runtime shader's default sheet for the caller.
std::unique_ptr<ShaderLang::PropertySheet> CreatePropertySheetForShader(const Shader& shader);

// Around a graphics-context switch: the first collects every loaded shader and
// discards its runtime shader, the second parses them again.
void UnloadAllParsedShaders(std::vector<Shader*>& shaders);
void ReparseShaders(std::vector<Shader*>& shaders);

// Engine shut-down, once every object is destroyed and before the device
// goes: deletes the error shader and the global sheet, releases the property
// names and the tag table, and empties the device's program cache.
void CleanupShaders();
