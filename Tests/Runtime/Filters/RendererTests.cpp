// Renderer components: scene membership and the update list, materials and
// subset indices, the mesh filter's hand-off, bounds, the legacy classes;
// then drawing on the offscreen device: the scaled copy, dynamic and static
// batches, property blocks and the render-state helpers.
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Camera/Culler.h"
#include "Runtime/Filters/LegacyFilterClasses.h"
#include "Runtime/Filters/RendererBounds.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Tests/Runtime/Filters/RendererTestSupport.h"
#include "Tests/TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace renderertest;

namespace
{
const Rgb kRed{255, 0, 0};

bool SameBox(const AABB& a, const AABB& b)
{
    auto near = [](const Vector3f& x, const Vector3f& y)
    { return std::fabs(x.x - y.x) < 1e-5f && std::fabs(x.y - y.y) < 1e-5f && std::fabs(x.z - y.z) < 1e-5f; };
    return near(a.m_Center, b.m_Center) && near(a.m_Extent, b.m_Extent);
}
} // namespace

TEST_F(RendererTest, MembershipFollowsEnabledVisibleAndActiveThroughTheUpdateList)
{
    MeshRenderer& renderer = MakeMeshObject(Keep(MakeQuadMesh(1, kRed)));
    GameObject& gameObject = *renderer.GetGameObject();
    // Creation queues; the update pass registers.
    EXPECT_TRUE(renderer.IsQueuedForUpdate());
    EXPECT_FALSE(renderer.IsInScene());
    UpdateQueuedRenderers();
    EXPECT_TRUE(renderer.IsInScene());
    EXPECT_FALSE(renderer.IsQueuedForUpdate());

    // Disabling leaves at once; enabling only queues.
    renderer.SetEnabled(false);
    EXPECT_FALSE(renderer.IsInScene());
    EXPECT_FALSE(renderer.IsQueuedForUpdate());
    renderer.SetEnabled(true);
    EXPECT_TRUE(renderer.IsQueuedForUpdate());
    EXPECT_FALSE(renderer.IsInScene());
    renderer.SetVisible(true);
    UpdateQueuedRenderers();
    EXPECT_TRUE(renderer.IsInScene());

    // Hidden: out; on an inactive game object enabling does nothing.
    renderer.SetVisible(false);
    EXPECT_FALSE(renderer.IsInScene());
    renderer.SetVisible(true);
    UpdateQueuedRenderers();
    gameObject.Deactivate(kDeactivateNormally);
    EXPECT_FALSE(renderer.IsInScene());
    renderer.SetEnabled(false);
    renderer.SetEnabled(true);
    EXPECT_FALSE(renderer.IsQueuedForUpdate());
    gameObject.Activate();
    EXPECT_TRUE(renderer.IsQueuedForUpdate());
    UpdateQueuedRenderers();
    EXPECT_TRUE(renderer.IsInScene());

    // Hiding one not registered leaves its queue entry, which then finds it unwanted.
    renderer.SetEnabled(false);
    renderer.SetEnabled(true);
    renderer.SetVisible(false);
    EXPECT_TRUE(renderer.IsQueuedForUpdate());
    UpdateQueuedRenderers();
    EXPECT_FALSE(renderer.IsInScene());
}

TEST_F(RendererTest, TheLastQueuedRegistersFirstAndPendingBoundsWaitForRegistration)
{
    Mesh* mesh = Keep(MakeQuadMesh(1, kRed));
    MeshRenderer& first = MakeMeshObject(mesh);
    MeshRenderer& second = MakeMeshObject(mesh);
    MeshRenderer& third = MakeMeshObject(mesh);
    // Moved while queued: the flag waits, the fresh registration computes the bounds.
    first.GetGameObject()->QueryComponent<Transform>()->SetLocalPosition(Vector3f(5, 0, 0));
    UpdateQueuedRenderers();
    EXPECT_EQ(SceneRenderers(), (std::vector<BaseRenderer*>{&third, &second, &first}));
    EXPECT_FLOAT_EQ(first.GetSceneNode().worldAABB.m_Center.x, 5.0f);
    // Registered ones follow a move at once.
    second.GetGameObject()->QueryComponent<Transform>()->SetLocalPosition(Vector3f(0, 3, 0));
    EXPECT_FLOAT_EQ(second.GetSceneNode().worldAABB.m_Center.y, 3.0f);
}

