// Gathering a directional light's shadow casters from mesh renderers: what
// the renderers keep of their casting slots between gatherings must follow
// every change to the slots, the materials and the shaders.

#include "External/shaderlang/Library/PropertySheet.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Culler.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderLoops/ShadowMaps.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Filters/MeshFilter.h"
#include "Runtime/Filters/MeshRenderer.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Tests/Runtime/Camera/ShadowCullSetup.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
// Two passes, the second tagged ShadowCaster. The plain text below has just the untagged pass, so
// swapping the shader or its text is enough to switch casting off.
constexpr const char* kCasterText =
    "Shader \"Caster\" { SubShader { Pass { } Pass { Tags { \"LightMode\" = \"ShadowCaster\" } } } }";
constexpr const char* kPlainText = "Shader \"Plain\" { SubShader { Pass { } } }";

// What one casting slot adds to a gathering. Shader and property sheet compare by address, so a
// pointer left over from before a change makes the comparison fail even if the contents are alike.
struct Part
{
    int subsetIndex;
    int materialIndex;
    Shader* shader;
    ShaderLang::PropertySheet* properties;
    friend bool operator==(const Part&, const Part&) = default;
};

// Googletest finds this by argument lookup and uses it to print a mismatch readably instead of as
// raw bytes.
void PrintTo(const Part& part, std::ostream* out)
{
    *out << "{subset " << part.subsetIndex << ", slot " << part.materialIndex << ", shader " << part.shader
         << ", properties " << part.properties << "}";
}

// Reads the shader and sheet the material has at the moment of the call, so an expectation must be
// built after the change it describes.
Part PartOf(Material* material, int slot, int subset)
{
    return Part{subset, slot, material->GetShader(), &material->GetProperties()};
}

// Takes the pointer by reference and clears it, so a case may destroy a material itself and EndBox
// then skips it.
void DestroyMaterial(Material*& material)
{
    if (material != nullptr)
        DestroyObjectLocked(material);
    material = nullptr;
}

// A mesh renderer whose one slot holds a casting material, with a second
// casting material and one that cannot cast at hand.
struct Box
{
    Material* caster = nullptr;
    Material* other = nullptr;
    Material* plain = nullptr;
    MeshRenderer* renderer = nullptr;
};

// A sun over a box.
class ShadowCasterGathering : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartObjectModel<GameObject, Transform, MeshFilter, MeshRenderer, Light, Shader, Material,
                         Mivra::Scene>();
        FillManagerClassIDs(GetManagerTable());
        m_Scene = NewObject<Mivra::Scene>();
        // The scene takes its manager slot before any object with a renderer is created.
        ASSERT_TRUE(SetManagerInSlot(kSceneSlot, m_Scene));
        m_Sun = CreateGameObjectWithComponents("Sun", {"Transform", "Light"});
        light = m_Sun->QueryComponent<Light>();
        light->SetType(kLightDirectional);
        data = MakeShadowCullData(100);
    }
    // EndBox runs again here because a failed assertion in the test body leaves the loop before
    // its own EndBox. The slot is emptied before the scene is destroyed, so it does not point at a
    // dead object.
    void TearDown() override
    {
        EndBox();
        DestroyObjectLocked(m_Sun);
        SetManagerInSlot(kSceneSlot, nullptr);
        DestroyObjectLocked(m_Scene);
    }

    void BeginBox()
    {
        box.caster = Material::CreateMaterialFromShaderText(kCasterText, 0);
        box.other = Material::CreateMaterialFromShaderText(kCasterText, 0);
        box.plain = Material::CreateMaterialFromShaderText(kPlainText, 0);
        // Noted now because a case may give the caster another shader or destroy it, after which
        // the original could no longer be reached through the material.
        m_Shaders = {box.caster->GetShader(), box.other->GetShader(), box.plain->GetShader()};
        m_Box = CreateGameObjectWithComponents("Box", {"Transform", "MeshFilter", "MeshRenderer"});
        box.renderer = m_Box->QueryComponent<MeshRenderer>();
        box.renderer->SetMaterial(box.caster, 0);
        // The renderer has to be in the scene before gathering; otherwise the cases that expect no
        // parts would pass for the wrong reason.
        UpdateQueuedRenderers();
        ASSERT_TRUE(box.renderer->IsInScene());
    }
    // May run twice in a row: the second time the box and materials are null and the shader list
    // is empty. The box goes before its materials, and the materials before the shaders.
    void EndBox()
    {
        Culler::FlushAll();
        if (m_Box != nullptr)
            DestroyObjectLocked(m_Box);
        m_Box = nullptr;
        // Addresses of the fields, so that DestroyMaterial clears the members of the box and not
        // copies of them.
        for (Material** material : {&box.caster, &box.other, &box.plain})
            DestroyMaterial(*material);
        for (Shader* shader : m_Shaders)
            DestroyObjectLocked(shader);
        m_Shaders.clear();
        UpdateQueuedRenderers();
    }

    // Flattens the part ranges of all found casters into one list, in gathering order, so a test
    // can compare it whole. Callers pass a new frame number for each gathering within a case.
    std::vector<Part> Gather(int frame)
    {
        ShadowCasters casters;
        MinMaxBox bounds;
        CullShadowCasters(*light, bounds, casters, data, frame);
        std::vector<Part> parts;
        for (const ShadowCaster& found : casters.casters)
        {
            EXPECT_EQ(found.renderer, box.renderer);
            // The range is half open: endPart is one past the last part.
            for (int p = found.firstPart; p < found.endPart; ++p)
            {
                const ShadowCasterPart& part = casters.parts[p];
                parts.push_back(Part{part.subsetIndex, part.materialIndex, part.shader, part.properties});
            }
        }
        return parts;
    }
    Box box;
    Light* light = nullptr;
    ShadowCullData data;

