/*
 * Exercises renderer state, matrix stacks, field layouts and viewport mathematics, first on their
 * own and, for matrices and viewports, then through a GL device. Intermediate renderers draw
 * through a replaced function that records each call in a shared list, which is emptied before
 * each of their tests. Field layouts go through registering, computing, and then creating,
 * migrating and freeing a block, while a live counter shows whether objects in the block are built
 * and destroyed in pairs. The device tests save and restore through global matrix stacks, so each
 * save must be matched by a restore before the next test relies on them.
 */
#include "External/shaderlang/Library/PropertySheet.h"
#include "Runtime/Camera/CameraManager.h"
#include "Runtime/Camera/FieldLayoutRegistry.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/MatrixStack.h"
#include "Runtime/Camera/ViewportUtility.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/MaterialPropertyBlock.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Tests/Runtime/Camera/StubRenderer.h"
#include "Tests/Runtime/GfxDevice/opengl/GfxDeviceFixture.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace
{
constexpr const char* kIndexError = "Lightmap index must be less than 256";

// Indices 0 to 254 are kept, but 254 does not count as lightmapped. 255 and -1 both mean no index
// and read back as -1 without a message. 256 and -2 are out of range: they are reported once and
// also read back as -1.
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
        StubRenderer renderer;
        // Starts from a valid index, so a rejected one must be seen to reset the value to -1 and
        // not leave the 7 in place. The log capture begins after this call and counts just the one
        // under test.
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
    StubRenderer renderer;
    EXPECT_EQ(renderer.GetLightmapIndex(), -1);
    EXPECT_EQ(renderer.m_LightmapTilingOffset, Vector4f(1, 1, 0, 0));
    EXPECT_TRUE(renderer.m_CastShadows);
    EXPECT_TRUE(renderer.m_ReceiveShadows);
    EXPECT_FALSE(renderer.IsVisible());
    EXPECT_FALSE(renderer.ApplyCustomProperties(0));
    // Without an override a material slot draws the sub-mesh of the same number.
    EXPECT_EQ(renderer.GetSubsetIndex(3), 3);
    EXPECT_EQ(renderer.GetSceneNode().staticIndex, -1);
    EXPECT_EQ(renderer.GetSceneNode().renderer, &renderer);
    // A new renderer is in no scene list until something adds it.
    EXPECT_FALSE(renderer.GetSceneNode().link.IsInList());
}

struct Draw
{
    Mesh* mesh;
    int subMesh;
};
// At namespace scope because the recording function captures nothing and can reach only static
// storage.
std::vector<Draw> s_Draws;

class IntermediateRendererTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        StartObjectModel<Mesh, Shader, Material>();
        // Replaces the real drawing for the whole suite, so a test can see which mesh and sub-mesh
        // a render call ends up with.
        IntermediateRenderer::SetSubMeshDrawFunction(
            [](const ChannelAssigns&, Mesh& mesh, int subMesh) {
                s_Draws.push_back({&mesh, subMesh});
            });
    }
    void SetUp() override { s_Draws.clear(); }

    // Two sub-meshes make 0 and 1 the valid indices. The bounds are off centre and differ on each
    // axis, so a lost translation or swapped extent shows. The caller destroys the mesh.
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

// Layers run from 0 to 31, so 32 and -1 become 0. The mesh has two sub-meshes, so 5 and -1 become
// 0. Each value is corrected alone: the valid one beside it stays as given.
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
        // The mask is one bit shifted by the layer, which is defined only for layers below 32;
        // hence the correction in the constructor.
        EXPECT_EQ(renderer.GetLayerMask(), 1u << c.usedLayer);
        EXPECT_EQ(renderer.GetSceneNode().layer, c.usedLayer);
        EXPECT_TRUE(renderer.m_CastShadows);
        EXPECT_FALSE(renderer.m_ReceiveShadows);
        // The list is shared by all cases, and the check below wants exactly one draw from this
        // one.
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
    // The node and its visible node point at each other; both belong to the renderer, so no scene
    // has to supply one.
    EXPECT_EQ(node.visibleNode->sceneNode, &node);
    EXPECT_EQ(node.visibleNode->transformType, 1);
    EXPECT_EQ(node.visibleNode->invScale, 1.0f);
    EXPECT_EQ(node.visibleNode->localAABB, mesh->m_LocalAABB);
    // The local centre (1, 0, 0) moved by 10 gives 11; a translation leaves the extents alone.
    EXPECT_EQ(node.worldAABB, AABB(Vector3f(11, 0, 0), Vector3f(1, 2, 3)));
    EXPECT_EQ(renderer.GetRendererType(), kRendererIntermediate);
    // The single slot is counted even though no material was given.
    EXPECT_EQ(renderer.GetMaterialCount(), 1);
    DestroyObjectNoLock(mesh);
}

