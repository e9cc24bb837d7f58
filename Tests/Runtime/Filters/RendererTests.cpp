// Renderer components: scene membership and the update list, materials and
// subset indices, the mesh filter's hand-off, bounds, the legacy classes;
// then drawing on the offscreen device: the scaled copy, dynamic and static
// batches, property blocks and the render-state helpers.
#include "External/shaderlang/Library/PropertySheet.h"
#include "External/shaderlang/Library/TexEnv.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Camera/Culler.h"
#include "Runtime/Filters/DynamicBatch.h"
#include "Runtime/Filters/LegacyFilterClasses.h"
#include "Runtime/Filters/Mesh/MeshDrawing.h"
#include "Runtime/Filters/RenderStateHelpers.h"
#include "Runtime/Filters/RendererBounds.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/GfxDevice/VertexBufferData.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Math/ScaleKind.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/MaterialPropertyBlock.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/BuiltinTextures/BuiltinTextures.h"
#include "Runtime/Utilities/File.h"
#include "Tests/Runtime/BaseClasses/ObjectSerializeTestSupport.h"
#include "Tests/Runtime/Filters/RendererTestSupport.h"
#include "Tests/Runtime/GfxDevice/opengl/GfxDeviceFixture.h"
#include "Tests/Runtime/Misc/PlayerManagerTestSupport.h"
#include "Tests/TestSupport/ConsoleCapture.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

using namespace renderertest;

namespace
{
const Rgb kRed{255, 0, 0};

bool SameBox(const AABB& a, const AABB& b)
{
    // Compares by component with a tolerance of 1e-5, since rotated boxes carry rounding errors. A
    // NaN in either box makes the comparison false.
    auto near = [](const Vector3f& x, const Vector3f& y)
    { return std::fabs(x.x - y.x) < 1e-5f && std::fabs(x.y - y.y) < 1e-5f && std::fabs(x.z - y.z) < 1e-5f; };
    return near(a.m_Center, b.m_Center) && near(a.m_Extent, b.m_Extent);
}
} // namespace

