// The order in which a camera's scene is drawn: queues around the skybox,
// first passes before second ones, renderables between queues, and the
// vertex-lit loop's choice of passes by lightmap state, seen through the
// render loops' recorder on the offscreen device.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderLoops/DrawBatchQueue.h"
#include "Runtime/Camera/RenderLoops/PassEntries.h"
#include "Runtime/Camera/RenderLoops/PrePassRenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoopRecorder.h"
#include "Runtime/Camera/RenderLoops/ReplacementRenderLoop.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Filters/BaseRenderer.h"
#include "Runtime/Filters/MeshFilter.h"
#include "Runtime/Filters/MeshRenderer.h"
#include "Runtime/Filters/SceneNode.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Tests/Runtime/Camera/RenderLoops/OneWindowCameraManager.h"
#include "Tests/Runtime/GfxDevice/opengl/GfxDeviceFixture.h"
#include "Tests/TestSupport/Graphics/ColorPassDevice.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
// Draws nothing itself; the recorder sees its draws by name.
class NamedRenderer : public BaseRenderer
{
public:
    // The visible node points at this object's own scene node, so a renderer must stay at its
    // address once built; the fixture holds each one through a unique_ptr. The position goes into
    // both the bounds, a box of half extent 0.5, and the node's world matrix, whose z the
    // replacement test reads back.
    NamedRenderer(std::string rendererName, const Vector3f& position, std::vector<Material*> slots)
        : BaseRenderer(kRendererMesh), name(std::move(rendererName)), m_Slots(std::move(slots))
    {
        GetSceneNode().worldAABB = AABB(position, Vector3f(0.5f, 0.5f, 0.5f));
        node.sceneNode = &GetSceneNode();
        node.worldMatrix.SetTranslate(position);
    }
    // Left empty on purpose of the harness: what the tests check is the Drawn call that the loop
    // makes to the recorder, so no geometry is needed.
    void Render(int, const ChannelAssigns&) override {}
    void GetWorldPositionAndRotation(Vector3f&, Quaternionf&) const override {}
    void GetWorldAndUnscaledMatrix(Matrix4x4f&, Matrix4x4f&) const override {}
    void GetWorldMatrix(Matrix4x4f&) const override {}
    void GetWorldAABB(AABB& out) const override { out = GetSceneNode().worldAABB; }
    void GetLocalAABB(AABB& out) const override { out = GetSceneNode().worldAABB; }
    void UpdateTransformInfo(VisibleNode&, int) override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return static_cast<int>(m_Slots.size()); }
    // A slot may hold null, which is how the test of empty slots asks for the default material.
    // The index is not checked, so callers stay below GetMaterialCount.
    PPtr<Material> GetMaterial(int index) const override { return m_Slots[index]; }

    std::string name;
    VisibleNode node;

private:
    std::vector<Material*> m_Slots;
};

// Plays two parts for one loop: it logs what the loop reports, and it is the source of the
// renderables placed between queues. Because all kinds of events land in one list, a test can
// compare the whole drawing order with a single vector of strings.
class Recorder : public RenderLoopRecorder, public RenderableSource
{
public:
    // Adds no event. It keeps the label of the latest pass, such as "1.0" for sub-shader 1, pass
    // 0, and Drawn appends it, so several draws under one applied pass share that label.
    void PassApplied(const Material&, int subShader, int passIndex) override
    {
        pass = std::to_string(subShader) + "." + std::to_string(passIndex);
    }
    void Drawn(const BaseRenderer& renderer, int) override
    {
        // Renderers from MakeMeshRenderer are not NamedRenderers, so the cast gives null and they
        // are logged as "mesh".
        const auto* named = dynamic_cast<const NamedRenderer*>(&renderer);
        events.push_back((named != nullptr ? named->name : "mesh") + "/" + pass);
    }
    void RenderableInvoked(int queue) override { events.push_back("renderable " + std::to_string(queue)); }
    void SkyboxDrawn() override { events.push_back("skybox"); }

    int GetRenderableCount() const override { return static_cast<int>(queues.size()); }
    int GetRenderableQueue(int index) const override { return queues[index]; }
    // Empty because the event is logged by RenderableInvoked, which also receives the queue.
    void RenderRenderable(int) override {}

    // Queues of the renderables offered to the loop. It starts empty, so a test that does not fill
    // it sees no renderable events.
    std::vector<int> queues;
    std::vector<std::string> events;
    // Label of the last applied pass. It is not reset when a test clears the events.
    std::string pass;
};

// Neither pass has a LightMode tag, and the forward loop is expected to draw both, as "0.0" and
// "0.1".
constexpr const char* kTwoPasses =
    "Shader \"Two\" { SubShader { Pass { Color (1,0,0,1) } Pass { Color (0,1,0,1) } } }";
// Pass 0 is expected once per object and pass 1 once per pixel light, so the number of "0.1"
// events counts the lights that were applied.
constexpr const char* kForward = "Shader \"Forward\" { SubShader {"
                                 " Pass { Tags { \"LightMode\"=\"ForwardBase\" } Color (1,1,1,1) }"
                                 " Pass { Tags { \"LightMode\"=\"ForwardAdd\" } Color (1,1,1,1) } } }";
constexpr const char* kOnePass = "Shader \"One\" { SubShader { Pass { Color (1,1,1,1) } } }";
// One sub-shader per lightmap state; the pass numbers tell the modes apart.
constexpr const char* kVertexLit = "Shader \"VertexLit\" {"
                                   " SubShader { Pass { Tags { \"LightMode\"=\"Vertex\" } Color (1,0,0,1) } }"
                                   " SubShader {"
                                   "  Pass { Tags { \"LightMode\"=\"VertexLM\" } Color (0,1,0,1) }"
                                   "  Pass { Tags { \"LightMode\"=\"VertexLMRGBM\" } Color (0,0,1,1) } } }";

