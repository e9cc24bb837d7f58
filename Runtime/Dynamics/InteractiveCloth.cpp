/*
 * Builds a kit cloth from the mesh and the stored settings and keeps the two in step. CreateCloth
 * releases the old cloth, fills a description, creates the new one and attaches the listed
 * colliders. The setters clamp and store a value and then update the live cloth; a new density, or
 * a tear factor that switches tearing on or off, rebuilds it instead. CheckTearing, run after the
 * base's fixed step and before the base processes mesh data, ends the pressure once the cloth has
 * torn.
 */
#include "Runtime/Dynamics/InteractiveCloth.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsKitCloth.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Filters/Mesh/LodMesh.h"

MIVRA_IMPLEMENT_OBJECT_CLASS(InteractiveCloth, kConcreteClass)

namespace
{
constexpr float kWakeCounter = 0.4f;

// Both parameters are bools, so a swapped pair compiles unnoticed: tearable comes first, as in
// AttachToCollider, while ClothAttachment declares the two the other way round.
std::uint32_t AttachmentFlags(bool tearable, bool twoWay)
{
    return (twoWay ? kKitClothAttachmentTwoWay : 0u) | (tearable ? kKitClothAttachmentTearable : 0u);
}
} // namespace

InteractiveCloth::InteractiveCloth(BaseAllocator* allocator, ObjectCreationMode mode) : Cloth(allocator, mode)
{
}

template <class TransferFunction> void InteractiveCloth::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Mesh, "m_Mesh");
    transfer.Transfer(m_Friction, "m_Friction");
    transfer.Transfer(m_Density, "m_Density");
    transfer.Transfer(m_Pressure, "m_Pressure");
    transfer.Transfer(m_CollisionResponse, "m_CollisionResponse");
    transfer.Transfer(m_AttachmentTearFactor, "m_AttachmentTearFactor");
    transfer.Transfer(m_AttachmentResponse, "m_AttachmentResponse");
    transfer.Transfer(m_TearFactor, "m_TearFactor");
    transfer.Transfer(m_AttachedColliders, "m_AttachedColliders");
}

MIVRA_IMPLEMENT_SERIALIZE(InteractiveCloth)

void InteractiveCloth::ResetToDefaults()
{
    Cloth::ResetToDefaults();
    m_Mesh = PPtr<Mesh>();
    m_Friction = 0.5f;
    m_Density = 1.0f;
    m_Pressure = 0.0f;
    m_CollisionResponse = 0.0f;
    m_AttachmentTearFactor = 0.5f;
    m_AttachmentResponse = 0.2f;
    m_TearFactor = 0.0f;
    m_AttachedColliders.clear();
}

// The object is marked dirty on every call, but m_SettingsChanged is raised only when the value
// differs. Setters called with their own field, as in OnAfterLoad, therefore raise it only if
// clamping altered the value.
void InteractiveCloth::StoreSetting(float& field, float value)
{
    SetDirty();
    if (!(value == field))
    {
        field = value;
        m_SettingsChanged = true;
    }
}

void InteractiveCloth::SetFriction(float value)
{
    StoreSetting(m_Friction, ClampClothSetting(value, false, true));
    if (m_Cloth != nullptr)
        m_Cloth->SetFriction(m_Friction);
}

void InteractiveCloth::SetDensity(float value)
{
    StoreSetting(m_Density, ClampClothSetting(value, true, false));
    // The comparison is with the live cloth's density, not the old field: after a load the field
    // already holds the new value, and only the kit still shows the difference.
    if (m_Cloth != nullptr && !(m_Cloth->GetDensity() == m_Density))
        CreateCloth();
}

void InteractiveCloth::SetPressure(float value)
{
    StoreSetting(m_Pressure, ClampClothSetting(value, false, false));
    // A torn cloth gets no pressure, though the value is stored. CreateCloth clears m_Torn and
    // applies it again.
    const bool on = m_Pressure > 0.0f && !m_Torn;
    if (m_Cloth != nullptr && on)
        m_Cloth->SetPressure(m_Pressure);
    SetKitFlag(kKitClothPressure, on);
}