TEST_F(IntermediateRendererTest, WithoutMeshOrAfterItsDestructionDrawsNothing)
{
    IntermediateRenderer noMesh(Translation(Vector3f(4, 5, 6)), nullptr, {}, 0, true, true, 3);
    // With no mesh the bounds shrink to a point at the matrix position, and the sub-mesh index of
    // 3 has nothing to be checked against.
    EXPECT_EQ(noMesh.GetSceneNode().worldAABB, AABB(Vector3f(4, 5, 6), Vector3f::zero));
    noMesh.Render(0, ChannelAssigns());

    Mesh* mesh = MakeMesh();
    IntermediateRenderers list{new IntermediateRenderer(Matrix4x4f::identity, mesh, {}, 0, true, true, 1)};
    DestroyObjectNoLock(mesh);
    // The renderer does not keep a bare pointer: once the mesh is destroyed it reads as null, so
    // rendering and asking for bounds must cope with that.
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
    // The loop number serves as layer, so a surviving renderer can be told by it. The null entry
    // added afterwards checks that clearing accepts one.
    for (int i = 0; i < 5; ++i)
        list.push_back(new IntermediateRenderer(Matrix4x4f::identity, nullptr, {}, i, true, true, 0));
    list.push_back(nullptr);
    IntermediateRenderer* kept = list[1];
    // Clearing has to keep the vector's storage, so refilling the list does not allocate again.
    const size_t capacity = list.capacity();
    ClearIntermediateRenderers(list, 2);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1], kept);
    EXPECT_EQ(kept->GetLayer(), 1);
    // An index past the end changes nothing; it must neither grow the list nor touch the two
    // renderers left.
    ClearIntermediateRenderers(list, 5);
    EXPECT_EQ(list.size(), 2u);
    ClearIntermediateRenderers(list, 0);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.capacity(), capacity);
}

TEST_F(IntermediateRendererTest, AKeptRendererIsSetUpAgainOnlyOnceItsListLetItGo)
{
    Mesh* mesh = MakeMesh();
    IntermediateRenderers list;
    {
        // In an inner scope so that the keeper is destroyed while the list still holds renderers.
        KeptIntermediateRenderers kept;
        IntermediateRenderer* first = kept.Take(Translation(Vector3f(10, 0, 0)), mesh, {}, 3, true, true, 1);
        first->SetLightmapIndex(2);
        list.push_back(first);
        // The list lets its hold go, which leaves the keeper as the only holder and makes the
        // renderer free for reuse.
        ClearIntermediateRenderers(list, 0);

        // Goes back to the first kept renderer, so the next Take considers it before making
        // another.
        kept.Rewind();
        IntermediateRenderer* again = kept.Take(Matrix4x4f::identity, nullptr, {}, 5, false, false, 0);
        EXPECT_EQ(again, first);
        EXPECT_EQ(again->GetLayer(), 5);
        EXPECT_EQ(again->GetSceneNode().layer, 5);
        // Reuse must reset what was set after construction as well: the lightmap index of 2 must
        // not carry over.
        EXPECT_EQ(again->GetLightmapIndex(), -1);
        EXPECT_FALSE(again->m_CastShadows);
        EXPECT_EQ(again->GetMesh(), nullptr);
        EXPECT_EQ(again->GetSceneNode().worldAABB, AABB(Vector3f::zero, Vector3f::zero));
        list.push_back(again);

        // The list still holds it: a new one takes its place.
        kept.Rewind();
        IntermediateRenderer* replacement = kept.Take(Matrix4x4f::identity, mesh, {}, 7, true, true, 0);
        EXPECT_NE(replacement, again);
        // The renderer still in the list keeps its old setup; changing it in place would alter a
        // draw already queued.
        EXPECT_EQ(again->GetLayer(), 5);
        list.push_back(replacement);
    }
    // The keeper is gone first; the list lets the last holds go.
    EXPECT_EQ(list[1]->GetLayer(), 7);
    // The last hold on each renderer goes here, before the mesh is destroyed.
    ClearIntermediateRenderers(list, 0);
    DestroyObjectNoLock(mesh);
}