// Brings up a device, the object types and one camera for each test, and owns what the Make
// functions create. Tests build materials and renderers, call Render and compare the recorder's
// events. Raw objects are noted in the member lists and destroyed in TearDown, so a test must not
// destroy them itself.
class RenderLoopTest : public GfxDeviceGL
{
protected:
    static void SetUpTestSuite() { GfxDeviceGL::SetUpTestSuite(); }

    // The order matters: the device comes first, then the object types, since NewObject and
    // CreateGameObjectWithComponents need their types registered, then the render textures, which
    // need the device. The camera manager is in place before the camera is created.
    void SetUp() override
    {
        GfxDeviceGL::SetUp();
        StartObjectModel<GameObject, Transform, Camera, Skybox, RenderSettings, Shader, Material,
                         LightmapSettings, Light, MeshFilter, MeshRenderer, Mesh, Mivra::Scene,
                         RenderTexture>();
        StartOneWindowRenderTextures();
        m_Scene = NewObject<Mivra::Scene>();
        ASSERT_TRUE(SetManagerInSlot(kSceneSlot, m_Scene));
        SetCameraManager(&m_Manager);
        m_Camera = CreateGameObjectWithComponents("Camera", {"Transform", "Camera"});
        // These hooks are given the addresses of fixture members, so TearDown has to set them back
        // to null before the fixture goes away.
        SetShaderPassDevice(&m_PassDevice);
        SetRenderLoopRecorder(&recorder);
        SetRenderLoopRenderables(&recorder);
        loop = CreateRenderLoop();
    }
    // Undoes SetUp from the top down: the loop and its hooks go first, then the objects, then the
    // render texture pool, and the device last, because the textures live on it.
    void TearDown() override
    {
        DeleteRenderLoop(loop);
        SetRenderLoopRenderables(nullptr);
        SetRenderLoopRecorder(nullptr);
        SetShaderPassDevice(nullptr);
        for (Material* material : m_Materials)
        {
            // A material made from text owns its run-time shader.
            Shader* shader = material->GetShader();
            // The shader was fetched beforehand, as the material can no longer be asked for it
            // after this line.
            DestroyObjectLocked(material);
            DestroyObjectLocked(shader);
        }
        DestroyObjectLocked(m_Camera);
        for (GameObject* gameObject : m_Meshes)
        {
            // The mesh is read through the renderer while the game object still exists. It is an
            // object of its own and has to be destroyed separately.
            Mesh* mesh = gameObject->QueryComponent<MeshRenderer>()->GetSharedMesh();
            DestroyObjectLocked(gameObject);
            DestroyObjectLocked(mesh);
        }
        // The slot is emptied before the scene is destroyed, so the manager table does not keep a
        // pointer to a dead object.
        SetManagerInSlot(kSceneSlot, nullptr);
        DestroyObjectLocked(m_Scene);
        SetCameraManager(nullptr);
        SetCurrentCameraRectProvider(nullptr);
        // Temporary textures go back before the pool itself is cleaned up three statements further
        // on.
        GetRenderBufferManager().ReleaseAllTempBuffers();
        for (RenderTexture* target : m_Targets)
            DestroyObjectLocked(target);
        CleanupRenderBufferManager();
        RenderTexture::ReleaseAll();
        RemoveGfxRenderSurfaceDevice();
        RemoveGfxTextureDevice();
        GfxDeviceGL::TearDown();
    }

    // Each call makes a new material with its own shader, even for the same text. Tests rely on
    // this to get materials that have equal content but must not share a batch. The custom queue
    // decides where objects using the material fall in the drawing order.
    Material& MakeMaterial(const char* shader, int queue)
    {
        Material* material = Material::CreateMaterialFromShaderText(shader, 0);
        material->SetCustomRenderQueue(queue);
        m_Materials.push_back(material);
        return *material;
    }
    // The returned reference stays valid when more renderers are added, because the vector holds
    // pointers and only those move. The order of the calls is the order of the nodes in Render,
    // which settles ties between otherwise equal objects.
    NamedRenderer& MakeRenderer(const char* name, float z, std::vector<Material*> slots)
    {
        m_Renderers.push_back(std::make_unique<NamedRenderer>(name, Vector3f(0, 0, z), std::move(slots)));
        return *m_Renderers.back();
    }
    // A one-quad mesh drawn by a mesh renderer with the material.
    MeshRenderer& MakeMeshRenderer(float x, Material& material)
    {
        Mesh* mesh = NewObject<Mesh>();
        // A unit square at z = 5 that starts at x; the two triangles below share the diagonal from
        // corner 0 to corner 2.
        const Vector3f positions[4] = {{x, 0, 5}, {x + 1, 0, 5}, {x + 1, 1, 5}, {x, 1, 5}};
        const UInt16 indices[6] = {0, 1, 2, 0, 2, 3};
        EXPECT_TRUE(mesh->SetVertices(positions, 4));
        EXPECT_TRUE(mesh->SetIndicesUInt16(indices, 6, 0, false));
        m_Meshes.push_back(
            CreateGameObjectWithComponents("Mesh", {"Transform", "MeshFilter", "MeshRenderer"}));
        m_Meshes.back()->QueryComponent<MeshFilter>()->SetSharedMesh(mesh);
        MeshRenderer& renderer = *m_Meshes.back()->QueryComponent<MeshRenderer>();
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(&material, 0);
        // The node is built by hand, since no culling runs here. It is stored at the same index as
        // its game object, which lets MeshNode(1) mean the second mesh made.
        auto& node = m_MeshNodes.emplace_back(std::make_unique<VisibleNode>());
        node->sceneNode = &renderer.GetSceneNode();
        node->sceneNode->worldAABB = AABB(Vector3f(x, 0, 5), Vector3f::one);
        return renderer;
    }
    // Gives tests write access to a node between two renders, for instance to change its invScale.
    // The index follows the order of the MakeMeshRenderer calls and is not checked.
    VisibleNode& MeshNode(int index) { return *m_MeshNodes[index]; }
    std::vector<NamedRenderer*> Renderers() const
    {
        std::vector<NamedRenderer*> renderers;
        for (const auto& renderer : m_Renderers)
            renderers.push_back(renderer.get());
        return renderers;
    }
    Camera& CameraComponent() { return *m_Camera->QueryComponent<Camera>(); }
    // The same 64 x 64 size as the window, so it can serve as the camera's target or as a filter
    // chain's final texture. TearDown destroys it after the temporary buffers have been released.
    RenderTexture& MakeTarget()
    {
        RenderTexture* target = NewObject<RenderTexture>();
        target->SetWidth(64);
        target->SetHeight(64);
        m_Targets.push_back(target);
        return *target;
    }
    // Feeds the loop directly with every renderer made so far, named ones first and meshes after
    // them. Calling it again repeats the frame with whatever the test has added or changed in
    // between; events pile up unless the test clears them.
    void Render(int path)
    {
        VisibleNodes nodes;
        for (const auto& renderer : m_Renderers)
            nodes.push_back(&renderer->node);
        for (const auto& node : m_MeshNodes)
            nodes.push_back(node.get());
        // A null node ends each list, so every test that renders this way also requires the loop
        // to cope with one. No expected list has an event for it.
        nodes.push_back(nullptr);
        DoRenderLoop(*m_Camera->QueryComponent<Camera>(), *loop, path, nodes);
    }