TEST_F(RendererTest, ARendererACameraSawIsNoLongerVisibleOnceDisabled)
{
    MeshRenderer& renderer = MakeMeshObject(Keep(MakeQuadMesh(1, kRed)), Vector3f(0, 0, -5));
    UpdateQueuedRenderers();
    Culler culler;
    Matrix4x4f worldToClip;
    worldToClip.SetPerspective(90, 1, 1, 100);
    float distances[32] = {};
    std::vector<VisibleNode*> visible;
    culler.Cull(Vector3f::zero, worldToClip, ~0u, distances, nullptr, visible, false, 1);
    ASSERT_EQ(visible.size(), 1u);
    EXPECT_TRUE(renderer.IsVisible());
    renderer.SetEnabled(false);
    EXPECT_FALSE(renderer.IsVisible());
}

TEST_F(RendererTest, MaterialSlotsAndSubsetIndices)
{
    MeshRenderer& renderer = MakeMeshObject(nullptr);
    renderer.ResetWithContext();
    EXPECT_EQ(renderer.GetMaterialCount(), 1);
    EXPECT_FALSE(renderer.IsStaticBatched());

    renderer.SetMaterialCount(3);
    renderer.SetSubsetIndex(1, 5);
    EXPECT_EQ(renderer.GetSubsetIndices(), (std::vector<UInt32>{0, 5, 2}));
    EXPECT_TRUE(renderer.IsStaticBatched());

    renderer.SetMaterialCount(2);
    renderer.SetSubsetIndex(0, 4);
    renderer.SetSubsetIndex(1, 7);
    renderer.SetMaterialCount(3);
    EXPECT_EQ(renderer.GetSubsetIndices(), (std::vector<UInt32>{4, 7, 2}));
    renderer.SetMaterialCount(1);
    EXPECT_EQ(renderer.GetSubsetIndices(), (std::vector<UInt32>{4}));
    EXPECT_EQ(renderer.GetSubsetIndex(0), 4);

    // Statically batched without a root: drawn at the identity.
    renderer.GetGameObject()->QueryComponent<Transform>()->SetLocalPosition(Vector3f(9, 9, 9));
    EXPECT_EQ(&renderer.GetTransform(), &GetIdentityTransform());
    EXPECT_EQ(renderer.GetLocalToWorldMatrix().GetPosition(), Vector3f::zero);
}

TEST_F(RendererTest, TheFilterHandsItsMeshToTheRendererAndForgetsADeletedOne)
{
    Mesh* mesh = MakeQuadMesh(1, kRed);
    GameObject& gameObject = MakeGameObject({"MeshFilter"});
    auto* filter = gameObject.QueryComponent<MeshFilter>();
    filter->SetSharedMesh(mesh);
    // Added later: the renderer learns the mesh through OnDidAddComponent.
    AddComponentsByClassName(gameObject, {"MeshRenderer"});
    auto* renderer = gameObject.QueryComponent<MeshRenderer>();
    EXPECT_EQ(renderer->GetCachedMesh(), mesh);
    EXPECT_EQ(renderer->GetMeshToDraw(), mesh);

    // The private copy is made once; the shared mesh stays as it was.
    Mesh* copy = filter->GetInstantiatedMesh();
    EXPECT_NE(copy, mesh);
    EXPECT_EQ(filter->GetInstantiatedMesh(), copy);
    EXPECT_EQ(renderer->GetCachedMesh(), copy);
    EXPECT_STREQ(copy->GetName(), (std::string(mesh->GetName()) + " Instance").c_str());
    Keep(copy);

    filter->SetSharedMesh(mesh);
    DestroyObjectLocked(mesh);
    EXPECT_EQ(renderer->GetCachedMesh(), nullptr);
    EXPECT_EQ(renderer->GetMeshToDraw(), nullptr);
    EXPECT_NE(renderer->GetSharedMesh().GetInstanceID(), 0);
    AABB bounds;
    renderer->GetLocalAABB(bounds);
    EXPECT_TRUE(SameBox(bounds, AABB(Vector3f::zero, Vector3f::zero)));
}

