/*
 * Sets up and clears away the small world that the renderer tests run in. BeginWorld has to come
 * first: it registers the object classes and puts a fresh scene into its manager slot, and the
 * objects made afterwards rely on both. Game objects and kept meshes are remembered in two lists,
 * which EndWorld walks to destroy them before the scene itself goes. A new renderer waits on the
 * update list, so a test calls UpdateQueuedRenderers before it looks for it among the scene's
 * renderers. The remaining helpers make test meshes, supply vertex buffers in memory and compare
 * the end of a type tree with a list of fields.
 */
#include "Tests/Runtime/Filters/RendererTestSupport.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culler.h"
#include "Runtime/Filters/LegacyFilterClasses.h"
#include "Runtime/Filters/Misc/LineRenderer.h"
#include "Runtime/Filters/Misc/TrailRenderer.h"
#include "Runtime/Filters/SkinnedMeshRenderer.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GfxDevice/opengl/NullVBO.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <iterator>

namespace renderertest
{
MIVRA_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(VisibilityListener, kConcreteClass,
                                            &VisibilityListener::InitializeClass, nullptr)

void VisibilityListener::InitializeClass()
{
    // Connects each message to its counting method once for the class. A message without a handler
    // here would leave its counter at zero however often it was sent.
    RegisterMessageHandler<&VisibilityListener::BecameVisible>(kBecameVisible);
    RegisterMessageHandler<&VisibilityListener::BecameInvisible>(kBecameInvisible);
    RegisterMessageHandler<&VisibilityListener::WillRenderObject>(kWillRenderObject);
}

VBO* MemoryBuffers::CreateVBO()
{
    return new NullVBO();
}

void MemoryBuffers::DeleteVBO(VBO* vbo)
{
    // The buffer was made as a NullVBO and is deleted through its base class, which relies on a
    // virtual destructor in VBO.
    delete vbo;
}

Mesh* MakeQuadMesh(int quads, Rgb color)
{
    Mesh* mesh = NewObject<Mesh>();
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<ColorRGBA32> colors;
    std::vector<UInt16> indices;
    // At least one quad is needed, as the width is a division by their number. Two quads give a
    // width of 0.5 and left edges at -0.5 and 0.
    const float width = 1.0f / static_cast<float>(quads);
    for (int q = 0; q < quads; ++q)
    {
        const float x0 = -0.5f + width * static_cast<float>(q);
        // Four vertices per quad, so quad 1 starts at 4. The indices have 16 bits, which limits a
        // mesh to 16384 quads.
        const auto base = static_cast<UInt16>(positions.size());
        for (const Vector3f& corner : {Vector3f(x0, -0.5f, 0), Vector3f(x0 + width, -0.5f, 0),
                                       Vector3f(x0 + width, 0.5f, 0), Vector3f(x0, 0.5f, 0)})
        {
            positions.push_back(corner);
            normals.emplace_back(0, 0, 1);
            colors.emplace_back(color.r, color.g, color.b, 255);
        }
        // The corners run counterclockwise seen from +z, and both triangles share the diagonal
        // from corner 0 to corner 2. Quad 1 gets 4, 5, 6, 4, 6, 7.
        for (int i : {0, 1, 2, 0, 2, 3})
            indices.push_back(static_cast<UInt16>(base + i));
    }
    // EXPECT rather than ASSERT, because ASSERT can only be used in functions returning void. The
    // mesh goes to the caller, who either passes it to Keep or destroys it.
    EXPECT_TRUE(mesh->SetVertices(positions.data(), positions.size()));
    EXPECT_TRUE(mesh->SetNormals(normals.data(), normals.size()));
    EXPECT_TRUE(mesh->SetColorsRGBA32(colors.data(), colors.size()));
    EXPECT_TRUE(mesh->SetIndicesUInt16(indices.data(), indices.size(), 0, false));
    return mesh;
}

void ExpectOwnFields(const TypeTree& tree, std::span<const StoredField> expected)
{
    // Without this check std::prev could step in front of the first child. A failing ASSERT leaves
    // this function only; the calling test goes on.
    ASSERT_GE(tree.m_Children.size(), expected.size());
    // Counts back from the end: with nine children and eight expected fields the comparison starts
    // at the second child.
    auto child = std::prev(tree.m_Children.end(), static_cast<std::ptrdiff_t>(expected.size()));
    for (const StoredField& field : expected)
    {
        SCOPED_TRACE(field.name);
        EXPECT_EQ(child->m_Name, field.name);
        EXPECT_EQ(child->m_Type, field.type);
        EXPECT_EQ(child->m_MetaFlag, field.flags);
        ++child;
    }
}

void RendererWorld::BeginWorld()
{
    // A class must be listed here before a test makes an object of it, whether by type or by class
    // name.
    StartObjectModel<GameObject, Transform, MeshFilter, MeshRenderer, Mesh, Mivra::Scene, Shader, Material,
                     Texture2D, LightmapSettings, BuildSettings, Filter, Pipeline, PipelineManager,
                     VisibilityListener, SkinnedMeshRenderer, LineRenderer, TrailRenderer, Camera,
                     DelayedCallManager>();
    FillManagerClassIDs(GetManagerTable());
    scene = NewObject<Mivra::Scene>();
    ASSERT_TRUE(SetManagerInSlot(kSceneSlot, scene));
}

void RendererWorld::EndWorld()
{
    Culler::FlushAll();
    // Game objects go before the meshes, so no filter or renderer made here still refers to a mesh
    // when it is destroyed. Whatever is in either list must not be destroyed by the test as well.
    for (GameObject* gameObject : m_Made)
        DestroyObjectLocked(gameObject);
    for (Mesh* mesh : m_Meshes)
        DestroyObjectLocked(mesh);
    // Deals with renderers still on the update list while the scene is in its slot.
    UpdateQueuedRenderers();
    // The slot is emptied first, so it does not point at a destroyed scene.
    SetManagerInSlot(kSceneSlot, nullptr);
    DestroyObjectLocked(scene);
}

GameObject& RendererWorld::MakeGameObject(std::initializer_list<const char*> components, const char* name)
{
    // The transform is made with the object, so callers name only the other components.
    GameObject* gameObject = CreateGameObjectWithComponents(name, {"Transform"});
    AddComponentsByClassName(*gameObject, components);
    m_Made.push_back(gameObject);
    return *gameObject;
}

MeshRenderer& RendererWorld::MakeMeshObject(Mesh* mesh, const Vector3f& position, const Vector3f& scale)
{
    GameObject& gameObject = MakeGameObject({"MeshFilter", "MeshRenderer"});
    gameObject.QueryComponent<Transform>()->SetLocalPosition(position);
    gameObject.QueryComponent<Transform>()->SetLocalScale(scale);
    // The mesh may be null. The renderer returned is still queued and joins the scene with the
    // next update pass.
    gameObject.QueryComponent<MeshFilter>()->SetSharedMesh(mesh);
    return *gameObject.QueryComponent<MeshRenderer>();
}

std::vector<BaseRenderer*> RendererWorld::SceneRenderers() const
{
    std::vector<BaseRenderer*> renderers;
    // A lambda without captures converts to the plain function pointer wanted here, so the vector
    // travels through the void pointer.
    scene->ForEachRenderer([](void* list, SceneNode& node, bool, int)
                           { static_cast<std::vector<BaseRenderer*>*>(list)->push_back(node.renderer); },
                           &renderers, nullptr, 0);
    return renderers;
}
} // namespace renderertest