    Recorder recorder;
    // Created last in SetUp and deleted first in TearDown. Tests read its object lists after a
    // render.
    RenderLoop* loop = nullptr;

private:
    OneWindowCameraManager m_Manager;
    Mivra::Scene* m_Scene = nullptr;
    std::vector<GameObject*> m_Meshes;
    std::vector<std::unique_ptr<VisibleNode>> m_MeshNodes;
    GameObject* m_Camera = nullptr;
    ColorPassDevice m_PassDevice;
    std::vector<Material*> m_Materials;
    // Held by pointer because the nodes handed to the loop, and the references returned by
    // MakeRenderer, must survive growth of the vector.
    std::vector<std::unique_ptr<NamedRenderer>> m_Renderers;
    std::vector<RenderTexture*> m_Targets;
};
} // namespace

// Objects are added from the highest queue to the lowest, so the expected order can only come from
// sorting. The skybox falls between queues 2500 and 2501. Where an object and a renderable share a
// queue, as at 2501, the object comes first and the renderable follows.
TEST_F(RenderLoopTest, QueuesAroundTheSkyboxWithRenderablesInTheirPlaces)
{
    recorder.queues = {1000, 2100, 2501, 2600, 4000, 5000};
    // Past the 16 bits of a render object: still the last transparent one,
    // after every renderable up to its queue.
    MakeRenderer("q40000", -6, {&MakeMaterial(kOnePass, 40000)});
    MakeRenderer("q3000", -4, {&MakeMaterial(kOnePass, 3000)});
    MakeRenderer("q2501", -3, {&MakeMaterial(kOnePass, 2501)});
    MakeRenderer("q2500", -2, {&MakeMaterial(kOnePass, 2500)});
    MakeRenderer("q2000", -1, {&MakeMaterial(kOnePass, 2000)});
    const std::vector<std::string> expected = {"renderable 1000", "q2000/0.0",       "renderable 2100",
                                               "q2500/0.0",       "skybox",          "q2501/0.0",
                                               "renderable 2501", "renderable 2600", "q3000/0.0",
                                               "renderable 4000", "renderable 5000", "q40000/0.0"};
    // The three paths must agree here, because the one-pass shader carries no LightMode tag and
    // gives none of them a reason to treat the objects differently.
    for (int path : {kRenderPathForward, kRenderPathVertex, kRenderPathPrePass})
    {
        SCOPED_TRACE(path);
        recorder.events.clear();
        Render(path);
        EXPECT_EQ(recorder.events, expected);
    }
}

// The opaque objects share a material and a queue, so both first passes come before either second
// pass: a, b, then a, b again. The transparent ones are added as z = -1, -5, -3 and must be drawn
// as -5, -3, -1, after the skybox.
TEST_F(RenderLoopTest, FirstPassesComeBeforeSecondPassesAndTransparentsGoBackToFront)
{
    Material& opaque = MakeMaterial(kTwoPasses, 2000);
    Material& transparent = MakeMaterial(kOnePass, 3000);
    MakeRenderer("a", -1, {&opaque});
    MakeRenderer("b", -2, {&opaque});
    MakeRenderer("near", -1, {&transparent});
    MakeRenderer("far", -5, {&transparent});
    MakeRenderer("middle", -3, {&transparent});
    Render(kRenderPathForward);
    const std::vector<std::string> expected = {"a/0.0",  "b/0.0",   "a/0.1",      "b/0.1",
                                               "skybox", "far/0.0", "middle/0.0", "near/0.0"};
    EXPECT_EQ(recorder.events, expected);
}

// The order rules, as a comparison of two entries.
bool SortsBefore(const RenderObjects& objects, bool opaque, std::uint32_t firstPassBit, const PassEntry& a,
                 const PassEntry& b)
{
    const RenderObject& oa = objects[a.objectIndex];
    const RenderObject& ob = objects[b.objectIndex];
    // The queue outranks everything else, including the distance of transparent objects.
    if (oa.queue != ob.queue)
        return oa.queue < ob.queue;
    // For transparent objects the distance comes before the first-pass bit, so all passes of a
    // farther object precede those of a nearer one. Only objects at equal distance have their
    // first passes grouped. The comparison treats -0 and +0 as equal, and the sort under test has
    // to do the same.
    if (!opaque && oa.sortDistance != ob.sortDistance)
        return oa.sortDistance < ob.sortDistance;
    // The entry that has the bit goes first, which is what puts first passes ahead of later ones
    // among opaque objects of one queue.
    if ((a.word & firstPassBit) != (b.word & firstPassBit))
        return (a.word & firstPassBit) != 0;
    // Index 0 stands for no static batch, so unbatched objects come before all batches with a
    // positive index.
    if (oa.staticBatchIndex != ob.staticBatchIndex)
        return oa.staticBatchIndex < ob.staticBatchIndex;
    // Both batch indices are equal by now, so testing one is enough. Inside a static batch the
    // material index is skipped, and entries go straight on to being grouped by material.
    if (oa.staticBatchIndex == 0 && oa.materialIndex != ob.materialIndex)
        return oa.materialIndex < ob.materialIndex;
    if (oa.material->GetInstanceID() != ob.material->GetInstanceID())
        return oa.material->GetInstanceID() < ob.material->GetInstanceID();
    if (a.GetPassIndex() != b.GetPassIndex())
        return a.GetPassIndex() < b.GetPassIndex();
    // The last tie-break. Entries that get here with the same object index would need the same
    // pass too, and the test adds each pass at most once per object, so exactly one sorted order
    // is correct.
    return a.objectIndex < b.objectIndex;
}

