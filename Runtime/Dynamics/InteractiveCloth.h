/*
 * Keeps two kinds of state side by side: serialized settings, which outlive any kit cloth, and the
 * marks m_Torn and m_MeshBuiltFrom, which describe the cloth last built. The getters return the
 * stored settings, so they answer the same with or without a live cloth. Attachments are held as
 * ClothAttachment records and become real when CreateCloth runs.
 */
#pragma once
// The free cloth: made from its own mesh, carried into world space once at
// creation, simulated in the main scene where it collides, attaches to
// colliders, takes forces and may tear. While paused it is static and
// collides with nothing.

#include "Runtime/Dynamics/Cloth.h"

class Collider;

// One serialized attachment. A record whose collider is missing or has no shape stays in the list
// but has no effect on the cloth being built.
struct ClothAttachment
{
    PPtr<Collider> m_Collider;
    bool m_TwoWayInteraction = false;
    bool m_Tearable = false;

    static const char* GetTypeString() { return "ClothAttachment"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Collider, "m_Collider");
        transfer.Transfer(m_TwoWayInteraction, "m_TwoWayInteraction");
        transfer.Transfer(m_Tearable, "m_Tearable");
    }
};

class InteractiveCloth : public Cloth
{
    MIVRA_DECLARE_OBJECT_CLASS(InteractiveCloth, Cloth, 160)
    MIVRA_DECLARE_SERIALIZE()

    InteractiveCloth(BaseAllocator* allocator, ObjectCreationMode mode);

    void OnAfterLoad(int mode) override;
    void ResetToDefaults() override;
    void FixedUpdate() override;
    void ProcessMeshData() override;
    void Pause() override;
    void Resume() override;
    void CreateCloth() override;

    void SetMesh(PPtr<Mesh> mesh);
    PPtr<Mesh> GetMeshReference() const { return m_Mesh; }
    void SetFriction(float value);
    float GetFriction() const { return m_Friction; }
    void SetDensity(float value);
    float GetDensity() const { return m_Density; }
    void SetPressure(float value);
    float GetPressure() const { return m_Pressure; }
    void SetCollisionResponse(float value);
    float GetCollisionResponse() const { return m_CollisionResponse; }
    void SetTearFactor(float value);
    float GetTearFactor() const { return m_TearFactor; }
    void SetAttachmentTearFactor(float value);
    float GetAttachmentTearFactor() const { return m_AttachmentTearFactor; }
    void SetAttachmentResponse(float value);
    float GetAttachmentResponse() const { return m_AttachmentResponse; }
    bool IsTorn() const { return m_Torn; }
    // Editing the list through this reference neither marks the object dirty nor touches the live
    // cloth; the entries are read at the next CreateCloth.
    std::vector<ClothAttachment>& GetAttachedColliders() { return m_AttachedColliders; }

    void AddForceAtPosition(const Vector3f& force, const Vector3f& position, float radius, int mode);
    void AttachToCollider(Collider* collider, bool tearable, bool twoWay);
    void DetachFromCollider(Collider* collider);

private:
    void CheckTearing();
    // Stores a changed value and marks the settings changed.
    void StoreSetting(float& field, float value);

    float m_Friction = 0.5f;
    float m_Density = 1.0f;
    float m_Pressure = 0.0f;
    float m_CollisionResponse = 0.0f;
    float m_AttachmentTearFactor = 0.5f;
    float m_AttachmentResponse = 0.2f;
    float m_TearFactor = 0.0f;
    std::vector<ClothAttachment> m_AttachedColliders;
    // Not serialized. Set by CheckTearing and cleared by CreateCloth; while it is set, SetPressure
    // keeps the pressure flag off.
    bool m_Torn = false;
    // Instance id of the mesh CreateCloth last used. SetMesh returns early on a match, and
    // OnAfterLoad rebuilds a live cloth on a mismatch.
    SInt32 m_MeshBuiltFrom = 0;
};