TEST_F(IntermediateRendererTest, BlocksComeBackToThePool)
{
    IntermediateRenderer* first =
        new IntermediateRenderer(Matrix4x4f::identity, nullptr, {}, 0, true, true, 0);
    delete first;
    IntermediateRenderer* second =
        new IntermediateRenderer(Matrix4x4f::identity, nullptr, {}, 0, true, true, 0);
    // Nothing else is allocated between the delete and the new, so the freed block is the next one
    // handed out.
    EXPECT_EQ(second, first);
    delete second;
}

TEST_F(IntermediateRendererTest, APropertyBlockGoesToTheMaterialWhileItResolves)
{
    Material* material = NewObject<Material>();
    FastPropertyName shininess;
    shininess.Init("_Shininess");
    MaterialPropertyBlock* block = MaterialPropertyBlock::Create();
    block->AddFloat(shininess, 0.25f);

    IntermediateRenderer withoutBlock(Matrix4x4f::identity, nullptr, material, 0, true, true, 0);
    // A renderer without a block has nothing to apply and says so by returning false, although its
    // material exists.
    EXPECT_FALSE(withoutBlock.HasPropertyBlock());
    EXPECT_FALSE(withoutBlock.ApplyCustomProperties(0));
    // On the heap, because ClearIntermediateRenderers lets go of the list's renderers at the end.
    IntermediateRenderers list{
        new IntermediateRenderer(Matrix4x4f::identity, nullptr, material, 0, true, true, 0)};
    list[0]->SetPropertyBlock(block);
    // The renderer holds the block from here on.
    block->Release();
    // Applying writes the block's value into the material itself, which is why the material can be
    // asked for it afterwards.
    EXPECT_TRUE(list[0]->ApplyCustomProperties(0));
    EXPECT_EQ(material->GetFloat(shininess), 0.25f);
    DestroyObjectNoLock(material);
    // The block is still held, but its target is gone, so the call has to refuse instead of
    // writing into a destroyed material.
    EXPECT_FALSE(list[0]->ApplyCustomProperties(0));
    ClearIntermediateRenderers(list, 0);
}

// Moves along x only, so a single number identifies a matrix and can be read back from its
// position.
Matrix4x4f Translation(float x)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(x, 0, 0));
    return m;
}

// Push stores the given matrix in the current slot and moves one level up, so Pop gives back that
// matrix and not the one before it. After pushing 1 and 2, the 9 set on top is lost, the first Pop
// gives 2 and the second 1. PushCopy saves the top as it is: 1 times 3 gives a position of 4, and
// Pop returns to 1.
TEST(MatrixStackTest, PushPopRestoresInReverseOrder)
{
    MatrixStack stack;
    EXPECT_EQ(stack.GetDepth(), 1);
    EXPECT_TRUE(stack.GetTop().IsIdentity(1e-6f));
    stack.Push(Translation(1));
    stack.Push(Translation(2));
    stack.SetTop(Translation(9));
    stack.Pop();
    EXPECT_EQ(stack.GetTop().GetPosition().x, 2);
    stack.Pop();
    EXPECT_EQ(stack.GetTop().GetPosition().x, 1);

    stack.PushCopy();
    stack.MultiplyTop(Translation(3));
    EXPECT_EQ(stack.GetTop().GetPosition().x, 4);
    stack.LoadIdentity();
    EXPECT_TRUE(stack.GetTop().IsIdentity(1e-6f));
    stack.Pop();
    EXPECT_EQ(stack.GetTop().GetPosition().x, 1);
}