// Checks SortPassEntries against a plain stable sort with SortsBefore on random data. Narrow
// values produce many ties and so exercise the later rules; wide values spread the sort keys over
// far more bits.
TEST_F(RenderLoopTest, PassEntriesSortByTheOrderRulesHoweverWideTheirValuesSpread)
{
    Material* materials[3] = {&MakeMaterial(kOnePass, 2000), &MakeMaterial(kOnePass, 2000),
                              &MakeMaterial(kOnePass, 2000)};
    // The marker bits 24 and 25 lie far above the pass numbers 0 to 2, so marking an entry cannot
    // change its pass index.
    constexpr std::uint32_t kFirst = 1u << 24;
    // Narrow values differ in a few bits; wide ones in more than 64.
    struct Case
    {
        bool opaque;
        bool wide;
    };
    for (const Case c : {Case{true, false}, Case{false, false}, Case{true, true}, Case{false, true}})
    {
        SCOPED_TRACE(std::string(c.opaque ? "opaque" : "transparent") + (c.wide ? ", wide" : ", narrow"));
        // The seeds are 0 to 3, one for each case, so a failing case gives the same data when it
        // is run again.
        std::mt19937 random(c.opaque + 2 * c.wide);
        // Yields 0 up to, but not including, the bound for the current case: pick(3, 60000) gives
        // 0 to 2 when narrow and 0 to 59999 when wide.
        const auto pick = [&](int narrow, int wide) { return int(random() % (c.wide ? wide : narrow)); };
        RenderObjects objects(300);
        for (RenderObject& object : objects)
        {
            object = RenderObject{};
            object.material = materials[random() % 3];
            // Narrow queues are -1, 0 or 1. Wide ones run from -30000 to 29999, which covers
            // negative values and still fits in 16 bits.
            object.queue = static_cast<std::int16_t>(pick(3, 60000) - (c.wide ? 30000 : 1));
            object.materialIndex = pick(3, 1000000);
            // About two thirds of the objects get index 0 outright, so both the branch that
            // compares material indices and the one that skips them see plenty of pairs.
            object.staticBatchIndex = random() % 3 == 0 ? pick(3, 1000000) : 0;
            // Distances tie often when narrow, -0 with +0 among them.
            object.sortDistance = c.wide ? float(int(random() % 2000000) - 1000000) * 0.37f
                                         : float(pick(5, 1) - 2) * (random() % 2 == 0 ? 1.0f : -1.0f);
        }
        PassLoopContext context;
        context.Begin(*loop, objects);
        for (int n = 0; n < 300; ++n)
        {
            // The entries of one object are contiguous, and this is where they begin;
            // MarkObjectEntries needs that start.
            const std::size_t first = context.entries.size();
            // Each pass is kept with a chance of two in three. The lowest pass of an object may
            // therefore be 1 or 2, and about one object in 27 has none, in which case marking gets
            // an empty range.
            for (std::uint32_t pass = 0; pass < 3; ++pass)
                if (random() % 3 != 0)
                    context.entries.push_back(PassEntry{n, pass});
            context.MarkObjectEntries(first, kFirst, 1u << 25);
        }
        // Copied after marking and before sorting, because SortPassEntries reorders the context's
        // own entries.
        std::vector<PassEntry> expected = context.entries;
        std::stable_sort(expected.begin(), expected.end(),
                         [&](const PassEntry& a, const PassEntry& b)
                         { return SortsBefore(objects, c.opaque, kFirst, a, b); });
        SortPassEntries(context, c.opaque, kFirst);
        ASSERT_EQ(context.entries.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
        {
            ASSERT_EQ(context.entries[i].objectIndex, expected[i].objectIndex) << "entry " << i;
            // Comparing the whole word checks that the marker bits travel with their entries,
            // beyond the pass index alone.
            ASSERT_EQ(context.entries[i].word, expected[i].word) << "entry " << i;
        }
    }
}

// One renderer with three slots must give three render objects in slot order, all pointing at the
// same node. Slots 0 and 2 are null and take the loop's default material. The view depth of 1 is
// the z the renderer was placed at.
TEST_F(RenderLoopTest, AnEmptyOrMissingSlotDrawsWithTheDefaultMaterialAndEachSlotIsAnObject)
{
    NamedRenderer& renderer = MakeRenderer("r", 1, {nullptr, &MakeMaterial(kOnePass, 2000), nullptr});
    Render(kRenderPathForward);
    ASSERT_EQ(loop->opaque.size(), 3u);
    for (int slot = 0; slot < 3; ++slot)
    {
        const RenderObject& object = loop->opaque[slot];
        EXPECT_EQ(object.materialIndex, slot);
        EXPECT_EQ(object.subsetIndex, slot);
        EXPECT_EQ(object.node, &renderer.node);
        EXPECT_FLOAT_EQ(object.viewDepth, 1.0f);
    }
    EXPECT_EQ(loop->opaque[0].material, GetRenderLoopMaterial());
    EXPECT_EQ(loop->opaque[2].material, GetRenderLoopMaterial());
}

// Three objects share one material, so only their lightmap index can change the chosen sub-shader.
// The list has one entry: index 0 is mapped, while index 1 lies past its end and is drawn like an
// object without a lightmap.
TEST_F(RenderLoopTest, VertexLitPassesFollowTheLightmapStateAndTheRGBMSupport)
{
    LightmapSettings* lightmaps = NewObject<LightmapSettings>();
    LightmapData data;
    data.m_Lightmap.SetInstanceID(1234);
    lightmaps->SetLightmaps({data});
    ASSERT_TRUE(SetManagerInSlot(kLightmapSettingsSlot, lightmaps));
    Material& material = MakeMaterial(kVertexLit, 2000);
    MakeRenderer("plain", -1, {&material});
    // Sub-shader 1 holds the lightmapped passes, pass 0 for VertexLM and pass 1 for VertexLMRGBM,
    // so this object is expected as "1.1" or "1.0" depending on the RGBM flag.
    MakeRenderer("mapped", -2, {&material}).SetLightmapIndex(0);
    MakeRenderer("pastTheList", -3, {&material}).SetLightmapIndex(1);

    gGraphicsCaps.maxTexUnits = 4;
    gGraphicsCaps.useRGBMDecodingWhileDrawing = true;
    Render(kRenderPathVertex);
    // The mapped object was added second but comes last, as pass index 1 sorts after pass index 0
    // before the object order is looked at. Without RGBM all three use pass index 0, and the order
    // in which they were added returns.
    const std::vector<std::string> rgbm = {"plain/0.0", "pastTheList/0.0", "mapped/1.1", "skybox"};
    EXPECT_EQ(recorder.events, rgbm);

    recorder.events.clear();
    gGraphicsCaps.useRGBMDecodingWhileDrawing = false;
    Render(kRenderPathVertex);
    const std::vector<std::string> plain = {"plain/0.0", "mapped/1.0", "pastTheList/0.0", "skybox"};
    EXPECT_EQ(recorder.events, plain);

    // The slot is cleared first, so that nothing reaches the settings through it once they are
    // destroyed.
    SetManagerInSlot(kLightmapSettingsSlot, nullptr);
    DestroyObjectLocked(lightmaps);
}

TEST_F(RenderLoopTest, AnAdditivePassIsDrawnOncePerPixelLight)
{
    RenderSettings* settings = NewObject<RenderSettings>();
    ASSERT_TRUE(SetManagerInSlot(kRenderSettingsSlot, settings));
    // The limit of four is above the three lights made below, so it does not cut any of them off.
    SetPixelLightCountFunction([] { return 4; });
    std::vector<GameObject*> lights;
    for (float x : {-1.0f, 0.0f, 1.0f})
    {
        lights.push_back(CreateGameObjectWithComponents("Light", {"Transform", "Light"}));
        lights.back()->QueryComponent<Transform>()->SetWorldPosition(Vector3f(x, 0, 2));
        Light& light = *lights.back()->QueryComponent<Light>();
        light.SetRange(10);
        // Marks each light as important, so that all three are treated as pixel lights and each
        // needs an additive draw.
        light.SetRenderMode(kLightRenderImportant);
    }
    // The lit object at z = 3 is at most about 1.4 from any light, well within the range of 10.
    // The other one is 48 or more away and its shader has no additive pass. Its queue of 1000 puts
    // it first.
    MakeRenderer("lit", 3, {&MakeMaterial(kForward, 2000)});
    MakeRenderer("unlit", 50, {&MakeMaterial(kOnePass, 1000)});
    Render(kRenderPathForward);
    const std::vector<std::string> expected = {"unlit/0.0", "lit/0.0", "lit/0.1",
                                               "lit/0.1",   "lit/0.1", "skybox"};
    EXPECT_EQ(recorder.events, expected);

    SetPixelLightCountFunction(nullptr);
    for (GameObject* light : lights)
        DestroyObjectLocked(light);
    SetManagerInSlot(kRenderSettingsSlot, nullptr);
    DestroyObjectLocked(settings);
}

// Counts draws through the device statistics instead of the recorder, since batching joins several
// objects into one draw call.
TEST_F(RenderLoopTest, MeshRenderersOfEqualStateDrawAsOneBatchAndAChangeOfMaterialEndsTheRun)
{
    device->GetFrameStats().SetStatsEnabled(true);
    Material& first = MakeMaterial(kOnePass, 2000);
    for (float x : {-3.0f, -1.0f, 1.0f})
        MakeMeshRenderer(x, first);
    // The counters are reset right before each render, so they hold that frame alone.
    device->GetFrameStats().ResetFrame();
    Render(kRenderPathForward);
    EXPECT_EQ(device->GetFrameStats().GetBatches(), 1);
    EXPECT_EQ(device->GetFrameStats().GetBatchedObjects(), 3);
    EXPECT_EQ(device->GetFrameStats().GetDrawCalls(), 1);

    // The second material sorts apart: two runs, one of three and one alone.
    Material& second = MakeMaterial(kOnePass, 2000);
    MakeMeshRenderer(3, second);
    device->GetFrameStats().ResetFrame();
    Render(kRenderPathForward);
    // The lone object adds a draw call but does not count as a batch, hence one batch and two
    // calls.
    EXPECT_EQ(device->GetFrameStats().GetBatches(), 1);
    EXPECT_EQ(device->GetFrameStats().GetDrawCalls(), 2);
}

// Only the second mesh's inverse scale changes; the first keeps the value its node was created
// with. As floats, 1 + 5e-7 is about 1.00000048 and still batches, while 1 + 2e-6 is about
// 1.00000203 and does not. Both the forward and the vertex-lit path have to draw the same line.
TEST_F(RenderLoopTest, InverseScalesApartByAMillionthOrMoreDoNotBatch)
{
    device->GetFrameStats().SetStatsEnabled(true);
    Material& material = MakeMaterial(kOnePass, 2000);
    MakeMeshRenderer(-1, material);
    MakeMeshRenderer(1, material);
    struct Case
    {
        float secondInvScale;
        int batches;
    };
    for (int path : {kRenderPathForward, kRenderPathVertex})
        for (const Case& c : {Case{1.0f, 1}, Case{1.0f + 5e-7f, 1}, Case{1.0f + 2e-6f, 0}})
        {
            SCOPED_TRACE(testing::Message() << path << " " << c.secondInvScale);
            MeshNode(1).invScale = c.secondInvScale;
            device->GetFrameStats().ResetFrame();
            Render(path);
            EXPECT_EQ(device->GetFrameStats().GetBatches(), c.batches);
            // Two objects take one call when batched and two when not, which is 2 minus the number
            // of batches.
            EXPECT_EQ(device->GetFrameStats().GetDrawCalls(), 2 - c.batches);
        }
}

// Drives the queue by hand. Adding only collects; drawing happens when an incompatible draw
// arrives or on Flush, so whoever uses the queue has to flush it at the end or lose the last run.
TEST_F(RenderLoopTest, TheBatchQueueFlushesBeforeADrawWithOtherChannels)
{
    device->GetFrameStats().SetStatsEnabled(true);
    Material& material = MakeMaterial(kOnePass, 2000);
    MeshRenderer* renderers[3] = {&MakeMeshRenderer(-2, material), &MakeMeshRenderer(0, material),
                                  &MakeMeshRenderer(2, material)};
    ChannelAssigns positions;
    positions.Bind(0, 0);
    // Equal in content but at another address. That alone ends the run below, so the queue tells
    // channel sets apart by pointer and not by what they bind.
    const ChannelAssigns samePositions = positions;
    device->GetFrameStats().ResetFrame();
    DrawBatchQueue queue;
    queue.Add(*renderers[0], 0, &positions, MeshNode(0), 0);
    queue.Add(*renderers[1], 0, &positions, MeshNode(1), 0);
    EXPECT_EQ(device->GetFrameStats().GetDrawCalls(), 0);
    queue.Add(*renderers[2], 0, &samePositions, MeshNode(2), 0);
    // The first two objects were drawn together as one batch when the third arrived. The third is
    // now waiting by itself.
    EXPECT_EQ(queue.GetCount(), 1);
    EXPECT_EQ(device->GetFrameStats().GetBatches(), 1);
    EXPECT_EQ(device->GetFrameStats().GetDrawCalls(), 1);
    queue.Flush();
    EXPECT_EQ(queue.GetCount(), 0);
    EXPECT_EQ(device->GetFrameStats().GetDrawCalls(), 2);
    // Flushing an empty queue must not issue a draw, so the count stays at 2.
    queue.Flush();
    EXPECT_EQ(device->GetFrameStats().GetDrawCalls(), 2);
}

namespace
{
// Has only deferred passes: pass 0 is the base pass and pass 1 the final pass, which the recorder
// shows as "0.0" and "0.1".
constexpr const char* kDeferred = "Shader \"Deferred\" { SubShader {"
                                  " Pass { Tags { \"LightMode\"=\"PrePassBase\" } Color (1,1,1,1) }"
                                  " Pass { Tags { \"LightMode\"=\"PrePassFinal\" } Color (1,1,1,1) } } }";
// Two sub-shaders for the tag values A and B.
constexpr const char* kReplacement =
    "Shader \"Replacement\" {"
    " SubShader { Tags { \"RenderType\"=\"A\" } Pass { Color (1,0,0,1) } }"
    " SubShader { Tags { \"RenderType\"=\"B\" } Pass { Color (0,1,0,1) } } }";
constexpr const char* kTypeA =
    "Shader \"A\" { SubShader { Tags { \"RenderType\"=\"A\" } Pass { Color (1,1,1,1) } } }";
constexpr const char* kTypeB =
    "Shader \"B\" { SubShader { Tags { \"RenderType\"=\"B\" } Pass { Color (1,1,1,1) } } }";
// The replacement shader has no sub-shader for the value C, so an object with this shader must be
// left out.
constexpr const char* kTypeC =
    "Shader \"C\" { SubShader { Tags { \"RenderType\"=\"C\" } Pass { Color (1,1,1,1) } } }";
// The tag only in the second sub-shader: never consulted.
constexpr const char* kTypeLate = "Shader \"Late\" { SubShader { Pass { Color (1,1,1,1) } }"
                                  " SubShader { Tags { \"RenderType\"=\"A\" } Pass { Color (1,1,1,1) } } }";
} // namespace

TEST_F(RenderLoopTest, ReplacementSubShadersAreChosenByTheTagOfTheFirstSubShaderNearestFirst)
{
    // Only the shader is used. Its material is assigned to no renderer and exists so that TearDown
    // destroys the pair.
    Shader& replacement = *MakeMaterial(kReplacement, 2000).GetShader();
    MakeRenderer("a-far", -6, {&MakeMaterial(kTypeA, 2000)});
    MakeRenderer("b", -4, {&MakeMaterial(kTypeB, 2000)});
    MakeRenderer("a-near", -2, {&MakeMaterial(kTypeA, 2000)});
    MakeRenderer("c", -1, {&MakeMaterial(kTypeC, 2000)});
    MakeRenderer("untagged", -1, {&MakeMaterial(kOnePass, 2000)});
    MakeRenderer("late", -1, {&MakeMaterial(kTypeLate, 2000)});
    std::vector<ReplacementItem> items;
    RenderObjects objects;
    // Larger is nearer: the renderers stand at negative z.
    for (NamedRenderer* renderer : Renderers())
        objects.push_back(RenderObject{renderer->GetMaterial(0), 2000, 0, 0, 0,
                                       renderer->node.worldMatrix.Get(2, 3), 0.0f, &renderer->node, nullptr,
                                       renderer});
    RenderObjectsWithReplacementShader(objects, replacement, "RenderType");
    // Grouping by sub-shader comes before distance: going by nearness alone, b at z = -4 would
    // stand between the two A objects at -2 and -6. The objects with tag C, with no tag, and with
    // a tag only in their second sub-shader are not drawn.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"a-near/0.0", "a-far/0.0", "b/1.0"}));

    recorder.events.clear();
    // With an empty tag name no object is filtered out, so all six are drawn, one event each.
    RenderObjectsWithReplacementShader(objects, replacement, "");
    EXPECT_EQ(recorder.events.size(), objects.size());
}

// Both objects are in queue 2000, yet the deferred one runs its base and final passes before the
// forward loop draws the other. The skybox still follows all opaque objects.
TEST_F(RenderLoopTest, TheDeferredPathDrawsBaseThenFinalPassesAndHandsTheRestToTheForwardLoop)
{
    RenderTexture& target = MakeTarget();
    // Gives the camera a texture to draw into in place of the window, with the same 64 x 64 size.
    CameraComponent().SetCurrentTargetTexture(&target);
    MakeRenderer("deferred", -2, {&MakeMaterial(kDeferred, 2000)});
    MakeRenderer("forward", -1, {&MakeMaterial(kOnePass, 2000)});
    Render(kRenderPathPrePass);
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"deferred/0.0", "deferred/0.1", "forward/0.0", "skybox"}));
}

