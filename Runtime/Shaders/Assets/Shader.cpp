/*
 * Turns shader text into a runtime shader and keeps it through reloads, device changes and context
 * switches. Parse compiles the text, and PostParse must follow to select the sub-shader, complete
 * the saved defaults and find the shadow passes. Shaders that fail to compile borrow one shared
 * error shader, so each place that deletes a runtime shader first checks that it is not that one.
 * Names met while compiling are resolved through the script mapper, which can parse further
 * shaders on the way. Changes to runtime shaders or shadow passes also advance a version number
 * that caches compare against.
 */
#include "Runtime/Shaders/Assets/Shader.h"

#include "External/shaderlang/Library/ConvertShader.h"
#include "External/shaderlang/Library/IntShader.h"
#include "External/shaderlang/Library/ParseShaderText.h"
#include "External/shaderlang/Library/Pass.h"
#include "External/shaderlang/Library/PassSupport.h"
#include "External/shaderlang/Library/PropertySheet.h"
#include "External/shaderlang/Library/ShaderLookup.h"
#include "External/shaderlang/Library/ShaderTags.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/GfxDevice/ShaderErrors.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/ScriptMapper.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PlayerLog.h"

#include <cstring>

namespace
{
// The constant colour (1,0,1,1) is opaque magenta.
constexpr const char* kErrorShaderText =
    "Shader \"Default\" {\tSubShader { Tags { \"ForceSupported\" = \"True\" } "
    "Pass{ SetTexture[_Dummy] { constantColor (1,0,1,1) combine constant "
    "}}}\t \n}";

// Without a device: fixed-function passes run, no program text is known.
class FixedFunctionShaderDevice : public ShaderLang::ShaderDevice
{
public:
    bool IsSupported(ShaderLang::Pass& pass, const ShaderLang::PropertySheet& sheet) override
    {
        return m_Validator.IsSupported(pass, sheet);
    }
    bool HasFixedFunction() const override { return true; }
    bool IsProgramTextSupported(const std::string&) const override { return false; }
    std::unique_ptr<ShaderLang::VariantDeviceProgram> CreateDeviceProgram(const std::string&,
                                                                          ShaderErrors&) override
    {
        return nullptr;
    }

private:
    // Starts from default capabilities, and its callback accepts each pass it is asked about.
    ShaderLang::CapsPassValidator m_Validator{ShaderLang::PassSupportCaps{},
                                              [](ShaderLang::Pass&, const ShaderLang::PropertySheet&)
                                              { return true; }};
};

ShaderLang::ShaderDevice* g_CompileDevice = nullptr;
ShaderLang::PassDevice* g_PassDevice = nullptr;
// Owned here and borrowed by any number of Shader objects; CleanupShaders deletes it.
ShaderLang::IntShader* g_ErrorShader = nullptr;
Shader* g_DefaultShader = nullptr;

std::unique_ptr<ShaderLang::IntShader> Compile(const char* text, std::size_t length, ShaderErrors& errors)
{
    std::unique_ptr<ShaderLang::ParserShader> parsed;
    return ShaderLang::CompileShader(text, length, parsed, errors, GetShaderCompileDevice());
}

const ChannelAssigns* ApplyPass(ShaderLang::Pass& pass, const ShaderLang::PropertySheet& sheet)
{
    return g_PassDevice != nullptr ? pass.Apply(sheet, *g_PassDevice, gShaderKeywords) : nullptr;
}

// The compiler calls this back for shader names in a text, so another shader may be parsed while
// the first is still compiling.
ShaderLang::FoundShader FindShaderForShaderText(const std::string& name)
{
    ScriptMapper* mapper = GetScriptMapperIfExists();
    if (mapper == nullptr)
        return {};
    int instanceID = 0;
    ShaderLang::IntShader* shader = mapper->GetParsedShader(name, &instanceID);
    return {shader, instanceID};
}

ShaderLang::Pass* FindPassOfLightMode(ShaderLang::IntShader& shader, const char* lightMode)
{
    const int tagID = ShaderLang::GetShaderTagID("LIGHTMODE");
    const int valueID = ShaderLang::GetShaderTagID(lightMode);
    // Searches all sub-shaders in order, not just the active one, and returns the first pass whose
    // tag matches.
    for (const auto& subShader : shader.GetSubShaders())
    {
        for (ShaderLang::Pass* pass : subShader->GetPasses())
        {
            const auto found = pass->tags.find(tagID);
            if (found != pass->tags.end() && found->second == valueID)
                return pass;
        }
    }
    return nullptr;
}
} // namespace