// The stack starts at depth 1 and holds 16 levels, so fifteen saves fit and the sixteenth is
// refused with a message.
TEST(MatrixStackTest, SixteenSavesInARowAndAPopWithoutASave)
{
    MatrixStack stack;
    LogCapture log;
    for (int i = 1; i <= 16; ++i)
        stack.Push(Translation(static_cast<float>(i)));
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_TRUE(log.Contains("Matrix stack full depth reached"));
    EXPECT_EQ(stack.GetDepth(), 16);
    // The refused sixteenth save stored nothing: the first restore gives the fifteenth.
    stack.Pop();
    EXPECT_EQ(stack.GetTop().GetPosition().x, 15);
    stack.PushCopy();
    // The Pop above left room for one save. The first copy takes it, and this second one is
    // refused and logs the second message.
    stack.PushCopy();
    EXPECT_EQ(log.Count(), 2u);

    MatrixStack fresh;
    log.Clear();
    // Popping at depth 1 reports and leaves the depth and the bottom matrix alone, so the top
    // stays readable.
    fresh.Pop();
    EXPECT_TRUE(log.Contains("Matrix stack empty"));
    EXPECT_EQ(fresh.GetDepth(), 1);
    EXPECT_TRUE(fresh.GetSlot(0).IsIdentity(1e-6f));
}

// The first number tells types apart when a field is looked up by type, and the second is the
// alignment. These plain types have no move or destroy function.
const FieldType kFloatType{1, alignof(float)};
const FieldType kIntType{2, alignof(int)};
const FieldType kDoubleType{3, alignof(double)};

struct Counted
{
    // Counted by hand in the functions below, not in constructors, so each function that builds or
    // destroys one in a block must keep the balance.
    static int live;
    std::string text = "made";
};
int Counted::live = 0;
// The first function moves a value into raw memory, the second destroys one. Moving leaves the
// source alive, so the source still needs its own destroy call: a full move counts +1 and then -1.
const FieldType kStringType{4, alignof(Counted),
                            [](void* destination, void* source)
                            {
                                new (destination) Counted(std::move(*static_cast<Counted*>(source)));
                                ++Counted::live;
                            },
                            [](void* field)
                            {
                                static_cast<Counted*>(field)->~Counted();
                                --Counted::live;
                            }};
// Builds the object in the block's raw memory. The block owns that memory, so the object is ended
// by the destroy function and not by delete.
void ConstructCounted(void* field)
{
    new (field) Counted;
    ++Counted::live;
}

// Fields are laid out by order value, not by when they were registered. Sizes 4 and 16 share order
// 0 and take the first 20 bytes, so the field of order 5 starts at 20 and the total is 28.
TEST(FieldLayoutRegistryTest, OrdersByOrderValueAndPacks)
{
    FieldLayoutRegistry registry;
    registry.Register(3, kFloatType, 4, 0, nullptr);
    registry.Register(1, kFloatType, 8, 5, nullptr);
    registry.Register(2, kFloatType, 16, 0, nullptr);
    // Until the layout is computed, -1 marks both the size and the offsets as unknown.
    EXPECT_EQ(registry.GetTotalSize(), -1);
    EXPECT_EQ(registry.Find(1)->offset, -1);
    registry.ComputeLayout();
    EXPECT_EQ(registry.GetTotalSize(), 28);
    EXPECT_EQ(registry.Find(1)->offset, 20);
    const int first = registry.Find(3)->offset;
    const int second = registry.Find(2)->offset;
    // Fields of equal order may come in either sequence, so both packings are accepted: 4 bytes
    // then 16, or 16 then 4.
    EXPECT_TRUE((first == 0 && second == 4) || (second == 0 && first == 16)) << first << " " << second;
    // The identifier exists but with another type, so a typed lookup must miss.
    EXPECT_EQ(registry.FindMatching(1, kIntType), nullptr);
    EXPECT_NE(registry.FindMatching(1, kFloatType), nullptr);
    EXPECT_EQ(registry.Find(7), nullptr);
}