private:
    Mivra::Scene* m_Scene = nullptr;
    GameObject* m_Sun = nullptr;
    GameObject* m_Box = nullptr;
    std::vector<Shader*> m_Shaders;
};

// Each change comes after a first gathering found the one casting slot.
TEST_F(ShadowCasterGathering, ChangesAfterAGatheringChangeWhatTheNextAppends)
{
    using Parts = std::vector<Part>;
    struct Case
    {
        const char* name;
        std::function<void(Box&)> change;
        // A function, not a value: the materials are made anew for each case, and the expected
        // pointers exist only once the change has run.
        std::function<Parts(Box&)> expected;
    };
    const auto none = [](Box&) { return Parts{}; };
    const Case cases[] = {
        {"slot given a material that cannot cast", [](Box& t) { t.renderer->SetMaterial(t.plain, 0); }, none},
        {"slot given another casting material", [](Box& t) { t.renderer->SetMaterial(t.other, 0); },
         [](Box& t) { return Parts{PartOf(t.other, 0, 0)}; }},
        {"second slot added",
         [](Box& t)
         {
             // The count is raised first so that slot 1 exists. Each slot draws the sub-mesh of
             // its own number by default, hence subset 1 for slot 1.
             t.renderer->SetMaterialCount(2);
             t.renderer->SetMaterial(t.other, 1);
         },
         [](Box& t) {
             return Parts{PartOf(t.caster, 0, 0), PartOf(t.other, 1, 1)};
         }},
        {"slot drawing another sub-mesh", [](Box& t) { t.renderer->SetSubsetIndex(0, 3); },
         [](Box& t) { return Parts{PartOf(t.caster, 0, 3)}; }},
        {"material given a shader that cannot cast",
         [](Box& t) { t.caster->SetShader(t.plain->GetShader()); }, none},
        {"material given another casting shader", [](Box& t) { t.caster->SetShader(t.other->GetShader()); },
         [](Box& t) { return Parts{PartOf(t.caster, 0, 0)}; }},
        {"shader text without a caster pass",
         [](Box& t) { t.caster->GetShader()->SetScriptText(kPlainText); }, none},
        {"shader unloaded for a context switch", [](Box& t) { t.caster->GetShader()->UnloadParsedShader(); },
         none},
        {"material destroyed", [](Box& t) { DestroyMaterial(t.caster); }, none},
        {"material's sheet rebuilt", [](Box& t) { t.caster->RebuildPropertySheet(); },
         [](Box& t) { return Parts{PartOf(t.caster, 0, 0)}; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BeginBox();
        // This first gathering gives the renderer the chance to keep its casting slots; without it
        // the second would have nothing stale to get wrong.
        ASSERT_EQ(Gather(1), Parts{PartOf(box.caster, 0, 0)});
        c.change(box);
        // No renderer update runs between the change and this call, so the gathering itself has to
        // notice the change.
        EXPECT_EQ(Gather(2), c.expected(box));
        EndBox();
    }
}
} // namespace