void InteractiveCloth::SetCollisionResponse(float value)
{
    StoreSetting(m_CollisionResponse, ClampClothSetting(value, false, false));
    // Zero is not sent as a coefficient; clearing the two-way flag below switches the response
    // off.
    if (m_Cloth != nullptr && m_CollisionResponse > 0.0f)
        m_Cloth->SetCollisionResponseCoefficient(m_CollisionResponse);
    SetKitFlag(kKitClothCollisionTwoWay, m_CollisionResponse > 0.0f);
}

void InteractiveCloth::SetTearFactor(float value)
{
    StoreSetting(m_TearFactor, ClampClothSetting(value, false, false));
    if (m_Cloth == nullptr)
        return;
    // Whether a cloth can tear is settled when it is created, so crossing zero in either direction
    // needs a rebuild. Going from 0.5 to 0.8 only sends 1.8, since the kit's factor is the stored
    // one plus 1.
    const bool tearable = (m_Cloth->GetFlags() & kKitClothTearable) != 0;
    if ((m_TearFactor > 0.0f) != tearable)
        CreateCloth();
    else if (m_TearFactor > 0.0f)
        m_Cloth->SetTearFactor(m_TearFactor + 1.0f);
}

void InteractiveCloth::SetAttachmentTearFactor(float value)
{
    StoreSetting(m_AttachmentTearFactor, ClampClothSetting(value, false, false));
    if (m_Cloth != nullptr && m_AttachmentTearFactor > 0.0f)
        m_Cloth->SetAttachmentTearFactor(m_AttachmentTearFactor + 1.0f);
}

void InteractiveCloth::SetAttachmentResponse(float value)
{
    StoreSetting(m_AttachmentResponse, ClampClothSetting(value, false, true));
    if (m_Cloth != nullptr)
        m_Cloth->SetAttachmentResponseCoefficient(m_AttachmentResponse);
}

void InteractiveCloth::SetMesh(PPtr<Mesh> mesh)
{
    if (mesh.GetInstanceID() == m_MeshBuiltFrom)
        return;
    m_Mesh = mesh;
    const GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && gameObject->IsActive())
        CreateCloth();
    SetDirty();
}

void InteractiveCloth::CreateCloth()
{
    ReleaseCloth();
    // Recorded before the early returns, so the id names the mesh last tried even if no cloth came
    // of it.
    m_MeshBuiltFrom = m_Mesh.GetInstanceID();
    Mesh* mesh = GetMesh();
    if (mesh == nullptr)
        return;
    m_Torn = false;
    // The last argument depends on tearing, one more reason why SetTearFactor has to come back
    // here when tearing is switched.
    if (!SetupMeshData(*mesh, true, false, m_TearFactor > 0.0f ? 2 : 1))
        return;
    KitClothDesc desc;
    SetupClothDesc(desc, *mesh);
    desc.density = m_Density;
    desc.pressure = m_Pressure;
    desc.friction = m_Friction;
    if (m_TearFactor > 0.0f)
        desc.tearFactor = m_TearFactor + 1.0f;
    desc.collisionResponse = m_CollisionResponse;
    desc.attachmentTearFactor = m_AttachmentTearFactor + 1.0f;
    desc.attachmentResponse = m_AttachmentResponse;
    if (m_Pressure > 0.0f)
        desc.flags |= kKitClothPressure;
    if (m_CollisionResponse > 0.0f)
        desc.flags |= kKitClothCollisionTwoWay;
    if (m_TearFactor > 0.0f)
        desc.flags |= kKitClothTearable;
    m_Scene = GetPhysicsScene();
    if (m_Scene == nullptr)
        return;
    m_Cloth = m_Scene->GetCloths().Create(desc);
    if (m_Cloth == nullptr)
    {
        // Clears the scene again so that it is not left set without a cloth.
        m_Scene = nullptr;
        return;
    }
    for (const ClothAttachment& attachment : m_AttachedColliders)
    {
        Collider* collider = attachment.m_Collider;
        KitShape* shape = collider != nullptr ? collider->GetShape() : nullptr;
        // An entry whose collider is gone or has no shape is passed over; the remaining ones are
        // still attached.
        if (shape == nullptr)
            continue;
        m_Cloth->AttachToShape(*shape,
                               AttachmentFlags(attachment.m_Tearable, attachment.m_TwoWayInteraction));
        m_SettingsChanged = true;
    }
}