TEST(FieldLayoutRegistryTest, AlignsEachFieldToItsType)
{
    FieldLayoutRegistry registry;
    registry.Register(1, kIntType, 1, 0, nullptr);
    registry.Register(2, kDoubleType, 8, 1, nullptr);
    registry.ComputeLayout();
    // The first field ends at byte 1, and the double needs an offset divisible by 8, so seven
    // bytes stay unused and the total is 8 + 8 = 16.
    EXPECT_EQ(registry.Find(2)->offset, 8);
    EXPECT_EQ(registry.GetTotalSize(), 16);

    LogCapture log;
    const FieldType overAligned{5, 64};
    // An alignment of 64 is more than a block provides for; the field is refused with one message
    // and is not registered at all.
    registry.Register(3, overAligned, 64, 0, nullptr);
    EXPECT_EQ(registry.Find(3), nullptr);
    EXPECT_EQ(log.Count(), 1u);
}

// Follows one field of each kind through a migration: 1 is shared and keeps 42, 2 has another type
// and starts again at zero, 3 is moved with its text, and 4 is new and zeroed.
TEST(FieldLayoutRegistryTest, MigrationKeepsSharedFieldsAndConstructsTheRest)
{
    FieldLayoutRegistry oldLayout;
    oldLayout.Register(1, kIntType, 4, 0, nullptr);
    oldLayout.Register(2, kFloatType, 4, 1, nullptr);
    oldLayout.Register(3, kStringType, sizeof(Counted), 2, &ConstructCounted);
    oldLayout.ComputeLayout();
    FieldBlock block = nullptr;
    ASSERT_TRUE(FieldLayoutRegistry::CreateBlock(block, oldLayout));
    // A field without a constructor starts as zero bytes; the string field had its constructor
    // run, hence one live object.
    EXPECT_EQ(*reinterpret_cast<int*>(block + oldLayout.Find(1)->offset), 0);
    EXPECT_EQ(Counted::live, 1);
    *reinterpret_cast<int*>(block + oldLayout.Find(1)->offset) = 42;
    *reinterpret_cast<float*>(block + oldLayout.Find(2)->offset) = 2.5f;
    // Differs from the default text, so a field that was built anew instead of moved would show up
    // after the migration.
    reinterpret_cast<Counted*>(block + oldLayout.Find(3)->offset)->text = "kept";

    // A new field in front, and field 2 changes its type.
    FieldLayoutRegistry newLayout;
    // Order -1 puts the double in front, so the shared fields also change their offsets and cannot
    // simply be left where they were.
    newLayout.Register(4, kDoubleType, 8, -1, nullptr);
    newLayout.Register(1, kIntType, 4, 0, nullptr);
    newLayout.Register(2, kIntType, 4, 1, nullptr);
    newLayout.Register(3, kStringType, sizeof(Counted), 2, &ConstructCounted);
    newLayout.ComputeLayout();
    // The block pointer is passed by reference and afterwards has the new layout; offsets from the
    // old one no longer apply to it.
    ASSERT_TRUE(FieldLayoutRegistry::MigrateBlock(block, oldLayout, newLayout));
    EXPECT_EQ(*reinterpret_cast<double*>(block + newLayout.Find(4)->offset), 0.0);
    EXPECT_EQ(*reinterpret_cast<int*>(block + newLayout.Find(1)->offset), 42);
    EXPECT_EQ(*reinterpret_cast<int*>(block + newLayout.Find(2)->offset), 0);
    EXPECT_EQ(reinterpret_cast<Counted*>(block + newLayout.Find(3)->offset)->text, "kept");
    // One object was built in the new block and the old one destroyed, so the count is back at
    // one. Two would mean a leaked source.
    EXPECT_EQ(Counted::live, 1);
    // Must be given the layout the block has now, since that tells where the string to destroy
    // lies. The pointer is cleared as well.
    FieldLayoutRegistry::FreeBlock(block, newLayout);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(Counted::live, 0);
}

