#pragma once
// Cameras on game objects of their own, a recording stand-in for the render
// manager with an 800 x 600 window, and the clean-up of what a test made.

#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraManager.h"
#include "Runtime/Filters/BaseRenderer.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Serialize/TypeTree.h"

#include "Runtime/Serialize/TransferFunctions/TypeTreeTransfer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class GfxDevice;
namespace ShaderLang
{
class GfxPassDevice;
class GLShaderDevice;
} // namespace ShaderLang

namespace cameratest
{
// An axis-aligned box of one material in world space, drawn in immediate mode.
class BoxRenderer : public BaseRenderer
{
public:
    BoxRenderer(Material* material, const AABB& box, int layer)
        : BaseRenderer(kRendererMesh), m_Material(material), m_Box(box), m_Layer(layer)
    {
    }
    void Render(int, const ChannelAssigns&) override;
    void GetWorldPositionAndRotation(Vector3f&, Quaternionf&) const override {}
    void GetWorldAndUnscaledMatrix(Matrix4x4f& world, Matrix4x4f& inverse) const override
    {
        world = Matrix4x4f::identity;
        inverse = Matrix4x4f::identity;
    }
    void GetWorldMatrix(Matrix4x4f& world) const override { world = Matrix4x4f::identity; }
    void GetWorldAABB(AABB& out) const override { out = m_Box; }
    void GetLocalAABB(AABB& out) const override { out = m_Box; }
    void UpdateTransformInfo(VisibleNode&, int) override {}
    int GetLayer() const override { return m_Layer; }
    int GetMaterialCount() const override { return 1; }
    PPtr<Material> GetMaterial(int) const override { return PPtr<Material>(m_Material); }

private:
    Material* m_Material;
    AABB m_Box;
    int m_Layer;
};

// Logs "<label> OnPreCull", "<label> OnPreRender" and "<label> OnPostRender"
// into one log shared by all; an action, when set, runs at its message.
class CameraMessageLog : public Component
{
    MIVRA_DECLARE_OBJECT_CLASS(CameraMessageLog, Component, 195)
    CameraMessageLog(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}
    static void InitializeClass();
    static void CleanupClass() {}

    void OnPreCull() { Heard("OnPreCull", onPreCull); }
    void OnPreRender() { Heard("OnPreRender", onPreRender); }
    void OnPostRender() { Heard("OnPostRender", onPostRender); }

    static std::vector<std::string>& Log();

    std::string label;
    std::function<void()> onPreCull;
    std::function<void()> onPreRender;
    std::function<void()> onPostRender;

private:
    void Heard(const char* message, const std::function<void()>& action);
};

// Like the render manager, it forgets its current camera when that leaves.
class RecordingCameraManager : public CameraManager
{
public:
    void AddCamera(Camera& camera) override;
    void RemoveCamera(Camera& camera) override;
    Rectf GetWindowRect() const override { return window; }
    Rectf GetWindowViewportRect() const override { return windowViewport; }
    Camera* GetCurrentCamera() const override { return current; }
    void SetCurrentCamera(Camera* camera) override { current = camera; }

    Rectf window{0, 0, 800, 600};
    Rectf windowViewport{0, 0, 800, 600};
    Camera* current = nullptr;
    std::vector<Camera*> cameras;
    int additions = 0;
    int removals = 0;
};

// The graphics device on the batch-mode context, with shaders compiled for
// it and passes applied to it; the test suite asks for that context before
// the first start.
class TestGfxDevice
{
public:
    TestGfxDevice();
    ~TestGfxDevice();
    // Null when the device could not start.
    GfxDevice* Start();
    void Stop();

private:
    std::unique_ptr<ShaderLang::GfxPassDevice> m_PassDevice;
    std::unique_ptr<ShaderLang::GLShaderDevice> m_ShaderDevice;
};

// The object's stored layout, as its class describes it.
template <class T> TypeTree ObjectTypeTree(T& object)
{
    TypeTree tree;
    TypeTreeTransfer transfer(tree, 0, &object, sizeof(T));
    object.DoTypeTreeTransfer(transfer);
    return tree;
}

class CameraTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // An active game object with a transform and the components.
    GameObject& MakeGameObject(std::initializer_list<const char*> components);
    Camera& MakeCamera();

    RecordingCameraManager manager;

private:
    std::vector<int> m_Made;
};
} // namespace cameratest
