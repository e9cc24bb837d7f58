#pragma once
// The global manager that knows the game's shaders by name, so that shader
// texts name their fallbacks, dependencies and borrowed passes, and scripts
// and engine code find shaders, by name. Names an older engine gave some
// standard shaders lead to their current names.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"

#include <map>
#include <string>

class Shader;

namespace ShaderLang
{
class IntShader;
}

class ScriptMapper : public GlobalGameManager
{
    MIVRA_DECLARE_OBJECT_CLASS(ScriptMapper, GlobalGameManager, 94)
    MIVRA_DECLARE_SERIALIZE()

    ScriptMapper(BaseAllocator* allocator, ObjectCreationMode mode);

    // The unused-asset pass does not look in here for references.
    bool HasNoTrackedReferences() const override { return true; }

    // The last visible shader registered under the name (a hidden one only
    // when it is the first found), else the one under the name's current
    // name when it is an old one. Shaders that no longer load are skipped.
    Shader* FindShader(const std::string& name);
    // The runtime shader of the shader of that name, parsed first when a
    // context switch discarded it; none (instance ID 0) when no shader has
    // the name, and none for a shader whose parse is under way (a fallback
    // chain that leads back to it).
    ShaderLang::IntShader* GetParsedShader(const std::string& name, int* instanceID);

    // Registers the shader under its current name, replacing what it had.
    void AddShader(Shader& shader);
    void RemoveShader(const Shader* shader);

private:
    void RemoveShaderInstanceID(int instanceID);
    void RebuildNameMap();
    Shader* FindShaderRegisteredAs(const std::string& name);

    // Serialized.
    std::map<PPtr<Shader>, std::string> m_ObjectToName;
    // Rebuilt after every read; equal names keep their order.
    std::multimap<std::string, PPtr<Shader>> m_NameToObject;
};

ScriptMapper* GetScriptMapperIfExists();