TEST(FieldLayoutRegistryTest, BlocksNeedAComputedLayout)
{
    FieldLayoutRegistry registry;
    registry.Register(1, kIntType, 4, 0, nullptr);
    FieldBlock block = nullptr;
    LogCapture log;
    EXPECT_FALSE(FieldLayoutRegistry::CreateBlock(block, registry));
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(log.Count(), 1u);
    FieldLayoutRegistry computed;
    // Computing is what counts, not having fields: this empty registry is computed, so the refusal
    // below comes from the target layout.
    computed.ComputeLayout();
    EXPECT_FALSE(FieldLayoutRegistry::MigrateBlock(block, computed, registry));
}

TEST(ViewportUtilityTest, RoundViewportRect)
{
    struct Case
    {
        Rectf in;
        ViewportRect out;
    };
    // Halves round up, also below zero: 2.5 becomes 3, and -0.5 becomes 0 and not -1. A negative
    // size such as -3 becomes 0.
    const Case cases[] = {
        {Rectf(-1.2f, 2.5f, 10.4f, -3), {-1, 3, 10, 0}},
        {Rectf(0.49f, -0.5f, 0.5f, 0.49f), {0, 0, 1, 0}},
        {Rectf(0, 10, 100, 50), {0, 10, 100, 50}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoundViewportRect(c.in), c.out);
}

TEST(ViewportUtilityTest, PixelMatrixMapsTheCentreToTheClipOrigin)
{
    Matrix4x4f m;
    // The rectangle maps to -1 to 1 on both axes, so its middle lands on 0 and its far corner on
    // 1. y grows in the same direction on both sides.
    MakeOrthoMatrixForRect(Rectf(0, 0, 640, 480), m);
    const Vector3f clip = m.MultiplyPoint3(Vector3f(320, 240, 0));
    EXPECT_NEAR(clip.x, 0, 1e-6);
    EXPECT_NEAR(clip.y, 0, 1e-6);
    const Vector3f corner = m.MultiplyPoint3(Vector3f(640, 480, 0));
    EXPECT_NEAR(corner.x, 1, 1e-6);
    EXPECT_NEAR(corner.y, 1, 1e-6);
}

struct CameraSetup
{
    Matrix4x4f cameraToWorld;
    Matrix4x4f worldToClip;
    Matrix4x4f clipToWorld;
};

// A camera at (1, 2, 3) looking down -z, like the GL eye.
CameraSetup MakeCamera(bool orthographic)
{
    CameraSetup setup;
    setup.cameraToWorld.SetTranslate(Vector3f(1, 2, 3));
    Matrix4x4f projection;
    // Both projections have the same 4 to 3 shape as the 640 x 480 viewport used below.
    if (orthographic)
        projection.SetOrtho(-4, 4, -3, 3, 0.3f, 1000);
    else
        projection.SetPerspective(60, 4.0f / 3.0f, 0.3f, 1000);
    Matrix4x4f worldToCamera;
    Matrix4x4f::InvertGeneral(setup.cameraToWorld, worldToCamera);
    setup.worldToClip = projection * worldToCamera;
    // Inverts the product, so one matrix leads from clip space straight back to the world.
    Matrix4x4f::InvertGeneral(setup.worldToClip, setup.clipToWorld);
    return setup;
}

// Screen z is the distance along the view direction in world units, not a depth buffer value, so
// the same numbers hold for both projections. The point at z = -2 is 5 in front of the camera at z
// = 3, and the viewport's middle is (10 + 320, 20 + 240) = (330, 260).
TEST(ViewportUtilityTest, ProjectAndUnProjectAlongTheCameraAxis)
{
    const ViewportRect viewport{10, 20, 640, 480};
    for (bool orthographic : {false, true})
    {
        SCOPED_TRACE(orthographic);
        const CameraSetup camera = MakeCamera(orthographic);
        Vector3f screen;
        ASSERT_TRUE(
            CameraProject(Vector3f(1, 2, -2), camera.cameraToWorld, camera.worldToClip, viewport, screen));
        EXPECT_NEAR(screen.x, 330, 1e-3);
        EXPECT_NEAR(screen.y, 260, 1e-3);
        EXPECT_NEAR(screen.z, 5, 1e-5);

        Vector3f world;
        ASSERT_TRUE(CameraUnProject(Vector3f(330, 260, 10), camera.cameraToWorld, camera.clipToWorld,
                                    orthographic, viewport, world));
        EXPECT_NEAR(world.x, 1, 1e-3);
        EXPECT_NEAR(world.y, 2, 1e-3);
        // Ten units ahead of the camera at z = 3, looking down -z, is 3 - 10 = -7.
        EXPECT_NEAR(world.z, -7, 1e-3);

        // Off the axis the two are each other's inverse.
        ASSERT_TRUE(CameraUnProject(Vector3f(100, 400, 25), camera.cameraToWorld, camera.clipToWorld,
                                    orthographic, viewport, world));
        ASSERT_TRUE(CameraProject(world, camera.cameraToWorld, camera.worldToClip, viewport, screen));
        EXPECT_NEAR(screen.x, 100, 1e-2);
        EXPECT_NEAR(screen.y, 400, 1e-2);
        EXPECT_NEAR(screen.z, 25, 1e-3);
    }
}

TEST(ViewportUtilityTest, DegenerateProjectionsGiveAZeroPoint)
{
    const CameraSetup camera = MakeCamera(false);
    // Filled with fives so that a call which fails without writing its result is noticed.
    Vector3f out(5, 5, 5);
    // On the camera plane the clip w is 0.
    EXPECT_FALSE(
        CameraProject(Vector3f(4, 2, 3), camera.cameraToWorld, camera.worldToClip, {0, 0, 64, 64}, out));
    EXPECT_EQ(out, Vector3f::zero);
    out = Vector3f(5, 5, 5);
    // The viewport has no width, so a pixel position cannot be turned into a clip coordinate.
    EXPECT_FALSE(CameraUnProject(Vector3f(1, 1, 1), camera.cameraToWorld, camera.clipToWorld, false,
                                 {0, 0, 0, 64}, out));
    EXPECT_EQ(out, Vector3f::zero);
    const Matrix4x4f zero{};
    // An all-zero matrix gives a clip w of 0 for any input, so there is nothing to divide by.
    EXPECT_FALSE(CameraUnProject(Vector3f(1, 1, 1), camera.cameraToWorld, zero, false, {0, 0, 64, 64}, out));
}
// Compares exactly, without a tolerance, because saved and restored matrices should be copies and
// not recomputed values.
bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return std::equal(a.m_Data, a.m_Data + 16, b.m_Data);
}