void SetShaderCompileDevice(ShaderLang::ShaderDevice* device)
{
    g_CompileDevice = device;
    // An error shader made before the device came gets the device's setup of
    // its passes (texture combiners), which validation makes.
    if (device == nullptr || g_ErrorShader == nullptr)
        return;
    for (const auto& subShader : g_ErrorShader->GetSubShaders())
    {
        for (ShaderLang::Pass* pass : subShader->GetPasses())
            device->IsSupported(*pass, g_ErrorShader->GetDefaultSheet());
    }
}

ShaderLang::ShaderDevice& GetShaderCompileDevice()
{
    // Made on first use and kept, so callers get a device even when none is installed.
    static FixedFunctionShaderDevice standIn;
    return g_CompileDevice != nullptr ? *g_CompileDevice : standIn;
}

void SetShaderPassDevice(ShaderLang::PassDevice* device)
{
    g_PassDevice = device;
}

MIVRA_IMPLEMENT_OBJECT_CLASS(Shader, kConcreteClass)

template <class TransferFunction> void Shader::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DefaultProperties, "m_DefaultProperties");
    if constexpr (std::is_same_v<TransferFunction, IDRemapTransfer>)
    {
        // Keeps the fallback and the dependencies reachable while this shader is.
        if (m_Shader == nullptr)
            return;
        // A temporary list: IDs changed by the remapping do not reach the runtime shader.
        std::vector<PPtr<Shader>> dependencies;
        for (int instanceID : m_Shader->GetDependencyShaders())
            dependencies.emplace_back(instanceID);
        transfer.Transfer(dependencies, "usedScriptsPPtrHack");
        if (!m_Shader->fallbackName.empty())
        {
            ScriptMapper* mapper = GetScriptMapperIfExists();
            // The fallback is known by name alone, so it is looked up at each remapping; without a
            // mapper the reference is empty.
            PPtr<Shader> fallback(mapper != nullptr ? mapper->FindShader(m_Shader->fallbackName) : nullptr);
            transfer.Transfer(fallback, "m_Fallback");
        }
    }
}

MIVRA_IMPLEMENT_SERIALIZE(Shader)

void Shader::CreateErrorShader()
{
    if (g_ErrorShader != nullptr)
        return;
    // The lookup and the global sheet are set up before the first compile, which may need them.
    ShaderLang::SetShaderLookup(&FindShaderForShaderText);
    ShaderLang::InitializeGlobalPropertySheet();
    ShaderErrors errors;
    g_ErrorShader = Compile(kErrorShaderText, std::strlen(kErrorShaderText), errors).release();
    if (!errors.GetEntries().empty())
        ErrorString("Default Shader has errors! Something is wrong.");
}

ShaderLang::IntShader* Shader::GetErrorShader()
{
    return g_ErrorShader;
}

Shader::Shader(BaseAllocator* allocator, ObjectCreationMode mode) : TextAsset(allocator, mode)
{
    OutdateShaderBindings();
    CreateErrorShader();
    // Borrowed until a text is parsed, so a new shader has a runtime shader from the start.
    m_Shader = g_ErrorShader;
    // Shaders read on the loading thread complete themselves after loading.
    if (mode != kCreateObjectFromLoadingThread)
        PostParse();
}

Shader::~Shader()
{
    OutdateShaderBindings();
    if (m_Shader != g_ErrorShader)
        delete m_Shader;
    // A persistent shader keeps its entry in the mapper, while one made at run time takes its
    // entry along.
    if (!IsPersistent())
    {
        if (ScriptMapper* mapper = GetScriptMapperIfExists())
            mapper->RemoveShader(this);
    }
    // Lets the next GetDefault make a new one instead of returning a dangling pointer.
    if (g_DefaultShader == this)
        g_DefaultShader = nullptr;
    m_Users.Clear();
}

void Shader::OnAfterLoad(int mode)
{
    TextAsset::OnAfterLoad(mode);
    Parse(m_Script.data(), m_Script.size());
    PostParse();
}

bool Shader::SetScriptText(const std::string& text)
{
    // Stored before parsing because later re-parses, after a context switch, start from m_Script
    // again.
    m_Script = text;
    SetDirty();
    m_ShadowCasterPass = nullptr;
    m_ShadowCollectorPass = nullptr;
    Parse(m_Script.data(), m_Script.size());
    PostParse();
    return IsSupported();
}

