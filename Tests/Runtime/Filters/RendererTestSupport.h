#pragma once
// Game objects with a transform, a mesh filter and a mesh renderer in a
// scene of their own, meshes of coloured squares, and the clean-up.

#include "Runtime/Camera/Scene.h"
#include "Runtime/Filters/MeshFilter.h"
#include "Runtime/Filters/MeshRenderer.h"
#include "Runtime/GfxDevice/VertexBufferSource.h"
#include "Runtime/GfxDevice/opengl/VBO.h"
#include "Runtime/Serialize/TypeTree.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <span>
#include <vector>

namespace renderertest
{
struct Rgb
{
    std::uint8_t r, g, b;
};

// Counts the visibility messages its game object receives, and asks for
// OnWillRenderObject as a script with that method does.
class VisibilityListener : public Component
{
    MIVRA_DECLARE_OBJECT_CLASS(VisibilityListener, Component, 195)
    VisibilityListener(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}
    static void InitializeClass();
    UInt32 GetSupportedMessages() override { return kSupportsWillRenderObject; }

    void BecameVisible() { ++visible; }
    void BecameInvisible() { ++invisible; }
    void WillRenderObject() { ++willRender; }

    int visible = 0;
    int invisible = 0;
    int willRender = 0;
};

// Vertex buffers in plain memory (NullVBO), readable after skinning.
class MemoryBuffers : public VertexBufferSource
{
public:
    VBO* CreateVBO() override;
    void DeleteVBO(VBO* vbo) override;
};

// `quads` squares side by side filling [-0.5, 0.5]^2 at z 0, facing +z, in
// one colour, as one triangle list.
Mesh* MakeQuadMesh(int quads, Rgb color);

struct StoredField
{
    const char* name;
    const char* type;
    TransferMetaFlags flags;
};

// The last fields of the type tree, after those of the base classes.
void ExpectOwnFields(const TypeTree& tree, std::span<const StoredField> expected);

// The scene and what a test made in it.
class RendererWorld
{
public:
    void BeginWorld();
    void EndWorld();

    // Active, named, with a transform and the components.
    GameObject& MakeGameObject(std::initializer_list<const char*> components, const char* name = "Object");
    // A game object with a mesh filter showing the mesh and a mesh renderer.
    MeshRenderer& MakeMeshObject(Mesh* mesh, const Vector3f& position = Vector3f::zero,
                                 const Vector3f& scale = Vector3f::one);
    Mesh* Keep(Mesh* mesh)
    {
        m_Meshes.push_back(mesh);
        return mesh;
    }
    // The registered renderers in the scene's order.
    std::vector<BaseRenderer*> SceneRenderers() const;

    Mivra::Scene* scene = nullptr;

private:
    std::vector<GameObject*> m_Made;
    std::vector<Mesh*> m_Meshes;
};

class RendererTest : public ::testing::Test, public RendererWorld
{
protected:
    void SetUp() override { BeginWorld(); }
    void TearDown() override { EndWorld(); }
};
} // namespace renderertest