TEST_F(RendererTest, StaticBatchBoundsSpanTheSubMeshesTheSlotsDraw)
{
    Mesh* mesh = Keep(MakeQuadMesh(1, kRed));
    mesh->SetSubMeshCount(6);
    for (size_t s = 0; s < 6; ++s)
        mesh->SetSubMeshLocalAABB(s, AABB(Vector3f(float(s), 0, 0), Vector3f(0.5f, 0.5f, 0.5f)));
    MeshRenderer& renderer = MakeMeshObject(mesh);
    renderer.SetMaterialCount(2);
    renderer.SetSubsetIndex(0, 2);
    renderer.SetSubsetIndex(1, 5);
    AABB bounds;
    renderer.GetLocalAABB(bounds);
    EXPECT_TRUE(SameBox(bounds, AABB(Vector3f(3.5f, 0, 0), Vector3f(2, 0.5f, 0.5f))));
    renderer.SetMaterialCount(1);
    renderer.GetLocalAABB(bounds);
    EXPECT_TRUE(SameBox(bounds, AABB(Vector3f(2, 0, 0), Vector3f(0.5f, 0.5f, 0.5f))));
    // A subset index past the sub-meshes reads the last one, as drawing does.
    renderer.SetSubsetIndex(0, 40);
    renderer.GetLocalAABB(bounds);
    EXPECT_TRUE(SameBox(bounds, AABB(Vector3f(5, 0, 0), Vector3f(0.5f, 0.5f, 0.5f))));
    EXPECT_EQ(renderer.GetStaticBatchIndex(), mesh->GetInstanceID());
}

TEST_F(RendererTest, GameObjectBoundsPreferAShownRendererOverTheFilterMesh)
{
    Mesh* mesh = Keep(MakeQuadMesh(1, kRed));
    MeshRenderer& renderer = MakeMeshObject(mesh, Vector3f(2, 0, 0));
    GameObject& gameObject = *renderer.GetGameObject();
    // Rotated 45 degrees about z: the box around the turned square.
    gameObject.QueryComponent<Transform>()->SetLocalRotation(
        Quaternionf(0, 0, std::sin(0.3926991f), std::cos(0.3926991f)));
    const float half = std::sqrt(0.5f);
    AABB bounds;
    // Disabled still answers.
    renderer.SetEnabled(false);
    EXPECT_TRUE(CalculateWorldAABB(gameObject, bounds));
    EXPECT_TRUE(SameBox(bounds, AABB(Vector3f(2, 0, 0), Vector3f(half, half, 0))));
    EXPECT_TRUE(CalculateLocalAABB(gameObject, bounds));
    EXPECT_TRUE(SameBox(bounds, mesh->m_LocalAABB));

    // Hidden: the filter's mesh; with the mesh gone, nothing.
    renderer.SetVisible(false);
    renderer.SetSharedMesh(nullptr);
    EXPECT_TRUE(CalculateWorldAABB(gameObject, bounds));
    EXPECT_TRUE(SameBox(bounds, AABB(Vector3f(2, 0, 0), Vector3f(half, half, 0))));
    gameObject.QueryComponent<MeshFilter>()->SetSharedMesh(nullptr);
    EXPECT_FALSE(CalculateWorldAABB(gameObject, bounds));
    EXPECT_FALSE(CalculateLocalAABB(gameObject, bounds));
    EXPECT_TRUE(SameBox(GetRendererBounds(gameObject), AABB(Vector3f::zero, Vector3f::zero)));
}

TEST_F(RendererTest, LegacyClassesAreRegisteredAndTheAbstractOneCannotBeMade)
{
    EXPECT_EQ(Object::CreateObjectByClassID(Filter::kClassID, 0, nullptr, kCreateObjectDefault), nullptr);
    EXPECT_EQ(Object::CreateObjectByClassID(Renderer::kClassID, 0, nullptr, kCreateObjectDefault), nullptr);
    LogCapture log;
    for (int classID : {Pipeline::kClassID, PipelineManager::kClassID})
    {
        Object* object = Object::CreateObjectByClassID(classID, 0, nullptr, kCreateObjectDefault);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->GetClassID(), classID);
        DestroyObjectLocked(object);
    }
    EXPECT_EQ(log.Count(), 0u);
}
