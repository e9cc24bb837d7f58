#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <gtest/gtest.h>

namespace
{
constexpr const char* kIndexError = "Lightmap index must be less than 256";

class TestRenderer : public BaseRenderer
{
public:
    TestRenderer() : BaseRenderer(kRendererMesh) {}
    void Render(int, const ChannelAssigns&) override {}
    void GetWorldPositionAndRotation(Vector3f&, Quaternionf&) const override {}
    void GetWorldAndUnscaledMatrix(Matrix4x4f&, Matrix4x4f&) const override {}
    void GetWorldMatrix(Matrix4x4f&) const override {}
    void GetWorldAABB(AABB&) const override {}
    void GetLocalAABB(AABB&) const override {}
    void UpdateTransformInfo(VisibleNode&, int) override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Material> GetMaterial(int) const override { return {}; }
};

TEST(BaseRendererTest, LightmapIndexRules)
{
    struct Case
    {
        int set;
        int read;
        bool lightmapped;
        bool hasIndex;
        bool reported;
    };
    const Case cases[] = {
        {0, 0, true, true, false},      {253, 253, true, true, false}, {254, 254, false, true, false},
        {255, -1, false, false, false}, {-1, -1, false, false, false}, {256, -1, false, false, true},
        {-2, -1, false, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.set);
        TestRenderer renderer;
        renderer.SetLightmapIndex(7);
        LogCapture log;
        renderer.SetLightmapIndex(c.set);
        EXPECT_EQ(renderer.GetLightmapIndex(), c.read);
        EXPECT_EQ(renderer.IsLightmapped(), c.lightmapped);
        EXPECT_EQ(renderer.HasLightmapIndex(), c.hasIndex);
        EXPECT_EQ(log.Count(), c.reported ? 1u : 0u);
        EXPECT_EQ(log.Contains(kIndexError), c.reported);
    }
}

TEST(BaseRendererTest, Defaults)
{
    TestRenderer renderer;
    EXPECT_EQ(renderer.GetLightmapIndex(), -1);
    EXPECT_EQ(renderer.m_LightmapTilingOffset, Vector4f(1, 1, 0, 0));
    EXPECT_TRUE(renderer.m_CastShadows);
    EXPECT_TRUE(renderer.m_ReceiveShadows);
    EXPECT_FALSE(renderer.IsVisible());
    EXPECT_FALSE(renderer.ApplyCustomProperties());
    EXPECT_EQ(renderer.GetSubsetIndex(3), 3);
    EXPECT_EQ(renderer.GetSceneNode().staticIndex, -1);
    EXPECT_EQ(renderer.GetSceneNode().renderer, &renderer);
    EXPECT_FALSE(renderer.GetSceneNode().link.IsInList());
}

struct Draw
{
    Mesh* mesh;
    int subMesh;
};
std::vector<Draw> s_Draws;

class IntermediateRendererTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        StartObjectModel<Mesh>();
        IntermediateRenderer::SetSubMeshDrawFunction(
            [](const ChannelAssigns&, Mesh& mesh, int subMesh) {
                s_Draws.push_back({&mesh, subMesh});
            });
    }
    void SetUp() override { s_Draws.clear(); }

    static Mesh* MakeMesh()
    {
        Mesh* mesh = NewObject<Mesh>();
        mesh->SetSubMeshCount(2);
        mesh->m_LocalAABB = AABB(Vector3f(1, 0, 0), Vector3f(1, 2, 3));
        return mesh;
    }

    static Matrix4x4f Translation(const Vector3f& position)
    {
        Matrix4x4f m;
        m.SetTranslate(position);
        return m;
    }
};