// Makes the view, world and projection matrices from one number, so different numbers give states
// that differ in each of the three, and a stack mixed up with another is noticed.
class DeviceMatrices : public GfxDeviceGL
{
protected:
    // View, world and projection each made of the value.
    void Load(float value)
    {
        device->SetViewMatrix(Translation(value));
        Matrix4x4f world;
        world.SetScale(Vector3f(value, value, value));
        device->SetWorldMatrix(world);
        Matrix4x4f projection;
        projection.SetOrtho(-value, value, -1, 1, -1, 1);
        device->SetProjectionMatrix(projection);
    }
    struct Matrices
    {
        Matrix4x4f view, world, projection;
    };
    Matrices Current()
    {
        return {device->GetViewMatrix(), device->GetWorldMatrix(), device->GetProjectionMatrix()};
    }
    static void ExpectSame(const Matrices& a, const Matrices& b)
    {
        EXPECT_TRUE(SameMatrix(a.view, b.view));
        EXPECT_TRUE(SameMatrix(a.world, b.world));
        EXPECT_TRUE(SameMatrix(a.projection, b.projection));
    }
};

TEST_F(DeviceMatrices, SavesComeBackInReverseOrderAlsoIntoARenderTexture)
{
    for (const bool invert : {false, true})
    {
        SCOPED_TRACE(invert);
        // The second pass runs with projection inversion on. A restore that inverted the
        // projection once more would then differ from what was read before the save.
        device->SetInvertProjectionMatrix(invert);
        Load(1);
        const Matrices first = Current();
        SaveDeviceMatrices(*device);
        Load(2);
        const Matrices second = Current();
        SaveDeviceMatrices(*device);
        // A third state that is not saved, so the first restore has to change something to bring
        // the second back.
        Load(3);
        RestoreDeviceMatrices(*device);
        ExpectSame(Current(), second);
        RestoreDeviceMatrices(*device);
        ExpectSame(Current(), first);
    }
    device->SetInvertProjectionMatrix(false);

    LogCapture log;
    RestoreDeviceMatrices(*device);
    // Each pass above restored as often as it saved, so all three global stacks are at the bottom
    // and each reports once.
    EXPECT_EQ(log.Count(), 3u);
    EXPECT_TRUE(log.Contains("Matrix stack empty"));
    // Even then the device is given the bottom slot of each stack and so ends up with a defined
    // matrix.
    EXPECT_TRUE(SameMatrix(device->GetViewMatrix(), GetViewMatrixStack().GetSlot(0)));
    EXPECT_TRUE(SameMatrix(device->GetWorldMatrix(), GetWorldMatrixStack().GetSlot(0)));
}

