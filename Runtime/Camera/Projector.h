#pragma once
// A component that projects a material onto the renderers inside its own
// frustum (an orthographic box or a perspective pyramid along its +z axis).
// While enabled it is one of the render manager's renderables; each camera
// that renders the scene has it draw every touched renderer once more with
// each pass of its material, handing the material three matrices from the
// renderer's object space into projector space.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Math/BitField.h"
#include "Runtime/Math/Matrix4x4.h"

class Material;

class Projector : public Behaviour, public Renderable
{
    MIVRA_DECLARE_OBJECT_CLASS(Projector, Behaviour, 119)
    MIVRA_DECLARE_SERIALIZE()

    // The queue of materials at the default queue, so that projections draw
    // after the opaque geometry they fall on.
    static constexpr int kDefaultProjectorQueue = 2501;

    Projector(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Projector() override;

    static void InitializeClass();
    static void CleanupClass() {}

    void ResetToDefaults() override;
    void RenderRenderable() override;

    // P: the orthographic or perspective projection, looking down -z.
    Matrix4x4f GetProjectionMatrix() const;
    // P x S(1, 1, -1) x the transform's world-to-local matrix without scale.
    Matrix4x4f GetWorldToClipMatrix() const;
    // The bases of "_Projector", "_ProjectorDistance" and "_ProjectorClip".
    void GetProjectorMatrices(Matrix4x4f& projector, Matrix4x4f& distance, Matrix4x4f& clip) const;

    // The setters store the value and mark the object dirty.
    float GetNearClipPlane() const { return m_NearClipPlane; }
    void SetNearClipPlane(float value);
    float GetFarClipPlane() const { return m_FarClipPlane; }
    void SetFarClipPlane(float value);
    float GetFieldOfView() const { return m_FieldOfView; }
    void SetFieldOfView(float value);
    float GetAspectRatio() const { return m_AspectRatio; }
    void SetAspectRatio(float value);
    bool GetOrthographic() const { return m_Orthographic; }
    void SetOrthographic(bool value);
    float GetOrthographicSize() const { return m_OrthographicSize; }
    void SetOrthographicSize(float value);
    std::uint32_t GetIgnoreLayers() const { return m_IgnoreLayers.m_Bits; }
    void SetIgnoreLayers(std::uint32_t layers);
    // Null when unset or not loadable.
    Material* GetMaterial() const;
    // Not marked dirty; the render queue waits for the next registration.
    void SetMaterial(Material* material);

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    float m_NearClipPlane = 0.1f;
    float m_FarClipPlane = 100.0f;
    float m_FieldOfView = 60.0f;
    float m_AspectRatio = 1.0f;
    bool m_Orthographic = false;
    float m_OrthographicSize = 10.0f;
    BitField m_IgnoreLayers{0};
    PPtr<Material> m_Material;
};