// Each requested channel of each vertex, moved into world space (normals only
// turned), colours white and the first UV set for missing ones; indices of a
// second append rebased onto its vertices; nothing written past the chunk.
TEST_F(RendererTest, AppendMeshWritesTheRequestedChannelsInWorldSpaceAndRebasesTheIndices)
{
    Mesh* coloured = Keep(MakeQuadMesh(3, kRed));
    // One pair per vertex of the three quads. Both coordinates change from vertex to vertex, so a
    // vertex taken from the wrong place shows up.
    std::vector<Vector2f> uv;
    for (int v = 0; v < 12; ++v)
        uv.emplace_back(0.1f * float(v), 1.0f - 0.05f * float(v));
    ASSERT_TRUE(coloured->SetUV(uv.data(), uv.size()));
    Mesh* plain = Keep(NewObject<Mesh>());
    ASSERT_TRUE(plain->SetVertices(coloured->m_Vertices.data(), coloured->m_Vertices.size()));
    std::vector<UInt32> triangles;
    coloured->GetTriangles(triangles, 0);
    // The triangles are read as 32-bit indices but stored through the 16-bit call; with twelve
    // vertices the narrowing is exact.
    std::vector<UInt16> indices(triangles.begin(), triangles.end());
    ASSERT_TRUE(plain->SetIndicesUInt16(indices.data(), indices.size(), 0, false));
    // Ten vertices from the second on (not a multiple of four, not from 0), each
    // of its own colour.
    Mesh* odd = Keep(NewObject<Mesh>());
    ASSERT_TRUE(odd->SetVertices(coloured->m_Vertices.data(), coloured->m_Vertices.size()));
    ASSERT_TRUE(odd->SetNormals(coloured->m_Normals.data(), coloured->m_Normals.size()));
    std::vector<ColorRGBA32> colours;
    // The largest component is 20 * 11 = 220, so nothing wraps in a byte and the twelve colours
    // all differ.
    for (int v = 0; v < 12; ++v)
        colours.emplace_back(UInt8(20 * v), UInt8(255 - 20 * v), UInt8(v), 255);
    ASSERT_TRUE(odd->SetColorsRGBA32(colours.data(), colours.size()));
    ASSERT_TRUE(odd->SetUV(uv.data(), uv.size()));
    // Uses vertices 1 to 10 and leaves out 0 and 11, so the sub-mesh's first vertex is 1 and
    // rebasing has something to subtract.
    const UInt16 oddIndices[] = {1, 2, 3, 3, 4, 5, 5, 6, 7, 7, 8, 9, 9, 10, 1};
    ASSERT_TRUE(odd->SetIndicesUInt16(oddIndices, std::size(oddIndices), 0, false));

    // Eight vertices: the chunk ends on a full group of eight.
    Mesh* eight = Keep(MakeQuadMesh(2, kRed));

    Matrix4x4f matrix;
    // Stored column by column: a turn about z with cosine 0.8 and sine 0.6, z doubled, then a move
    // by (1, 2, 3). The point (1, 0, 0) ends up at (1.8, 2.6, 3).
    const float columns[16] = {0.8f, 0.6f, 0, 0, -0.6f, 0.8f, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
    std::copy(std::begin(columns), std::end(columns), matrix.m_Data);
    // Points pass w = 1 and normals w = 0, which drops the translation. The quads' normal (0, 0,
    // 1) becomes (0, 0, 2): the doubled z stays in it, as the append is not expected to normalise.
    const auto move = [&](const Vector3f& v, float w)
    {
        return Vector3f(columns[0] * v.x + columns[4] * v.y + columns[8] * v.z + columns[12] * w,
                        columns[1] * v.x + columns[5] * v.y + columns[9] * v.z + columns[13] * w,
                        columns[2] * v.x + columns[6] * v.y + columns[10] * v.z + columns[14] * w);
    };
    const std::uint32_t vertex = kMeshChannelVertex;
    const std::uint32_t normal = kMeshChannelNormal;
    const std::uint32_t color = kMeshChannelColor;
    const std::uint32_t uvs = kMeshChannelUV | kMeshChannelUV1;
    const std::pair<Mesh*, std::uint32_t> cases[] = {
        {coloured, vertex | normal | color},
        {coloured, vertex | normal},
        {coloured, vertex},
        {coloured, vertex | normal | color | uvs},
        {plain, vertex | color},
        {odd, vertex | normal | color | uvs},
        {odd, vertex | color},
        {eight, vertex | normal | color},
        {eight, vertex | normal},
    };
    for (const auto& [mesh, channels] : cases)
    {
        SCOPED_TRACE(channels);
        const int first = static_cast<int>(mesh->GetSubMesh(0).firstVertex);
        const int count = static_cast<int>(mesh->GetSubMesh(0).vertexCount);
        mesh->GetTriangles(triangles, 0);
        indices.assign(triangles.begin(), triangles.end());
        const int stride = GetVertexStride(channels);
        const std::size_t bytes = std::size_t(2 * count * stride);
        // Room for two appends plus 32 guard bytes. Position, normal and colour take 12 + 12 + 4 =
        // 28 bytes, so twelve vertices appended twice fill 672 bytes, and the guard behind them
        // must still hold 0xAB.
        std::vector<std::uint8_t> vertices(bytes + 32, 0xAB);
        std::vector<std::uint16_t> written(2 * indices.size() + 8, 0xABAB);
        DynamicBatch::Output output{vertices.data(), written.data()};
        // Both appends share one output, whose counts tell the second call where to go on.
        DynamicBatch::AppendMesh(*mesh, 0, matrix, channels, output);
        DynamicBatch::AppendMesh(*mesh, 0, matrix, channels, output);
        EXPECT_EQ(output.vertexCount, 2 * count);
        ASSERT_EQ(output.indexCount, int(2 * indices.size()));
        EXPECT_TRUE(
            std::all_of(vertices.begin() + long(bytes), vertices.end(), [](auto b) { return b == 0xAB; }));
        for (std::size_t i = 0; i < indices.size(); ++i)
        {
            // For the sub-mesh that starts at vertex 1 with ten vertices, index 1 becomes 0 in the
            // first append and 1 - 1 + 10 = 10 in the second.
            EXPECT_EQ(written[i], indices[i] - first);
            EXPECT_EQ(written[indices.size() + i], indices[i] - first + count);
        }
        for (int v = 0; v < 2 * count; ++v)
        {
            // The second half repeats the same source vertices: with first 1 and count 10, output
            // vertex 13 comes from vertex 1 + 3 = 4.
            const int from = first + v % count;
            const std::uint8_t* at = vertices.data() + v * stride;
            // Each read moves the cursor on, so the checks below must follow the order in the
            // buffer: position, normal, colour, then the UV sets. Copying with memcpy avoids
            // reading a float vector through a byte pointer.
            auto read3 = [&at]
            {
                Vector3f value;
                std::memcpy(&value, at, sizeof(value));
                at += sizeof(value);
                return value;
            };
            auto expectNear = [](const Vector3f& a, const Vector3f& b)
            {
                EXPECT_NEAR(a.x, b.x, 1e-5f);
                EXPECT_NEAR(a.y, b.y, 1e-5f);
                EXPECT_NEAR(a.z, b.z, 1e-5f);
            };
            expectNear(read3(), move(mesh->m_Vertices[from], 1));
            if ((channels & normal) != 0)
                expectNear(read3(), move(mesh->m_Normals[from], 0));
            if ((channels & color) != 0)
            {
                ColorRGBA32 value;
                std::memcpy(&value, at, sizeof(value));
                at += sizeof(value);
                const ColorRGBA32 expected =
                    mesh == plain ? ColorRGBA32(255, 255, 255, 255) : mesh->m_Colors[from];
                EXPECT_EQ(std::memcmp(&value, &expected, sizeof(value)), 0);
            }
            // The mesh was given just one UV set, so both sets written are compared with it. They
            // are compared exactly, because UVs are copied without being transformed.
            for (int set = 0; set < ((channels & uvs) != 0 ? 2 : 0); ++set)
            {
                Vector2f value;
                std::memcpy(&value, at, sizeof(value));
                at += sizeof(value);
                EXPECT_EQ(value.x, uv[from].x);
                EXPECT_EQ(value.y, uv[from].y);
            }
        }
    }
}

// Strips join through two degenerate indices and an odd one ends on its last
// index again; a strip starting the buffer and a list take neither.
TEST_F(RendererTest, AppendIndicesJoinsStripsAndClosesOddOnes)
{
    Mesh* mesh = Keep(MakeQuadMesh(2, kRed));
    // Three sub-meshes over the same eight vertices: a strip of even length, one of odd length and
    // a list.
    mesh->SetSubMeshCount(3);
    const UInt16 four[] = {0, 1, 2, 3};
    const UInt16 three[] = {4, 5, 2};
    const UInt16 list[] = {0, 1, 5};
    ASSERT_TRUE(mesh->SetIndicesUInt16(four, 4, 0, true));
    ASSERT_TRUE(mesh->SetIndicesUInt16(three, 3, 1, true));
    ASSERT_TRUE(mesh->SetIndicesUInt16(list, 3, 2, false));
    struct Case
    {
        std::vector<std::size_t> subMeshes;
        std::vector<std::uint16_t> expected;
    };
    // In the first case the even strip ends on 3, the joint adds 3 and 4, and the second strip
    // starts at position 6. That is an even position, so its winding is kept. Its three indices
    // are odd in number, so the 2 is repeated and whatever follows starts on an even position
    // again.
    const Case cases[] = {
        {{0, 1}, {0, 1, 2, 3, 3, 4, 4, 5, 2, 2}},
        {{1}, {4, 5, 2, 2}},
        {{0, 2}, {0, 1, 2, 3, 0, 1, 5}},
    };
    for (const Case& c : cases)
    {
        std::vector<std::uint16_t> buffer(32, 0xABAB);
        // The start of the buffer is passed along with the write position, which is how a strip
        // that comes first can be told from one that needs a joint.
        std::uint16_t* out = buffer.data();
        // The return value is the sub-mesh's vertex count. The indices themselves are not rebased
        // here: the second strip stays 4, 5, 2 although its lowest vertex is 2.
        for (std::size_t subMesh : c.subMeshes)
            EXPECT_EQ(DynamicBatch::AppendIndices(*mesh, subMesh, buffer.data(), out),
                      mesh->GetSubMesh(subMesh).vertexCount);
        EXPECT_EQ(std::vector<std::uint16_t>(buffer.data(), out), c.expected);
        // The element after the last one written still has its fill value.
        EXPECT_EQ(*out, 0xABAB);
    }
}

// Each wanted channel the mesh lacks is named with the wanted mask, and the
// append goes on with a stand-in.
TEST_F(RendererTest, AppendMeshNamesEachWantedChannelTheMeshLacks)
{
    Mesh* plain = Keep(NewObject<Mesh>());
    const Vector3f corners[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    ASSERT_TRUE(plain->SetVertices(corners, 3));
    const UInt16 triangle[] = {0, 1, 2};
    ASSERT_TRUE(plain->SetIndicesUInt16(triangle, 3, 0, false));
    // The expected messages print the masks in decimal: 21 is 1 for positions, 4 for colour and 16
    // for the second UV set.
    const std::uint32_t wanted = kMeshChannelVertex | kMeshChannelColor | kMeshChannelUV1;
    std::vector<std::uint8_t> vertices(3 * GetVertexStride(wanted));
    std::vector<std::uint16_t> indices(3);
    DynamicBatch::Output output{vertices.data(), indices.data()};
    ConsoleCapture console;
    DynamicBatch::AppendMesh(*plain, 0, Matrix4x4f::identity, wanted, output);
    // One line per lacking channel, colour before the second UV set. Positions are present and not
    // mentioned.
    EXPECT_EQ(console.Finish(), "chns: 4 req: 21\nchns: 16 req: 21\n");
    EXPECT_EQ(output.vertexCount, 3);
    EXPECT_EQ(output.indexCount, 3);
}

TEST_F(RendererTest, MembershipFollowsEnabledVisibleAndActiveThroughTheUpdateList)
{
    // Walks one renderer through its states. Leaving the scene happens within the call, while
    // entering waits for UpdateQueuedRenderers, so most steps check both flags.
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
    // Already shown and already queued, so this call must not disturb the registration that is
    // still to come.
    renderer.SetVisible(true);
    UpdateQueuedRenderers();
    EXPECT_TRUE(renderer.IsInScene());

    // Hidden: out; on an inactive game object enabling does nothing.
    renderer.SetVisible(false);
    EXPECT_FALSE(renderer.IsInScene());
    // Puts the renderer back into the scene, so that the deactivation below has something to take
    // out.
    renderer.SetVisible(true);
    UpdateQueuedRenderers();
    gameObject.Deactivate(kDeactivateNormally);
    EXPECT_FALSE(renderer.IsInScene());
    renderer.SetEnabled(false);
    renderer.SetEnabled(true);
    EXPECT_FALSE(renderer.IsQueuedForUpdate());
    // The renderer was left enabled, so activating its game object is enough to queue it again.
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
    // The update list is worked off from its newest entry. Moving the first renderer while it
    // waited did not change its place.
    EXPECT_EQ(SceneRenderers(), (std::vector<BaseRenderer*>{&third, &second, &first}));
    EXPECT_FLOAT_EQ(first.GetSceneNode().worldAABB.m_Center.x, 5.0f);
    // Registered ones follow a move at once.
    second.GetGameObject()->QueryComponent<Transform>()->SetLocalPosition(Vector3f(0, 3, 0));
    EXPECT_FLOAT_EQ(second.GetSceneNode().worldAABB.m_Center.y, 3.0f);
}

TEST_F(RendererTest, ScriptsHearWhenACameraStartsAndStopsSeeingTheRenderer)
{
    // Five units along -z, in front of a camera that sits at the origin with its near plane at 1
    // and its far plane at 100.
    MeshRenderer& renderer = MakeMeshObject(Keep(MakeQuadMesh(1, kRed)), Vector3f(0, 0, -5));
    GameObject& gameObject = *renderer.GetGameObject();
    AddComponentsByClassName(gameObject, {"VisibilityListener"});
    auto* listener = gameObject.QueryComponent<VisibilityListener>();
    UpdateQueuedRenderers();
    Culler culler;
    Matrix4x4f worldToClip;
    worldToClip.SetPerspective(90, 1, 1, 100);
    // A zero sets no distance limit: the renderer five units away is still seen.
    float distances[32] = {};
    std::vector<VisibleNode*> visible;
    // Empties the result list before each run, so its size tells about one cull alone. The stamps
    // passed in rise from call to call.
    auto cull = [&](int stamp)
    {
        visible.clear();
        culler.Cull(Vector3f::zero, worldToClip, ~0u, distances, nullptr, visible, false, stamp);
    };
    cull(1);
    ASSERT_EQ(visible.size(), 1u);
    EXPECT_TRUE(renderer.IsVisible());
    EXPECT_EQ(listener->visible, 1);
    EXPECT_EQ(listener->willRender, 1);

    // Disabled: invisible at once; enabled again it is seen afresh after the update.
    renderer.SetEnabled(false);
    EXPECT_FALSE(renderer.IsVisible());
    EXPECT_EQ(listener->invisible, 1);
    renderer.SetEnabled(true);
    // The renderer is enabled but still queued, so the scene does not offer it to the culler and
    // no message is sent.
    cull(2);
    EXPECT_TRUE(visible.empty());
    UpdateQueuedRenderers();
    cull(3);
    // Disabling ended the first visibility, so being seen again counts as a new start and brings a
    // second message.
    EXPECT_EQ(listener->visible, 2);

    // Deactivating the game object also ends the visibility.
    gameObject.Deactivate(kDeactivateNormally);
    EXPECT_EQ(listener->invisible, 2);
    EXPECT_FALSE(renderer.IsInScene());
}

TEST_F(RendererTest, MaterialSlotsAndSubsetIndices)
{
    MeshRenderer& renderer = MakeMeshObject(nullptr);
    renderer.ResetWithContext();
    EXPECT_EQ(renderer.GetMaterialCount(), 1);
    EXPECT_FALSE(renderer.IsStaticBatched());

    renderer.SetMaterialCount(3);
    renderer.SetSubsetIndex(1, 5);
    // Setting one slot fills in the others with their own numbers, so slots 0 and 2 read 0 and 2.
    // Having subset indices at all is what marks the renderer as statically batched.
    EXPECT_EQ(renderer.GetSubsetIndices(), (std::vector<UInt32>{0, 5, 2}));
    EXPECT_TRUE(renderer.IsStaticBatched());

    // Shrinking cuts the list of subset indices and growing adds a slot with its own number: {4,
    // 7} becomes {4, 7, 2}, and the 5 set earlier does not come back.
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
    // Not handed to Keep, because this test destroys the mesh itself further down and EndWorld
    // would do so a second time.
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
    // The copy belongs to the test from here on, so it joins the meshes that EndWorld destroys.
    Keep(copy);

    // Back to the shared mesh, so that it is the one in use when it is destroyed.
    filter->SetSharedMesh(mesh);
    DestroyObjectLocked(mesh);
    EXPECT_EQ(renderer->GetCachedMesh(), nullptr);
    EXPECT_EQ(renderer->GetMeshToDraw(), nullptr);
    // The stored reference keeps its instance ID after the mesh is gone, while the cached pointer
    // is cleared. Without a mesh the local bounds are an empty box at the origin.
    EXPECT_NE(renderer->GetSharedMesh().GetInstanceID(), 0);
    AABB bounds;
    renderer->GetLocalAABB(bounds);
    EXPECT_TRUE(SameBox(bounds, AABB(Vector3f::zero, Vector3f::zero)));
}

TEST_F(RendererTest, StaticBatchBoundsSpanTheSubMeshesTheSlotsDraw)
{
    Mesh* mesh = Keep(MakeQuadMesh(1, kRed));
    mesh->SetSubMeshCount(6);
    // Sub-mesh s gets a box around x = s that reaches from s - 0.5 to s + 0.5, so the bounds show
    // which sub-meshes went into them.
    for (size_t s = 0; s < 6; ++s)
        mesh->SetSubMeshLocalAABB(s, AABB(Vector3f(float(s), 0, 0), Vector3f(0.5f, 0.5f, 0.5f)));
    MeshRenderer& renderer = MakeMeshObject(mesh);
    renderer.SetMaterialCount(2);
    renderer.SetSubsetIndex(0, 2);
    renderer.SetSubsetIndex(1, 5);
    AABB bounds;
    renderer.GetLocalAABB(bounds);
    // Sub-meshes 2 and 5 reach from 1.5 to 5.5, hence the centre 3.5 and half size 2. With one
    // material left only slot 0 counts, and the box shrinks to that of sub-mesh 2.
    EXPECT_TRUE(SameBox(bounds, AABB(Vector3f(3.5f, 0, 0), Vector3f(2, 0.5f, 0.5f))));
    renderer.SetMaterialCount(1);
    renderer.GetLocalAABB(bounds);
    EXPECT_TRUE(SameBox(bounds, AABB(Vector3f(2, 0, 0), Vector3f(0.5f, 0.5f, 0.5f))));
    // A subset index past the sub-meshes reads the last one, as drawing does.
    renderer.SetSubsetIndex(0, 40);
    renderer.GetLocalAABB(bounds);
    EXPECT_TRUE(SameBox(bounds, AABB(Vector3f(5, 0, 0), Vector3f(0.5f, 0.5f, 0.5f))));
    // Renderers sharing one combined mesh get the same batch index, as it is the mesh's instance
    // ID.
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
    // Half the diagonal of the unit square, about 0.707: the turned corners lie on the axes at
    // that distance from the centre.
    const float half = std::sqrt(0.5f);
    AABB bounds;
    // Disabled still answers.
    renderer.SetEnabled(false);
    EXPECT_TRUE(CalculateWorldAABB(gameObject, bounds));
    EXPECT_TRUE(SameBox(bounds, AABB(Vector3f(2, 0, 0), Vector3f(half, half, 0))));
    // The local box leaves out position and rotation, so it is the mesh's own.
    EXPECT_TRUE(CalculateLocalAABB(gameObject, bounds));
    EXPECT_TRUE(SameBox(bounds, mesh->m_LocalAABB));

    // Hidden: the filter's mesh; with the mesh gone, nothing.
    renderer.SetVisible(false);
    // With its mesh taken away the renderer has nothing to offer, so the unchanged box below can
    // only come from the filter.
    renderer.SetSharedMesh(nullptr);
    EXPECT_TRUE(CalculateWorldAABB(gameObject, bounds));
    EXPECT_TRUE(SameBox(bounds, AABB(Vector3f(2, 0, 0), Vector3f(half, half, 0))));
    gameObject.QueryComponent<MeshFilter>()->SetSharedMesh(nullptr);
    EXPECT_FALSE(CalculateWorldAABB(gameObject, bounds));
    EXPECT_FALSE(CalculateLocalAABB(gameObject, bounds));
    // GetRendererBounds has no success flag; it answers with an empty box at the origin when there
    // is nothing to measure.
    EXPECT_TRUE(SameBox(GetRendererBounds(gameObject), AABB(Vector3f::zero, Vector3f::zero)));
}

TEST_F(RendererTest, LegacyClassesAreRegisteredAndTheAbstractOneCannotBeMade)
{
    EXPECT_EQ(Object::CreateObjectByClassID(Filter::kClassID, 0, nullptr, kCreateObjectDefault), nullptr);
    EXPECT_EQ(Object::CreateObjectByClassID(Renderer::kClassID, 0, nullptr, kCreateObjectDefault), nullptr);
    // The capture starts after the two refused creations, so the count covers just the classes
    // made in the loop.
    LogCapture log;
    for (int classID : {Pipeline::kClassID, PipelineManager::kClassID})
    {
        Object* object = Object::CreateObjectByClassID(classID, 0, nullptr, kCreateObjectDefault);
        // The ASSERT guards the calls on the object that follow.
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->GetClassID(), classID);
        DestroyObjectLocked(object);
    }
    EXPECT_EQ(log.Count(), 0u);
}

namespace
{
const int kImageSize = 32;
using Image = std::vector<std::uint8_t>;
const Rgb kGreen{0, 255, 0};
const Rgb kBlue{0, 0, 255};

// Position, normal and colour.
ChannelAssigns ThreeChannels()
{
    ChannelAssigns channels;
    channels.Bind(0, 1);
    channels.Bind(1, 3);
    channels.Bind(2, 2);
    return channels;
}

// The largest difference in a single byte of the two images, which must have the same size. The
// bytes are widened to int first, so 0 against 255 counts as 255 and does not wrap.
int MaxDifference(const Image& a, const Image& b)
{
    int worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

BatchInstance EntryOf(MeshRenderer& renderer, UInt32 subMesh = 0)
{
    // Fields not set below start at zero.
    BatchInstance entry{};
    const Transform& transform = renderer.GetTransform();
    // Matrix and transform type are taken at this moment; moving the object later does not change
    // the entry. For a statically batched renderer without a root, GetTransform gives the identity
    // transform, so its subset index must be set before this call.
    entry.transformType = transform.GetLocalToWorldMatrixAndScaleKind(entry.matrix);
    entry.renderer = &renderer;
    entry.subMeshIndex = subMesh;
    return entry;
}

// Joins the device fixture with the renderer world. A test draws the same entries twice, one by
// one and batched, and compares the pictures and the frame statistics; BeginImage starts each
// picture with a cleared target and counters at zero.
class RendererDrawing : public GfxDeviceGL, public RendererWorld
{
protected:
    void SetUp() override
    {
        // The device comes up before the world and goes down after it, so objects that hold device
        // resources are destroyed while it still exists.
        GfxDeviceGL::SetUp();
        BeginWorld();
        // The tests read draw calls and batches from these statistics, so counting is switched on
        // here.
        device->GetFrameStats().SetStatsEnabled(true);
    }
    void TearDown() override
    {
        EndWorld();
        GfxDeviceGL::TearDown();
    }

    // Orthographic over [-1, 1]^3 looking down -z, cleared to black.
    void BeginImage()
    {
        // Two world units span the 32 pixels of the image, so a square of side 0.75 covers 12
        // pixels each way.
        Matrix4x4f projection;
        projection.SetOrtho(-1, 1, -1, 1, -1, 1);
        device->SetProjectionMatrix(projection);
        device->SetViewMatrix(Matrix4x4f::identity);
        device->SetViewport(0, 0, kImageSize, kImageSize);
        device->Clear(kClearColor | kClearDepth, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        // Reset last, so that the counts read after a picture belong to its draws alone.
        device->GetFrameStats().ResetFrame();
    }
    Image ReadImage()
    {
        // Four bytes per pixel, 4096 in all.
        Image pixels(kImageSize * kImageSize * 4);
        EXPECT_TRUE(device->ReadScreenPixels(0, 0, kImageSize, kImageSize, pixels.data()));
        return pixels;
    }
    Image DrawOneByOne(std::vector<BatchInstance>& entries)
    {
        BeginImage();
        for (BatchInstance& entry : entries)
        {
            // Render draws with the object matrix currently set on the device, so it has to be set
            // anew for each entry.
            SetObjectMatrixOnDevice(entry.matrix, entry.transformType);
            entry.renderer->Render(static_cast<int>(entry.subMeshIndex), ThreeChannels());
        }
        return ReadImage();
    }
    Image DrawBatched(std::vector<BatchInstance>& entries)
    {
        BeginImage();
        // The whole range goes in one call. What can be joined and what is drawn singly is decided
        // there and read back through Stats().
        MeshRenderer::RenderDynamicBatch(entries.data(), static_cast<int>(entries.size()), ThreeChannels());
        return ReadImage();
    }
    const GfxDeviceStats& Stats() const { return device->GetFrameStats(); }
};
} // namespace

TEST_F(RendererDrawing, SmallMeshesDrawAsOneDynamicBatchLikeOneByOne)
{
    std::vector<BatchInstance> entries;
    const Vector3f positions[3] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0, 0.5f, 0}};
    const Rgb colors[3] = {kRed, kGreen, kBlue};
    // Scaled to 0.75, the squares reach 0.375 from their centres and do not touch: the lower two
    // end at x = -0.125 and 0.125, and the upper one starts at y = 0.125. The order of drawing
    // therefore cannot change the picture.
    for (int i = 0; i < 3; ++i)
        entries.push_back(EntryOf(
            MakeMeshObject(Keep(MakeQuadMesh(1, colors[i])), positions[i], Vector3f(0.75f, 0.75f, 0.75f))));
    const Image single = DrawOneByOne(entries);
    EXPECT_EQ(Stats().GetDrawCalls(), 3);
    const Image batched = DrawBatched(entries);
    EXPECT_EQ(Stats().GetBatches(), 1);
    EXPECT_EQ(Stats().GetBatchedObjects(), 3);
    EXPECT_EQ(Stats().GetDrawCalls(), 1);
    // The batch moves the vertices into world space itself, while single draws leave that to the
    // device, so rounding may shift a colour by one step.
    EXPECT_LE(MaxDifference(single, batched), 1);
    EXPECT_NE(single, Image(single.size(), 0));
    // A uniform scale is drawn with the normalising mode: the normals are in world space now.
    EXPECT_EQ(device->GetStateGL().normalization, 1);

    // 400 vertices x 3 channels is too many: a batch of three, then one single draw.
    entries.push_back(EntryOf(
        MakeMeshObject(Keep(MakeQuadMesh(100, kRed)), Vector3f(0, 0, 0), Vector3f(0.75f, 0.75f, 0.75f))));
    DrawBatched(entries);
    EXPECT_EQ(Stats().GetBatches(), 1);
    EXPECT_EQ(Stats().GetBatchedObjects(), 3);
    EXPECT_EQ(Stats().GetDrawCalls(), 2);

    // Switched off in the build settings: each on its own.
    entries.resize(3);
    // The function is set for the class and not for one renderer, so it is put back to null below;
    // otherwise later tests would run without batching.
    MeshRenderer::SetDynamicBatchingFunction([] { return false; });
    DrawBatched(entries);
    EXPECT_EQ(Stats().GetBatches(), 0);
    EXPECT_EQ(Stats().GetDrawCalls(), 3);
    MeshRenderer::SetDynamicBatchingFunction(nullptr);

    // Different transform types do not batch.
    entries.resize(2);
    // Changes the entry alone. The matrix still has its scale of 0.75, so the type is the sole
    // reason for the two draws.
    entries[1].transformType = kUnitScale;
    DrawBatched(entries);
    EXPECT_EQ(Stats().GetBatches(), 0);
    EXPECT_EQ(Stats().GetDrawCalls(), 2);
}

TEST_F(RendererDrawing, ADynamicBatchEndsBeforeItsVerticesPassSixteenBitIndices)
{
    // 219 meshes of 300 vertices, 65,700 in all: the last one, green on the
    // right, lies past the 16-bit index range of one batch.
    std::vector<BatchInstance> entries;
    // 75 quads have 300 vertices, or 900 with three channels, which still batches; the 1200 of the
    // mesh in the test before did not.
    Mesh* red = Keep(MakeQuadMesh(75, kRed));
    for (int i = 0; i < 218; ++i)
        entries.push_back(EntryOf(MakeMeshObject(red, Vector3f(-0.5f, 0, 0), Vector3f(0.9f, 0.9f, 0.9f))));
    // If the green mesh joined the batch, its vertices would start at 218 * 300 = 65400 and run to
    // 65699. Indices from 65536 on would wrap to 0 and upwards, into the red meshes, and the right
    // side of the picture would be wrong.
    entries.push_back(EntryOf(
        MakeMeshObject(Keep(MakeQuadMesh(75, kGreen)), Vector3f(0.5f, 0, 0), Vector3f(0.9f, 0.9f, 0.9f))));
    const Image single = DrawOneByOne(entries);
    LogCapture log;
    const Image batched = DrawBatched(entries);
    EXPECT_EQ(log.Count(), 0u);
    // One batch of 218 meshes and one single draw make up the two draw calls checked below.
    EXPECT_EQ(Stats().GetBatches(), 1);
    EXPECT_EQ(Stats().GetBatchedObjects(), 218);
    EXPECT_EQ(Stats().GetBatchedVertices(), 218 * 300);
    EXPECT_EQ(Stats().GetDrawCalls(), 2);
    EXPECT_LE(MaxDifference(single, batched), 1);
}

TEST_F(RendererDrawing, RenderersOfOneStaticBatchDrawTheirSubMeshesInOneCall)
{
    // Three squares of one combined mesh, one sub-mesh each.
    Mesh* combined = Keep(MakeQuadMesh(3, kGreen));
    std::vector<UInt32> triangles;
    // All 18 indices are read while they still belong to sub-mesh 0; the sub-meshes are then
    // filled from this copy.
    combined->GetTriangles(triangles, 0);
    combined->SetSubMeshCount(3);
    for (size_t s = 0; s < 3; ++s)
        ASSERT_TRUE(combined->SetIndicesUInt32(triangles.data() + s * 6, 6, s, false));
    std::vector<BatchInstance> entries;
    // Out of order on purpose, so the result cannot depend on entries arriving sorted by sub-mesh.
    for (UInt32 s : {2u, 0u, 1u})
    {
        // The position lies outside the picture, so a renderer drawn with its own transform would
        // not be seen.
        MeshRenderer& renderer = MakeMeshObject(combined, Vector3f(5, 5, 0));
        renderer.SetSubsetIndex(0, static_cast<int>(s));
        entries.push_back(EntryOf(renderer, s));
    }
    // Drawn at the identity: the batch root is null.
    EXPECT_EQ(entries[0].matrix.GetPosition(), Vector3f::zero);
    const Image single = DrawOneByOne(entries);
    const Image batched = DrawBatched(entries);
    EXPECT_EQ(Stats().GetBatches(), 1);
    EXPECT_EQ(Stats().GetBatchedObjects(), 3);
    EXPECT_EQ(Stats().GetDrawCalls(), 1);
    // An exact match, unlike the dynamic batches, because with the identity matrix the vertices
    // need not be moved.
    EXPECT_EQ(single, batched);
    EXPECT_NE(single, Image(single.size(), 0));

    // Same batch, other transform type: separate draws.
    entries[1].transformType = kUniformScale;
    DrawBatched(entries);
    EXPECT_EQ(Stats().GetDrawCalls(), 3);
    EXPECT_EQ(Stats().GetBatches(), 0);
}

TEST_F(RendererDrawing, ANonUniformScaleDrawsThroughAHiddenCopyWithTheScaledImage)
{
    Mesh* mesh = Keep(MakeQuadMesh(1, kRed));
    // The width grows to 1.5 and the height shrinks to 0.5. Different factors per axis are what
    // make the renderer draw through a copy of its mesh.
    MeshRenderer& renderer = MakeMeshObject(mesh, Vector3f(0.25f, 0, 0), Vector3f(1.5f, 0.5f, 1));
    Transform& transform = *renderer.GetGameObject()->QueryComponent<Transform>();
    // Half the angle again, so the turn is 0.4 radians. It brings rotation and uneven scale
    // together, where applying them in the wrong order would give another shape.
    transform.SetLocalRotation(Quaternionf(0, 0, std::sin(0.2f), std::cos(0.2f)));
    Mesh* copy = renderer.GetMeshToDraw();
    ASSERT_NE(copy, mesh);
    EXPECT_EQ(copy->GetHideFlags(), Object::kHideAndDontSave);

    // The culler's matrix lacks the non-uniform part; with the copy it is the whole transform.
    Matrix4x4f drawMatrix;
    float scale;
    const int type = transform.CalculateLocalToWorldAndScale(drawMatrix, scale);
    BeginImage();
    SetObjectMatrixOnDevice(drawMatrix, type);
    renderer.Render(0, ThreeChannels());
    const Image throughCopy = ReadImage();
    EXPECT_NE(throughCopy, Image(throughCopy.size(), 0));
    BeginImage();
    // The reference picture: the original mesh under the full matrix, including the uneven scale.
    // Both ways must agree to within one colour step.
    SetObjectMatrixOnDevice(transform.GetLocalToWorldMatrix(), kNonUniformScale);
    DrawMeshSubMesh(ThreeChannels(), *mesh, 0);
    EXPECT_LE(MaxDifference(throughCopy, ReadImage()), 1);

    // A move keeps the copy; a uniform scale drops it at the next draw.
    transform.SetLocalPosition(Vector3f(0, 0.25f, 0));
    EXPECT_EQ(renderer.GetMeshToDraw(), copy);
    // The ID is read while the copy still exists. After the next draw the pointer must not be
    // used, and the ID can still show that the copy is gone.
    const int copyID = copy->GetInstanceID();
    transform.SetLocalScale(Vector3f(2, 2, 2));
    EXPECT_EQ(renderer.GetMeshToDraw(), mesh);
    EXPECT_EQ(Object::LookupInstanceIDNoLock(copyID), nullptr);
}

TEST_F(RendererDrawing, APropertyBlockColoursTheSlotsMaterial)
{
    MeshRenderer& renderer = MakeMeshObject(Keep(MakeQuadMesh(1, kRed)));
    // Without a property block there is nothing to apply, and the call says so.
    EXPECT_FALSE(renderer.ApplyCustomProperties(0));
    // The property starts out white, so the values read back later can only have come from the
    // block.
    Material* material = Material::CreateMaterialFromShaderText(
        "Shader \"Tinted\" { Properties { _Color (\"Color\", Color) = (1,1,1,1) } "
        "SubShader { Pass { Color [_Color] } } }",
        0);
    ASSERT_NE(material, nullptr);
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(material, 0);
    FastPropertyName color;
    color.Init("_Color");
    renderer.GetOrCreatePropertyBlock().AddVector(color, Vector4f(0, 0.5f, 1, 1));
    EXPECT_TRUE(renderer.ApplyCustomProperties(0));
    // Applying writes the block's values into the material in the slot, where they can be read
    // like its own.
    const ColorRGBAf applied = material->GetColor(color);
    EXPECT_FLOAT_EQ(applied.g, 0.5f);
    EXPECT_FLOAT_EQ(applied.b, 1.0f);
    // Fetched before the material goes, since the shader is reached through it and has to be
    // destroyed separately.
    Shader* shader = material->GetShader();
    DestroyObjectLocked(material);
    DestroyObjectLocked(shader);
}

TEST_F(RendererDrawing, LightmapsAreBoundWithTheirKeywordAndTiling)
{
    // The property sheet and the built-in textures must exist before a lightmap is set up: its
    // values are read back from the sheet, and the black texture fills in for an absent indirect
    // map.
    ShaderLang::InitializeGlobalPropertySheet();
    CreateBuiltinTextures();
    LightmapSettings* settings = NewObject<LightmapSettings>();
    Texture2D* lit = NewObject<Texture2D>();
    Texture2D* indirect = NewObject<Texture2D>();
    // Entry 0 has no indirect lightmap and entry 1 has both, so the two calls below take either
    // path.
    settings->SetLightmaps({{lit, nullptr}, {lit, indirect}});
    // Each keyword is one bit of the global mask. Checking both bits together shows that switching
    // one on clears the other.
    const std::uint32_t on = 1u << GetShaderKeywordIndex("LIGHTMAP_ON");
    const std::uint32_t off = 1u << GetShaderKeywordIndex("LIGHTMAP_OFF");
    FastPropertyName lightmap, lightmapInd, lightmapST, lightmapMatrix;
    lightmap.Init("mivra_Lightmap");
    lightmapInd.Init("mivra_LightmapInd");
    lightmapST.Init("mivra_LightmapST");
    lightmapMatrix.Init("mivra_LightmapMatrix");
    ShaderLang::PropertySheet& sheet = *ShaderLang::GetGlobalProperties();

    const Vector4f tiling(0.5f, 0.25f, 0.1f, 0.2f);
    EXPECT_TRUE(SetupRendererLightmap(settings, 0, tiling, true));
    EXPECT_EQ(gShaderKeywords & (on | off), on);
    EXPECT_EQ(sheet.GetTexEnv(lightmap)->GetAssignedTextureID(), lit->GetTextureID());
    // Without an indirect lightmap: the built-in black texture.
    EXPECT_EQ(sheet.GetTexEnv(lightmapInd)->GetAssignedTextureID(), GetBlackTextureID());
    EXPECT_EQ(sheet.GetVector(lightmapST), tiling);
    const Matrix4x4f& matrix = *sheet.GetMatrix(lightmapMatrix);
    // The first two numbers scale and the last two shift: 1 * 0.5 + 0.1 = 0.6 and 1 * 0.25 + 0.2 =
    // 0.45.
    EXPECT_EQ(matrix.MultiplyPoint3(Vector3f(1, 1, 0)), Vector3f(0.6f, 0.45f, 0));
    EXPECT_TRUE(SetupRendererLightmap(settings, 1, tiling, false));
    EXPECT_EQ(sheet.GetTexEnv(lightmapInd)->GetAssignedTextureID(), indirect->GetTextureID());

    // An index at or past the count, or none: LIGHTMAP_OFF.
    for (int index : {2, 254, -1})
    {
        EXPECT_FALSE(SetupRendererLightmap(settings, index, tiling, false));
        EXPECT_EQ(gShaderKeywords & (on | off), off);
    }
    // The settings go first, as they refer to both textures.
    DestroyObjectLocked(settings);
    DestroyObjectLocked(lit);
    DestroyObjectLocked(indirect);
    // The built-in textures go with the device, as at shut-down.
    std::vector<Object*> textures;
    // The textures are gathered before any is destroyed, so the search does not run over a
    // changing set. The hide flag then picks out the ones to destroy.
    Object::FindLoadedObjectsOfClass(Texture::kClassID, &textures);
    for (Object* texture : textures)
        if (texture->GetHideFlags() == Object::kHideAndDontSave)
            DestroyObjectLocked(texture);
}

TEST_F(RendererDrawing, TheTransformTypeSetsNormalHandlingAndTheFaceFlip)
{
    struct Case
    {
        int type;
        int normalization;
        bool flip;
    };
    // The negative-scale flag is combined with a scale kind: it adds the face flip and leaves the
    // normal handling at 1, as for the non-uniform scale alone.
    for (const Case& c :
         {Case{kUnitScale, 0, false}, Case{kUniformScale, 2, false}, Case{kNonUniformScale, 1, false},
          Case{kNonUniformScale | kOddNegativeScale, 1, true}})
    {
        // The matrix is the identity throughout, so the state can follow from the type alone.
        SetObjectMatrixOnDevice(Matrix4x4f::identity, c.type);
        EXPECT_EQ(device->GetStateGL().normalization, c.normalization) << c.type;
        EXPECT_EQ(device->GetStateGL().normalsBackfaceFlip, c.flip) << c.type;
    }
}

TEST_F(RendererTest, ABuiltLevelRegistersOnlyItsShownRendererAndLoadsTheLegacyClassesQuietly)
{
    // Lets the relative name level0 be found in the test level's folder. It is put back at the
    // end, after the inner block has closed the log capture and the persistent manager.
    SetBaseDirectory(std::string(MIVRA_RENDERER_LEVEL_FOLDER) + "/Data");
    {
        LogCapture capture;
        auto persistent = std::make_unique<PathNamePersistentManager>(2);
        // Turns an ID within the level file into an instance ID and loads the object, or returns
        // the one already loaded. That makes it usable for the clean-up below as well.
        auto load = [&](int localID) {
            return Object::GetOrLoadObjectByInstanceID(
                persistent->PathAndLocalIDToInstanceID("level0", localID));
        };
        auto* shown = CastWithClassTest<MeshRenderer>(load(4));
        auto* inactive = CastWithClassTest<MeshRenderer>(load(8));
        auto* disabled = CastWithClassTest<MeshRenderer>(load(12));
        ASSERT_NE(shown, nullptr);
        ASSERT_NE(inactive, nullptr);
        ASSERT_NE(disabled, nullptr);
        EXPECT_NE(CastWithClassTest<Pipeline>(load(13)), nullptr);
        Object* pipelineManager = load(14);
        EXPECT_NE(CastWithClassTest<PipelineManager>(pipelineManager), nullptr);
        // Checked before the update pass: the renderer on the inactive object must not even have
        // been queued.
        EXPECT_FALSE(inactive->IsQueuedForUpdate());
        UpdateQueuedRenderers();
        EXPECT_EQ(SceneRenderers(), std::vector<BaseRenderer*>{shown});
        EXPECT_FALSE(disabled->GetEnabled());
        EXPECT_EQ(shown->GetLightmapIndex(), 3);
        // The filter handed its mesh over after loading.
        ASSERT_NE(shown->GetCachedMesh(), nullptr);
        EXPECT_STREQ(shown->GetCachedMesh()->GetName(), "Quad");
        // The capture was opened before the first load, so this covers the legacy objects too.
        EXPECT_EQ(capture.Count(), 0u);
        // These objects came from the level and not from MakeGameObject, so EndWorld does not know
        // them and the test destroys them itself.
        for (int localID : {1, 5, 9})
            DestroyObjectLocked(load(localID));
        DestroyObjectLocked(pipelineManager);
        DestroyObjectLocked(load(20));
    }
    SetBaseDirectory("");
}

TEST_F(RendererTest, MeshRenderersStoreTheRendererLayout)
{
    MeshRenderer& renderer = MakeMeshObject(nullptr);
    TypeTree tree;
    // The transfer visits the renderer's fields and records their names, types and flags in the
    // tree.
    TypeTreeTransfer transfer(tree, 0, &renderer, sizeof(MeshRenderer));
    renderer.DoTypeTreeTransfer(transfer);
    // The stored type is named after the base class, although the object is a MeshRenderer.
    EXPECT_EQ(tree.m_Type, "Renderer");
    const StoredField expected[] = {
        {"m_Enabled", "bool", 1},
        {"m_CastShadows", "bool", 0},
        {"m_ReceiveShadows", "bool", 0},
        {"m_LightmapIndex", "UInt8", 1},
        {"m_LightmapTilingOffset", "Vector4f", 1 | kTransferUsingFlowMappingStyle},
        {"m_Materials", "vector", 2},
        {"m_SubsetIndices", "vector", 1},
        {"m_StaticBatchRoot", "PPtr<Transform>", 1}};
    // After the component's own field.
    ASSERT_EQ(tree.m_Children.size(), std::size(expected) + 1);
    ExpectOwnFields(tree, expected);
}

TEST_F(RendererTest, AFilterStoredWithTheOldMeshFieldReadsItsMesh)
{
    Mesh* mesh = Keep(MakeQuadMesh(1, kRed));
    MeshFilter& filter = *MakeGameObject({"MeshFilter"}).QueryComponent<MeshFilter>();
    filter.SetSharedMesh(mesh);
    // Written with the present layout. Only the tree describing the bytes is changed below, so the
    // same data then passes for a filter with the old field.
    const std::vector<UInt8> bytes = serializetest::WriteObject(filter);
    TypeTree tree = serializetest::GenerateTypeTree(filter);
    for (TypeTree& child : tree.m_Children)
    {
        if (child.m_Name == "m_Mesh")
        {
            // Both name and type change, since the old field differed in both. A reader that
            // matched fields by their present name alone would find no mesh.
            child.m_Name = "m_LodMesh";
            child.m_Type = "PPtr<LodMesh>";
        }
    }
    MeshFilter* loaded = NewObject<MeshFilter>();
    ASSERT_TRUE(serializetest::ReadObjectTolerantly(*loaded, tree, bytes));
    // Compared by instance ID, which shows that the reference itself was read.
    EXPECT_EQ(loaded->GetSharedMesh().GetInstanceID(), mesh->GetInstanceID());
    // Made without a game object and so not on the world's list; the test has to destroy it.
    DestroyObjectLocked(loaded);
}