// The least a camera manager needs here: a fixed window of 800 x 600 and no cameras.
class WindowOnly : public CameraManager
{
public:
    void AddCamera(Camera&) override {}
    void RemoveCamera(Camera&) override {}
    Rectf GetWindowRect() const override { return Rectf(0, 0, 800, 600); }
    Rectf GetWindowViewportRect() const override { return GetWindowRect(); }
    Camera* GetCurrentCamera() const override { return nullptr; }
    void SetCurrentCamera(Camera*) override {}
};

TEST_F(DeviceMatrices, ViewportsAndPixelMatricesReachTheDevice)
{
    // Reads the viewport back from the device, so the checks see what arrived there and not what
    // was asked for.
    auto viewport = [&]
    {
        int rect[4];
        device->GetViewport(rect);
        return ViewportRect{rect[0], rect[1], rect[2], rect[3]};
    };
    // The same rectangle as in the rounding test, now sent through the device: the negative height
    // arrives as 0.
    SetViewportRect(*device, Rectf(-1.2f, 2.5f, 10.4f, -3));
    EXPECT_EQ(viewport(), (ViewportRect{-1, 3, 10, 0}));

    Matrix4x4f pixels;
    MakeOrthoMatrixForRect(Rectf(0, 0, 640, 480), pixels);
    device->SetViewMatrix(Translation(5));
    // The last argument decides about the view: false leaves the translation by 5 in place, and
    // true replaces it with identity.
    LoadPixelMatrix(*device, Rectf(0, 0, 640, 480), false);
    EXPECT_TRUE(SameMatrix(device->GetProjectionMatrix(), pixels));
    EXPECT_TRUE(SameMatrix(device->GetViewMatrix(), Translation(5)));
    LoadPixelMatrix(*device, Rectf(0, 0, 640, 480), true);
    EXPECT_TRUE(SameMatrix(device->GetViewMatrix(), Matrix4x4f::identity));

    device->SetViewMatrix(Translation(5));
    LoadOrthoMatrix(*device, -1, 100);
    // The middle (0.5, 0.5) lands on the clip origin, so the projection spans 0 to 1 on both axes,
    // whatever the viewport's size in pixels.
    const Vector3f centre = device->GetProjectionMatrix().MultiplyPoint3(Vector3f(0.5f, 0.5f, 0));
    EXPECT_NEAR(centre.x, 0, 1e-6);
    EXPECT_NEAR(centre.y, 0, 1e-6);
    EXPECT_TRUE(SameMatrix(device->GetViewMatrix(), Matrix4x4f::identity));

    WindowOnly window;
    SetCameraManager(&window);
    LoadScreenPixelMatrix(*device);
    // The manager is a local object, so the global pointer is cleared before it goes out of scope;
    // the last check also needs it to be unset.
    SetCameraManager(nullptr);
    EXPECT_EQ(viewport(), (ViewportRect{0, 0, 800, 600}));
    MakeOrthoMatrixForRect(Rectf(0, 0, 800, 600), pixels);
    EXPECT_TRUE(SameMatrix(device->GetProjectionMatrix(), pixels));
    // Without a render manager the window is empty.
    LoadScreenPixelMatrix(*device);
    EXPECT_EQ(viewport(), (ViewportRect{0, 0, 0, 0}));
}
} // namespace