TEST_F(IntermediateRendererTest, LayerAndSubMeshOutOfRangeBecomeZero)
{
    Mesh* mesh = MakeMesh();
    struct Case
    {
        int layer;
        int subMesh;
        int usedLayer;
        int usedSubMesh;
    };
    const Case cases[] = {{32, 1, 0, 1}, {-1, 1, 0, 1}, {31, 5, 31, 0}, {4, -1, 4, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.layer);
        IntermediateRenderer renderer(Matrix4x4f::identity, mesh, {}, c.layer, true, false, c.subMesh);
        EXPECT_EQ(renderer.GetLayer(), c.usedLayer);
        EXPECT_EQ(renderer.GetLayerMask(), 1u << c.usedLayer);
        EXPECT_EQ(renderer.GetSceneNode().layer, c.usedLayer);
        EXPECT_TRUE(renderer.m_CastShadows);
        EXPECT_FALSE(renderer.m_ReceiveShadows);
        s_Draws.clear();
        renderer.Render(1, ChannelAssigns());
        ASSERT_EQ(s_Draws.size(), 1u);
        EXPECT_EQ(s_Draws[0].mesh, mesh);
        EXPECT_EQ(s_Draws[0].subMesh, c.usedSubMesh);
    }
    DestroyObjectNoLock(mesh);
}

TEST_F(IntermediateRendererTest, CarriesItsOwnVisibleNodeAndWorldBounds)
{
    Mesh* mesh = MakeMesh();
    IntermediateRenderer renderer(Translation(Vector3f(10, 0, 0)), mesh, {}, 3, true, true, 0);
    const SceneNode& node = renderer.GetSceneNode();
    EXPECT_TRUE(renderer.IsVisible());
    ASSERT_NE(node.visibleNode, nullptr);
    EXPECT_EQ(node.visibleNode->sceneNode, &node);
    EXPECT_EQ(node.visibleNode->transformType, 1);
    EXPECT_EQ(node.visibleNode->invScale, 1.0f);
    EXPECT_EQ(node.visibleNode->localAABB, mesh->m_LocalAABB);
    EXPECT_EQ(node.worldAABB, AABB(Vector3f(11, 0, 0), Vector3f(1, 2, 3)));
    EXPECT_EQ(renderer.GetRendererType(), kRendererIntermediate);
    EXPECT_EQ(renderer.GetMaterialCount(), 1);
    DestroyObjectNoLock(mesh);
}

TEST_F(IntermediateRendererTest, WithoutMeshOrAfterItsDestructionDrawsNothing)
{
    IntermediateRenderer noMesh(Translation(Vector3f(4, 5, 6)), nullptr, {}, 0, true, true, 3);
    EXPECT_EQ(noMesh.GetSceneNode().worldAABB, AABB(Vector3f(4, 5, 6), Vector3f::zero));
    noMesh.Render(0, ChannelAssigns());

    Mesh* mesh = MakeMesh();
    IntermediateRenderers list{new IntermediateRenderer(Matrix4x4f::identity, mesh, {}, 0, true, true, 1)};
    DestroyObjectNoLock(mesh);
    EXPECT_EQ(list[0]->GetMesh(), nullptr);
    list[0]->Render(0, ChannelAssigns());
    AABB local;
    list[0]->GetLocalAABB(local);
    EXPECT_EQ(local, AABB(Vector3f::zero, Vector3f::zero));
    EXPECT_TRUE(s_Draws.empty());
    ClearIntermediateRenderers(list, 0);
    EXPECT_TRUE(list.empty());
}

TEST_F(IntermediateRendererTest, ClearFromANotedIndexKeepsTheRendererBefore)
{
    IntermediateRenderers list;
    for (int i = 0; i < 5; ++i)
        list.push_back(new IntermediateRenderer(Matrix4x4f::identity, nullptr, {}, i, true, true, 0));
    list.push_back(nullptr);
    IntermediateRenderer* kept = list[1];
    const size_t capacity = list.capacity();
    ClearIntermediateRenderers(list, 2);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1], kept);
    EXPECT_EQ(kept->GetLayer(), 1);
    ClearIntermediateRenderers(list, 5);
    EXPECT_EQ(list.size(), 2u);
    ClearIntermediateRenderers(list, 0);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.capacity(), capacity);
}

TEST_F(IntermediateRendererTest, BlocksComeBackToThePool)
{
    IntermediateRenderer* first =
        new IntermediateRenderer(Matrix4x4f::identity, nullptr, {}, 0, true, true, 0);
    delete first;
    IntermediateRenderer* second =
        new IntermediateRenderer(Matrix4x4f::identity, nullptr, {}, 0, true, true, 0);
    EXPECT_EQ(second, first);
    delete second;
}
} // namespace
