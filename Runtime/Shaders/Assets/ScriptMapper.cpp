/*
 * Finds shaders by name through two maps that must agree: the stored one from shader to name, and
 * an index from name to shader derived from it. Reading rebuilds the index, while adding and
 * removing a shader update both maps together. A lookup tries the name as given, then its
 * replacement from the table of old names. A lookup for a runtime shader goes on to parse the
 * shader found if its parse is pending.
 */
#include "Runtime/Shaders/Assets/ScriptMapper.h"

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Shaders/Assets/Shader.h"

#include <type_traits>
#include <utility>

namespace
{
// Old name, current name.
constexpr std::pair<const char*, const char*> kLegacyShaderNames[] = {
    {" VertexLit", "VertexLit"},
    {" Diffuse", "Diffuse"},
    {" Glossy", "Specular"},
    {" Bumped", "Bumped Diffuse"},
    {" BumpedSpecular", "Bumped Specular"},
    {"ParallaxBump/Diffuse", "Parallax Diffuse"},
    {"ParallaxBump/Specular", "Parallax Specular"},
    {"Alpha/VertexLit", "Transparent/VertexLit"},
    {"Alpha/Diffuse", "Transparent/Diffuse"},
    {"Alpha/Glossy", "Transparent/Specular"},
    {"Alpha/Bumped", "Transparent/Bumped Diffuse"},
    {"Alpha/BumpedSpecular", "Transparent/Bumped Specular"},
    {"ParallaxBump/AlphaDiffuse", "Transparent/Parallax Diffuse"},
    {"ParallaxBump/AlphaSpecular", "Transparent/Parallax Specular"},
    {"Reflective/Glossy", "Reflective/Specular"},
    {"Reflective/Bumped", "Reflective/Bumped Diffuse"},
    {"Reflective/BumpedSpecular", "Reflective/Bumped Specular"},
    {"ParallaxBump/ReflectDiffuse", "Reflective/Parallax Diffuse"},
    {"ParallaxBump/ReflectSpecular", "Reflective/Parallax Specular"},
    {"Lightmapped/Glossy", "Legacy Shaders/Lightmapped/Specular"},
    {"Lightmapped/Bumped", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
    {"Lightmapped/BumpedSpecular", "Legacy Shaders/Lightmapped/Bumped Specular"},
    {"Lightmapped/VertexLit", "Legacy Shaders/Lightmapped/VertexLit"},
    {"Lightmapped/Diffuse", "Legacy Shaders/Lightmapped/Diffuse"},
    {"Lightmapped/Specular", "Legacy Shaders/Lightmapped/Specular"},
    {"Lightmapped/Bumped Diffuse", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
    {"Lightmapped/Bumped Specular", "Legacy Shaders/Lightmapped/Bumped Specular"},
    {"Self-Illumin/Glossy", "Self-Illumin/Specular"},
    {"Self-Illumin/Bumped", "Self-Illumin/Bumped Diffuse"},
    {"Self-Illumin/BumpedSpecular", "Self-Illumin/Bumped Specular"},
    {"ParallaxBump/IlluminDiffuse", "Self-Illumin/Parallax Diffuse"},
    {"ParallaxBump/IlluminSpecular", "Self-Illumin/Parallax Specular"},
    {" DiffuseDetail", "Diffuse Detail"},
    {" Diffuse (fast)", "Diffuse Fast"},
    {" Decal", "Decal"},
};

// The three hide bits the default shader carries.
constexpr int kHiddenShaderFlags = 13;

// Stored as a record holding the one map, under its own type name.
template <class Map> struct NameToObjectMap
{
    // Held by reference, so that reading through the wrapper fills the map it was given.
    Map& objectToName;
    static const char* GetTypeString() { return "NameToObjectMap"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(objectToName, "m_ObjectToName");
    }
};
} // namespace

MIVRA_IMPLEMENT_OBJECT_CLASS(ScriptMapper, kConcreteClass)

template <class TransferFunction> void ScriptMapper::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The remapping transfer visits a copy: remapped shaders are not written back.
    constexpr bool kRemapping = std::is_same_v<TransferFunction, IDRemapTransfer>;
    decltype(m_ObjectToName) visited;
    if constexpr (kRemapping)
        visited = m_ObjectToName;
    // Reading and writing work on m_ObjectToName itself. The remapping transfer gets the local
    // copy, which is dropped on return together with its changes.
    NameToObjectMap<decltype(m_ObjectToName)> shaders{kRemapping ? visited : m_ObjectToName};
    transfer.Transfer(shaders, "m_Shaders");
    if constexpr (TransferFunction::IsReading())
        RebuildNameMap();
}

MIVRA_IMPLEMENT_SERIALIZE(ScriptMapper)

ScriptMapper::ScriptMapper(BaseAllocator* allocator, ObjectCreationMode mode)
    : GlobalGameManager(allocator, mode)
{
}

void ScriptMapper::RebuildNameMap()
{
    m_NameToObject.clear();
    // A multimap puts a new entry behind those with an equal key. Shaders sharing a name therefore
    // follow the order of m_ObjectToName after a read, and ones added later come last, which
    // decides the winner of a lookup.
    for (const auto& [shader, name] : m_ObjectToName)
        m_NameToObject.insert({name, shader});
}

Shader* ScriptMapper::FindShaderRegisteredAs(const std::string& name)
{
    Shader* found = nullptr;
    const auto [first, last] = m_NameToObject.equal_range(name);
    for (auto entry = first; entry != last; ++entry)
    {
        // ID 0 refers to no object, so the entry is passed over before its pointer is asked for.
        if (entry->second.GetInstanceID() == 0)
            continue;
        Shader* shader = entry->second;
        if (shader == nullptr)
            continue;
        // 13 is 1 + 4 + 8, and all three bits must be set: a shader with just one or two of them
        // counts as visible.
        const bool hidden = (shader->GetHideFlags() & kHiddenShaderFlags) == kHiddenShaderFlags;
        // A later visible shader replaces the one found, a later hidden one does not: hidden H,
        // visible A, visible B gives B; A then H gives A; two hidden ones give the first.
        if (found == nullptr || !hidden)
            found = shader;
    }
    return found;
}

Shader* ScriptMapper::FindShader(const std::string& name)
{
    // Tried first, so a shader really registered under an old name is preferred to the
    // replacement.
    if (Shader* shader = FindShaderRegisteredAs(name))
        return shader;
    for (const auto& [oldName, currentName] : kLegacyShaderNames)
    {
        // The comparison is exact, including the leading space of some old names: " Glossy" leads
        // to "Specular", "Glossy" does not. The replacement is looked up once and not translated
        // again.
        if (name == oldName)
            return FindShaderRegisteredAs(currentName);
    }
    return nullptr;
}

ShaderLang::IntShader* ScriptMapper::GetParsedShader(const std::string& name, int* instanceID)
{
    *instanceID = 0;
    Shader* shader = FindShader(name);
    // A shader in the middle of its parse has no runtime shader yet, and parsing it again from
    // here would recurse.
    if (shader == nullptr || shader->IsParsing())
        return nullptr;
    // Must come before the runtime shader is read, which is null after an unload. If the text
    // fails to compile, the result below is the error shader, not null.
    shader->ParseIfPending();
    *instanceID = shader->GetInstanceID();
    return shader->GetRuntimeShader();
}

void ScriptMapper::AddShader(Shader& shader)
{
    // Drops the entries under the previous name first; otherwise a shader whose text now declares
    // another name would still be found under the old one.
    RemoveShaderInstanceID(shader.GetInstanceID());
    const std::string name = shader.GetName();
    m_ObjectToName[PPtr<Shader>(&shader)] = name;
    m_NameToObject.insert({name, PPtr<Shader>(&shader)});
    SetDirty();
}

void ScriptMapper::RemoveShader(const Shader* shader)
{
    // A null shader becomes ID 0, which removes entries holding empty references.
    RemoveShaderInstanceID(shader != nullptr ? shader->GetInstanceID() : 0);
    SetDirty();
}

void ScriptMapper::RemoveShaderInstanceID(int instanceID)
{
    // The index is keyed by name, and the shader's name may have changed since it was registered,
    // so all entries are searched by instance ID.
    std::erase_if(m_NameToObject,
                  [instanceID](const auto& entry) { return entry.second.GetInstanceID() == instanceID; });
    m_ObjectToName.erase(PPtr<Shader>(instanceID));
}

ScriptMapper* GetScriptMapperIfExists()
{
    return GetManagerOfClass<ScriptMapper>(kScriptMapperSlot);
}