// Leaves m_Shader pointing either to a runtime shader this object owns or to the shared error
// shader. It does not restore the shadow passes, so callers run PostParse afterwards.
void Shader::Parse(const char* text, std::size_t length)
{
    OutdateShaderBindings();
    m_ReparsePending = false;
    if (m_Shader != g_ErrorShader)
        delete m_Shader;
    // The old passes went with the old runtime shader. Clearing the pointers keeps code that
    // reaches this shader during the compile from using freed memory.
    m_Shader = nullptr;
    m_ShadowCasterPass = nullptr;
    m_ShadowCollectorPass = nullptr;

    // Raised just for the compile. If A and B are both pending and fall back on each other,
    // parsing A parses B, whose lookup of A then gets null instead of starting A again.
    m_Parsing = true;
    ShaderErrors errors;
    std::unique_ptr<ShaderLang::IntShader> parsed = Compile(text, length, errors);
    m_Parsing = false;
    // Taken even when the compile yields nothing, so that the message below can name the shader.
    m_ParsedName = ShaderLang::GetLastShaderName();

    // Concerns devices without fixed function: if the first sub-shader has just shadow passes
    // left, the error shader's pass is put in front of them. The shader keeps its own runtime
    // shader and so still counts as supported.
    if (parsed && !GetShaderCompileDevice().HasFixedFunction() && g_ErrorShader != nullptr &&
        !parsed->GetSubShaders().empty() && parsed->GetSubShaders()[0]->OnlyShadowPassesLeft())
    {
        // Drawn magenta, still casting and collecting shadows.
        ConsolePrintf("Unsupported: %s\n", m_ParsedName.c_str());
        parsed->GetSubShaders()[0]->InsertPassFirst(g_ErrorShader->GetSubShaders()[0]->GetPasses()[0]);
    }
    if (!parsed)
    {
        ConsolePrintf("Unsupported: %s\n", m_ParsedName.c_str());
        m_Shader = g_ErrorShader;
        return;
    }
    m_Shader = parsed.release();
}

void Shader::PostParse()
{
    // Null means the runtime shader was unloaded; ParseIfPending comes back here after parsing.
    if (m_Shader == nullptr)
        return;
    m_Shader->SelectActiveSubShader();
    // Adds just the names that have no saved value, so a default stored with the asset outranks
    // the parsed one.
    m_DefaultProperties.AddMissingFromPropertySheet(m_Shader->GetDefaultSheet());
    FindShadowPasses();
}

void Shader::FindShadowPasses()
{
    // Parse has already advanced the version, but the caster pass is set only now. A cache filled
    // in between would otherwise keep the missing pass.
    OutdateShaderBindings();
    m_ShadowCasterPass = FindPassOfLightMode(*m_Shader, "SHADOWCASTER");
    m_ShadowCollectorPass = FindPassOfLightMode(*m_Shader, "SHADOWCOLLECTOR");
}

void Shader::ParseIfPending()
{
    if (!m_ReparsePending)
        return;
    Parse(m_Script.data(), m_Script.size());
    PostParse();
}

bool Shader::IsSupported() const
{
    // An unloaded shader, with a null pointer, counts as supported: unloading skips those on the
    // error shader.
    return m_Shader != g_ErrorShader;
}

const ChannelAssigns* Shader::SetPass(int subShaderIndex, int passIndex,
                                      const ShaderLang::PropertySheet& sheet)
{
    // Needs a parsed shader; neither the pointer nor the indices are checked.
    return ApplyPass(*m_Shader->GetSubShaders()[subShaderIndex]->GetPasses()[passIndex], sheet);
}

const ChannelAssigns* Shader::SetShadowCasterPass(const ShaderLang::PropertySheet& sheet)
{
    return ApplyPass(*m_ShadowCasterPass, sheet);
}

const ChannelAssigns* Shader::SetShadowCollectorPass(const ShaderLang::PropertySheet& sheet)
{
    return ApplyPass(*m_ShadowCollectorPass, sheet);
}

int Shader::GetMaximumLOD() const
{
    // -1 stands for having no runtime shader.
    return m_Shader != nullptr ? m_Shader->GetMaximumLOD() : -1;
}

void Shader::SetMaximumLOD(int lod)
{
    if (m_Shader == nullptr || lod == m_Shader->GetMaximumLOD())
        return;
    m_Shader->SetMaximumLOD(lod);
    // Comes after the new limit is set, since the queue handed out is read from the runtime
    // shader.
    UpdateUsersRenderQueue();
}