TEST(PrePassRenderLoop, OnlyTheFirstFourExcludedLayersGetStencilBits)
{
    PrePassLayerTable table;
    // Layers 2, 5, 8 and 9 take the values 3, 4, 5 and 6 in rising order of layer. Layer 30 is the
    // fifth one excluded and gets -1, the same as a layer that is not excluded at all.
    BuildPrePassLayerTable((1u << 2) | (1u << 5) | (1u << 8) | (1u << 9) | (1u << 30), table);
    for (int layer = 0; layer < 32; ++layer)
    {
        const int expected = layer == 2 ? 3 : layer == 5 ? 4 : layer == 8 ? 5 : layer == 9 ? 6 : -1;
        EXPECT_EQ(table[layer], expected) << layer;
    }
}

TEST(PrePassRenderLoop, LightPassesFollowTheLightmappingModeAndMaskTheExcludedLayers)
{
    struct Case
    {
        int mode;
        bool dual;
        std::vector<std::pair<int, int>> expected;
    };
    // Each pair is a stencil reference and a read mask. The excluded-layer mask, 8 here, is added
    // to the read mask but not to the reference, so under an equality test a pixel with that bit
    // set cannot match. Dual lightmaps in auto mode need two passes: reference 3 with mask 11,
    // then 1 with mask 15.
    const Case cases[] = {{kLightmappingRealtimeOnly, false, {{1, 1 | 8}}},
                          {kLightmappingAuto, false, {{3, 3 | 8}}},
                          {kLightmappingAuto, true, {{3, 3 | 8}, {1, 7 | 8}}}};
    for (const Case& c : cases)
    {
        PrePassLightIteration iterations[2];
        const int count = GetPrePassLightIterations(c.mode, c.dual, 8, iterations);
        std::vector<std::pair<int, int>> got;
        for (int i = 0; i < count; ++i)
            got.emplace_back(iterations[i].reference, iterations[i].readMask);
        EXPECT_EQ(got, c.expected) << c.mode << " " << c.dual;
    }
}