void InteractiveCloth::CheckTearing()
{
    // More vertices reported than were simulated means that tearing has split some: 100 simulated
    // and 103 reported marks the cloth torn. The mark stays until CreateCloth starts afresh.
    if (m_ReportedVertexCount <= m_SimulatedVertexCount)
        return;
    m_Torn = true;
    SetKitFlag(kKitClothPressure, false);
}

void InteractiveCloth::FixedUpdate()
{
    Cloth::FixedUpdate();
    // Checked after the base's step, which may have left no cloth.
    if (m_Cloth != nullptr)
        CheckTearing();
}

void InteractiveCloth::ProcessMeshData()
{
    CheckTearing();
    Cloth::ProcessMeshData();
}

void InteractiveCloth::Pause()
{
    Cloth::Pause();
    SetKitFlag(kKitClothStatic | kKitClothDisableCollision, true);
}

void InteractiveCloth::Resume()
{
    Cloth::Resume();
    SetKitFlag(kKitClothStatic | kKitClothDisableCollision, false);
}

void InteractiveCloth::AddForceAtPosition(const Vector3f& force, const Vector3f& position, float radius,
                                          int mode)
{
    if (m_Cloth == nullptr)
        return;
    // A paused cloth is not woken, though the force is still handed to it.
    if (!m_Paused)
        m_Cloth->WakeUp(kWakeCounter);
    m_Cloth->AddDirectedForceAtPos(position, force, radius, mode);
}

// Acts on the live cloth only. The pair is not added to m_AttachedColliders, so a rebuild does not
// bring it back.
void InteractiveCloth::AttachToCollider(Collider* collider, bool tearable, bool twoWay)
{
    if (collider == nullptr)
        return;
    KitShape* shape = collider->GetShape();
    if (shape == nullptr || m_Cloth == nullptr)
        return;
    m_Cloth->AttachToShape(*shape, AttachmentFlags(tearable, twoWay));
    m_SettingsChanged = true;
}

void InteractiveCloth::DetachFromCollider(Collider* collider)
{
    if (collider == nullptr)
        return;
    const GameObject* gameObject = collider->GetGameObject();
    // Asks only for an existing shape, since one that does not exist cannot be attached.
    KitShape* shape = collider->GetShapeIfExists();
    if (gameObject == nullptr || !gameObject->IsActive() || m_Cloth == nullptr || shape == nullptr)
        return;
    m_Cloth->DetachFromShape(*shape);
    m_SettingsChanged = true;
}

void InteractiveCloth::OnAfterLoad(int mode)
{
    if (m_Cloth != nullptr)
    {
        if (m_Mesh.GetInstanceID() != m_MeshBuiltFrom)
        {
            CreateCloth();
            SetDirty();
        }
        // Passing each field to its own setter clamps the loaded value and sends it to the live
        // cloth. Tear factor and density come last because they may rebuild the cloth, and the
        // rebuild then starts from values that are already clamped.
        SetFriction(m_Friction);
        SetPressure(m_Pressure);
        SetCollisionResponse(m_CollisionResponse);
        SetAttachmentTearFactor(m_AttachmentTearFactor);
        SetAttachmentResponse(m_AttachmentResponse);
        SetTearFactor(m_TearFactor);
        SetDensity(m_Density);
    }
    Cloth::OnAfterLoad(mode);
}