void Shader::UpdateUsersRenderQueue()
{
    for (IntrusiveListNode& node : m_Users)
        static_cast<ListNode<Material>&>(node).GetData()->UpdateRenderQueueFromShader(
            m_Shader->GetRenderQueue());
}

int Shader::GetGlobalMaximumLOD()
{
    return ShaderLang::gGlobalMaxLOD;
}

void Shader::SetGlobalMaximumLOD(int lod)
{
    if (lod == ShaderLang::gGlobalMaxLOD)
        return;
    // Stored before the loop so that each shader selects its sub-shader under the new limit.
    ShaderLang::gGlobalMaxLOD = lod;
    std::vector<Object*> shaders;
    Object::FindLoadedObjectsOfClass(kClassID, &shaders);
    for (Object* object : shaders)
    {
        Shader& shader = static_cast<Shader&>(*object);
        // An unloaded shader selects under the new limit when PostParse runs after its next parse.
        if (shader.m_Shader == nullptr)
            continue;
        shader.m_Shader->SelectActiveSubShader();
        shader.UpdateUsersRenderQueue();
    }
}

Shader* Shader::GetDefault()
{
    if (g_DefaultShader != nullptr)
        return g_DefaultShader;
    g_DefaultShader =
        static_cast<Shader*>(Object::CreateObjectByClassID(kClassID, 0, nullptr, kCreateObjectDefault));
    g_DefaultShader->ResetToDefaults();
    // It has no text of its own and lives on the error shader; PostParse then takes defaults and
    // shadow passes from there.
    g_DefaultShader->m_Shader = g_ErrorShader;
    g_DefaultShader->PostParse();
    g_DefaultShader->SetHideFlags(kHideAndDontSave);
    return g_DefaultShader;
}

void Shader::UnloadParsedShader()
{
    // The error shader is shared, so deleting it here would leave other shaders with a dangling
    // pointer.
    if (m_Shader == g_ErrorShader)
        return;
    OutdateShaderBindings();
    delete m_Shader;
    m_Shader = nullptr;
    m_ShadowCasterPass = nullptr;
    m_ShadowCollectorPass = nullptr;
    // The text stays in m_Script, which is all ParseIfPending needs to rebuild the runtime shader.
    m_ReparsePending = true;
}

std::atomic<std::uint32_t> g_ShaderBindingsVersion = 1;

// Skips 0 on wrap-around: from 0xFFFFFFFF the first addition gives 0, so a second one moves on to
// 1.
void OutdateShaderBindings()
{
    // 0 is what an outdated cache holds.
    if (g_ShaderBindingsVersion.fetch_add(1, std::memory_order_relaxed) + 1 == 0)
        g_ShaderBindingsVersion.fetch_add(1, std::memory_order_relaxed);
}

std::unique_ptr<ShaderLang::PropertySheet> CreatePropertySheetForShader(const Shader& shader)
{
    // Copies the sheet, so the caller's changes do not reach the shader's defaults. The runtime
    // shader must not be null here.
    return std::make_unique<ShaderLang::PropertySheet>(shader.GetRuntimeShader()->GetDefaultSheet());
}

void UnloadAllParsedShaders(std::vector<Shader*>& shaders)
{
    shaders.clear();
    std::vector<Object*> objects;
    Object::FindLoadedObjectsOfClass(Shader::kClassID, &objects);
    for (Object* object : objects)
    {
        Shader* shader = static_cast<Shader*>(object);
        // Shaders on the error shader are listed too, although the unload leaves them as they are;
        // the later re-parse gives their text another try on the device then installed.
        shaders.push_back(shader);
        shader->UnloadParsedShader();
    }
}

// No shader may be alive by now: one still borrowing the error shader would be left with a deleted
// pointer, and its destructor would no longer recognise it.
void CleanupShaders()
{
    delete g_ErrorShader;
    g_ErrorShader = nullptr;
    ShaderLang::CleanupGlobalPropertySheet();
    ReleasePropertyNameRegistry();
    ShaderLang::ClearShaderTags();
    GetShaderCompileDevice().ClearProgramCache();
}

void ReparseShaders(std::vector<Shader*>& shaders)
{
    for (Shader* shader : shaders)
    {
        // The default shader was not unloaded and has no text to parse, so it stays on the error
        // shader.
        if (shader == g_DefaultShader)
            continue;
        shader->Parse(shader->GetScript().data(), shader->GetScript().size());
        shader->PostParse();
    }
}