namespace
{
// Records what a filter chain hands to each filter and in which order they run, without drawing.
// The log is required once the filter runs; the run-order string may be null. The pointers are
// borrowed and must outlive the filter's last run.
struct KeyedFilter final : ImageFilter
{
    KeyedFilter(int orderKey, std::vector<std::pair<Object*, Object*>>* calls,
                std::string* runOrder = nullptr, char filterName = ' ')
        : key(orderKey), log(calls), order(runOrder), name(filterName)
    {
    }
    // Logs the call before it touches the list, so a filter that removes itself has still been
    // recorded. Whoever sets removes must set owner as well, as it is used without a check.
    void RenderImageFilter(Object* source, Object* destination) override
    {
        log->emplace_back(source, destination);
        if (order != nullptr)
            *order += name;
        if (removes != nullptr)
            owner->RemoveFilter(*removes);
    }
    int GetImageFilterOrder() const override { return key; }
    int key;
    // The filter this one takes off its list while it runs.
    ImageFilters* owner = nullptr;
    ImageFilter* removes = nullptr;
    std::vector<std::pair<Object*, Object*>>* log;
    std::string* order;
    char name;
};
} // namespace

// The filters are added as 3, 1, 2, 1, so both sorting by key and the stable order of equal keys
// show in the result. The second half removes two of them and expects a newly prepared chain to
// hold just the other two.
TEST_F(RenderLoopTest, ImageFiltersRunByKeyAndPingPongBetweenTwoTemporaries)
{
    std::vector<std::pair<Object*, Object*>> calls;
    std::string order;
    KeyedFilter three(3, &calls, &order, '3'), firstOne(1, &calls, &order, 'a'), two(2, &calls, &order, '2'),
        secondOne(1, &calls, &order, 'b');
    ImageFilters filters;
    for (KeyedFilter* filter : {&three, &firstOne, &two, &secondOne})
        filters.AddFilter(*filter);
    filters.PrepareRenderTarget(nullptr, false);
    RenderTexture* a = filters.GetTemporary(0);
    RenderTexture* b = filters.GetTemporary(1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Four filters: the scene into B (with depth), then A, B, A, the screen.
    EXPECT_EQ(filters.GetTarget(0, nullptr, false), b);
    EXPECT_NE(b->GetDepthFormat(), kDepthFormatNone);
    EXPECT_EQ(a->GetDepthFormat(), kDepthFormatNone);
    filters.RunFilters(nullptr, false, ViewportRect{0, 0, 64, 64});
    // Each destination is the next filter's source, and the last one is null for the screen. A
    // broken link would mean that a filter reads a texture nobody has just written.
    const std::vector<std::pair<Object*, Object*>> expected = {{b, a}, {a, b}, {b, a}, {a, nullptr}};
    EXPECT_EQ(calls, expected);
    // Keys 1, 1, 2, 3, the equal ones in the order they were added.
    EXPECT_EQ(order, "ab23");
    filters.ReleaseTemporaryTextures();
    EXPECT_EQ(filters.GetTemporary(0), nullptr);

    order.clear();
    filters.RemoveFilter(three);
    filters.RemoveFilter(firstOne);
    // The temporaries were released above, so the chain has to be prepared again before it can run
    // with the two remaining filters.
    filters.PrepareRenderTarget(nullptr, false);
    filters.RunFilters(nullptr, false, ViewportRect{0, 0, 64, 64});
    EXPECT_EQ(order, "b2");
    filters.ReleaseTemporaryTextures();
}

// The steps are fixed when the run begins, and a removal in the middle must not shift the textures
// of later steps. If filter a removes b, c still reads A, so b's step from B into A has to be
// filled by a copy. A filter that removes itself has already run, so all three are seen. If b
// removes c, the copy goes to the screen.
TEST_F(RenderLoopTest, AFilterThatRemovesAFilterLeavesTheStepsOfTheStartAndTheRemovedStepIsCopied)
{
    struct Case
    {
        int remover;
        int removed;
        std::string order;
    };
    // Three filters into the screen: the scene into A, then B, A, the screen.
    for (const Case& c : {Case{0, 1, "ac"}, Case{0, 0, "abc"}, Case{1, 2, "ab"}})
    {
        std::vector<std::pair<Object*, Object*>> calls;
        std::string order;
        ImageFilters filters;
        KeyedFilter all[] = {{0, &calls, &order, 'a'}, {1, &calls, &order, 'b'}, {2, &calls, &order, 'c'}};
        for (KeyedFilter& filter : all)
            filters.AddFilter(filter);
        all[c.remover].owner = &filters;
        all[c.remover].removes = &all[c.removed];
        filters.PrepareRenderTarget(nullptr, false);
        RenderTexture* a = filters.GetTemporary(0);
        RenderTexture* b = filters.GetTemporary(1);
        // The planned source and destination per filter, indexed by its letter below: 'a' is step
        // 0 and 'c' is step 2. For the order "ac" the expected calls are steps 0 and 2 unchanged.
        const std::pair<Object*, Object*> steps[] = {{a, b}, {b, a}, {a, nullptr}};
        // Starts capturing before the run, since the message about the copy shader appears while
        // the chain is running.
        LogCapture log;
        filters.RunFilters(nullptr, false, ViewportRect{0, 0, 64, 64});
        EXPECT_EQ(order, c.order);
        std::vector<std::pair<Object*, Object*>> expected;
        for (char name : c.order)
            expected.push_back(steps[name - 'a']);
        EXPECT_EQ(calls, expected) << c.order;
        // The removed filter's step is a copy (here without the built-in
        // copy shader, which reports).
        EXPECT_EQ(log.Contains("copy shader"), c.order.size() == 2) << c.order;
        filters.ReleaseTemporaryTextures();
    }
}

TEST_F(RenderLoopTest, ABlitWithARefusedPassStillMakesTheDestinationActive)
{
    Material& material = MakeMaterial(kTwoPasses, 2000);
    RenderTexture& target = MakeTarget();
    // Nothing is active before the blit, so finding the target active afterwards proves that the
    // blit set it.
    RenderTexture::SetActive(nullptr);
    LogCapture log;
    // The shader has passes 0 and 1, which makes 2 the first number past the end. The blit reports
    // it but still has to switch the destination.
    BlitWithMaterial(nullptr, &target, material, 2);
    EXPECT_TRUE(log.Contains("Invalid pass number for Graphics.Blit"));
    EXPECT_EQ(RenderTexture::GetActive(), &target);
    // Deactivates the target again before TearDown destroys it.
    RenderTexture::SetActive(nullptr);
}

// Checks only the plan of targets; no filter is run. Temporaries alternate so that the last filter
// reads A, which is why the scene starts in B for two filters and in A for one or three. With a
// final texture and two filters the scene goes straight into that texture, so B is not needed. A
// forced intermediate without filters gives one step from A to the screen.
TEST_F(RenderLoopTest, ImageFilterTargetsForOneToThreeFiltersA2DFinalTargetAndForcedIntermediate)
{
    std::vector<std::pair<Object*, Object*>> calls;
    KeyedFilter f0(0, &calls), f1(1, &calls), f2(2, &calls);
    RenderTexture& final2D = MakeTarget();
    struct Case
    {
        int filters;
        bool toTexture;
        bool force;
        // Per step: 'A', 'B', 'F' (the final target) or 'S' (the screen).
        const char* steps;
    };
    const Case cases[] = {{1, false, false, "AS"}, {2, false, false, "BAS"}, {3, false, false, "ABAS"},
                          {2, true, false, "FAF"}, {0, false, true, "AS"},   {0, true, true, ""}};
    KeyedFilter* all[] = {&f0, &f1, &f2};
    for (const Case& c : cases)
    {
        ImageFilters filters;
        for (int i = 0; i < c.filters; ++i)
            filters.AddFilter(*all[i]);
        RenderTexture* finalTarget = c.toTexture ? &final2D : nullptr;
        filters.PrepareRenderTarget(finalTarget, c.force);
        std::string steps;
        // A chain of n steps has n + 1 targets, because target 0 receives the scene: "BAS" is two
        // steps. The empty case expects no steps at all, so the extra target is not counted there.
        for (int step = 0; step < filters.GetStepCount(finalTarget, c.force) + (c.steps[0] != 0 ? 1 : 0);
             ++step)
        {
            RenderTexture* target = filters.GetTarget(step, finalTarget, c.force);
            // Null is tested first, since a temporary that was not made is null too and would
            // otherwise be mistaken for the screen's entry. 'B' is whatever matches none of the
            // others.
            steps += target == nullptr                   ? 'S'
                     : target == &final2D                ? 'F'
                     : target == filters.GetTemporary(0) ? 'A'
                                                         : 'B';
        }
        EXPECT_EQ(steps, c.steps) << c.filters << " " << c.toTexture << " " << c.force;
        // The scene's texture always has a depth buffer.
        RenderTexture* scene = filters.GetTarget(0, finalTarget, c.force);
        // Leaves out the screen and the final texture; the depth buffer is required only of a
        // temporary that the chain chose for the scene.
        if (scene != nullptr && scene != &final2D)
        {
            EXPECT_NE(scene->GetDepthFormat(), kDepthFormatNone);
        }
        filters.ReleaseTemporaryTextures();
    }
}
