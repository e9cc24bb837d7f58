/*
 * Carries a cloth component between its renderer's skinning and the step of a worker scene.
 * SetSkinnedVertices takes the skinned buffers as constraint targets and remembers their
 * addresses; WriteSimulatedVertices later overwrites the same buffers with the simulated result,
 * and does nothing once the addresses are cleared. LateUpdate turns the object's travel into an
 * external acceleration and advances the fade. ApplyCoefficients hands the coefficients to the
 * kit, scaled by that fade, so whatever changes the fade, the vertex count or the coefficients of
 * a live cloth has to go through it.
 */
#include "Runtime/Dynamics/SkinnedCloth.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/TimeManagerInterface.h"
#include "Runtime/Math/Quaternion.h"

#include <algorithm>
#include <cstring>

MIVRA_IMPLEMENT_OBJECT_CLASS(SkinnedCloth, kConcreteClass)

namespace
{
// Copied bytewise instead of through a cast pointer, because a byte address built from an
// arbitrary stride need not be aligned for a Vector3f.
Vector3f ReadVector(const UInt8* at)
{
    Vector3f value;
    std::memcpy(&value, at, sizeof(value));
    return value;
}

void WriteVector(UInt8* at, const Vector3f& value)
{
    std::memcpy(at, &value, sizeof(value));
}
} // namespace

SkinnedCloth::SkinnedCloth(BaseAllocator* allocator, ObjectCreationMode mode) : Cloth(allocator, mode)
{
    m_OutputRotation.SetIdentity();
}

SkinnedCloth::~SkinnedCloth()
{
    // The renderer was given a pointer to this object, so that link is taken back before the
    // object is gone.
    m_LateUpdateNode.Unlink();
    if (GetGameObject() != nullptr)
        LinkRenderer(false);
}

template <class TransferFunction> void SkinnedCloth::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_WorldVelocityScale, "m_WorldVelocityScale");
    transfer.Transfer(m_WorldAccelerationScale, "m_WorldAccelerationScale");
    transfer.Transfer(m_Coefficients, "m_Coefficients", kHideInEditorMask);
}

MIVRA_IMPLEMENT_SERIALIZE(SkinnedCloth)

void SkinnedCloth::ResetToDefaults()
{
    Cloth::ResetToDefaults();
    m_WorldVelocityScale = 0.5f;
    m_WorldAccelerationScale = 1.0f;
    // Emptied first, so that the resize in ApplyCoefficients fills every entry with a default one
    // instead of keeping old values.
    m_Coefficients.clear();
    // A live cloth keeps one entry per simulated vertex.
    ApplyCoefficients();
}

SkinnedMeshRenderer* SkinnedCloth::GetRenderer() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? gameObject->QueryComponent<SkinnedMeshRenderer>() : nullptr;
}

// Unlinking touches the renderer only while it still points here, so a link that another cloth has
// taken over survives.
void SkinnedCloth::LinkRenderer(bool link)
{
    SkinnedMeshRenderer* renderer = GetRenderer();
    if (renderer == nullptr)
        return;
    if (link)
        renderer->SetSkinnedCloth(this);
    else if (renderer->GetSkinnedCloth() == this)
        renderer->SetSkinnedCloth(nullptr);
}

void SkinnedCloth::ClearOutput()
{
    m_OutputPositions = m_OutputNormals = m_OutputTangents = nullptr;
    m_OutputStride = 0;
}

// Makes the current place the reference for the next LateUpdate, so that travel from before this
// call does not show up as one huge velocity.
void SkinnedCloth::RestartMotion()
{
    const Transform* transform = QueryComponent<Transform>();
    m_LastWorldPosition = transform != nullptr ? transform->GetWorldPosition() : Vector3f::zero;
    m_LastNegatedVelocity = Vector3f::zero;
}

void SkinnedCloth::SetWorldVelocityScale(float scale)
{
    m_WorldVelocityScale = scale;
    SetDirty();
}

void SkinnedCloth::SetWorldAccelerationScale(float scale)
{
    m_WorldAccelerationScale = scale;
    SetDirty();
}

// No count is passed: the array must hold at least as many entries as m_Coefficients has now.
void SkinnedCloth::SetCoefficients(const ClothConstrainCoefficients* coefficients)
{
    std::copy_n(coefficients, m_Coefficients.size(), m_Coefficients.begin());
    ApplyCoefficients();
    SetDirty();
}

void SkinnedCloth::ApplyCoefficients()
{
    // Keeps the entries that still fit, and runs even without a kit cloth. The clamp stops a
    // negative count from turning into an enormous size.
    m_Coefficients.resize(std::size_t(std::max(m_SimulatedVertexCount, 0)));
    if (m_Cloth == nullptr)
        return;
    if (m_Fade == 1.0f)
    {
        m_Cloth->SetConstrainCoefficients(m_Coefficients.data(), int(m_Coefficients.size()));
        return;
    }
    // Scales a copy, since m_Coefficients is what gets serialized and must keep the full values.
    // With a fade of 0.25 a maxDistance of 2 becomes 0.5; at 0 no straying is left.
    m_FadedCoefficients = m_Coefficients;
    for (ClothConstrainCoefficients& coefficients : m_FadedCoefficients)
        coefficients.maxDistance *= m_Fade;
    m_Cloth->SetConstrainCoefficients(m_FadedCoefficients.data(), int(m_FadedCoefficients.size()));
}

// Fading out only sets the target; LateUpdate disables the component when it arrives. The time is
// stored last because SetEnabled(true) overwrites it with 0.1. It covers the whole range from 0 to
// 1, so going from 0.5 to 1 with a time of 2 takes one second.
void SkinnedCloth::SetEnabledFading(bool enable, float time)
{
    if (enable)
    {
        if (!GetEnabled())
            SetEnabled(true);
        m_FadeTarget = 1.0f;
    }
    else
        m_FadeTarget = 0.0f;
    m_FadeTime = time;
}

void SkinnedCloth::SetEnabled(bool enabled)
{
    // A repeated enable must not restart a fade that is under way.
    if (enabled == GetEnabled())
        return;
    Cloth::SetEnabled(enabled);
    if (enabled)
    {
        m_Fade = 0.0f;
        m_FadeTarget = 1.0f;
        m_FadeTime = 0.1f;
        // Makes the next SetSkinnedVertices place the particles on the skinned pose instead of
        // pulling them there from where they stopped.
        m_FirstFrame = true;
        LinkRenderer(true);
        RestartMotion();
    }
    else
    {
        // The renderer skins and draws as a plain skinned mesh again, and
        // the worker step writes nothing for the sleeping cloth.
        LinkRenderer(false);
        ClearOutput();
    }
}

void SkinnedCloth::CreateCloth()
{
    // This also unlinks the renderer, so the link has to be made again below.
    ReleaseCloth();
    SkinnedMeshRenderer* renderer = GetRenderer();
    Mesh* mesh = renderer != nullptr ? renderer->GetMesh() : nullptr;
    if (mesh == nullptr)
        return;
    RestartMotion();
    // A disabled cloth leaves the renderer to skin and draw as usual.
    if (GetEnabled())
        LinkRenderer(true);
    // Recorded before the setup can fail, because SetSkinnedVertices compares against it to decide
    // on a rebuild.
    m_Mesh = mesh;
    if (!SetupMeshData(*mesh, false, true, 1))
    {
        // Sized to the mesh all the same: the next skinning does not retry
        // the same mesh.
        BuildVertexRemap(*mesh, m_VertexRemap);
        ApplyCoefficients();
        return;
    }
    KitClothDesc desc;
    SetupClothDesc(desc, *mesh);
    desc.flags |= kKitClothDisableCollision;
    PhysicsManager* manager = GetPhysicsManager();
    m_Scene = manager != nullptr ? manager->GetSkinnedClothScene() : nullptr;
    m_Cloth = m_Scene != nullptr ? m_Scene->GetCloths().Create(desc) : nullptr;
    if (m_Cloth == nullptr)
        m_Scene = nullptr;
    else
    {
        // The new kit cloth takes the reasons the component already has.
        m_Paused = false;
        ApplyPauseCount();
    }
    ApplyCoefficients();
    // Earlier buffer addresses belong to an older skinning; SetSkinnedVertices stores the new ones
    // after this call.
    ClearOutput();
}

void SkinnedCloth::ReleaseCloth()
{
    Cloth::ReleaseCloth();
    LinkRenderer(false);
}

void SkinnedCloth::SetSkinnedVertices(UInt8* positions, UInt8* normals, UInt8* tangents, int stride)
{
    SkinnedMeshRenderer* renderer = GetRenderer();
    Mesh* mesh = renderer != nullptr ? renderer->GetMesh() : nullptr;
    // Without a mesh this is false, which also keeps the size comparison below from dereferencing
    // null; CreateCloth then just releases the old cloth.
    const bool sameMesh = mesh != nullptr && mesh->GetInstanceID() == m_Mesh.GetInstanceID();
    if (!sameMesh || mesh->m_Vertices.size() != m_VertexRemap.size())
        CreateCloth();
    if (m_Cloth == nullptr)
        return;
    if (m_FirstFrame)
    {
        m_FirstFrame = false;
        m_Cloth->SetPositions(positions, stride);
    }
    m_Cloth->SetConstrainPositions(positions, stride);
    if (normals != nullptr)
        m_Cloth->SetConstrainNormals(normals, stride);
    m_OutputPositions = positions;
    m_OutputNormals = normals;
    m_OutputTangents = tangents;
    m_OutputStride = stride;
    const Transform* transform = QueryComponent<Transform>();
    // The conjugate of a unit quaternion is its inverse, so an object turned 90 degrees gets its
    // vertices turned back by 90. Taken here, so that the worker step need not query the
    // transform.
    if (transform != nullptr)
        QuaternionToMatrix3x3(Conjugate(transform->GetWorldRotation()), m_OutputRotation);
}

void SkinnedCloth::WriteSimulatedVertices()
{
    if (m_OutputPositions == nullptr)
        return;
    const std::size_t simulated = std::size_t(m_SimulatedVertexCount);
    for (std::size_t v = 0; v < simulated; ++v)
    {
        // Turned before the copying below, so that a simulated vertex with several copies is
        // rotated only once.
        m_Positions[v] = m_OutputRotation.MultiplyVector3(m_Positions[v]);
        m_Normals[v] = m_OutputRotation.MultiplyVector3(m_Normals[v]);
    }
    for (std::size_t v = 0; v < m_VertexRemap.size(); ++v)
    {
        // The simulated vertices come first and are their own source; the rest look theirs up.
        // With 4 simulated vertices and a remap entry of 2 at index 5, vertex 5 gets the result of
        // vertex 2.
        const std::size_t source = v < simulated ? v : std::size_t(m_VertexRemap[v]);
        const std::ptrdiff_t offset = std::ptrdiff_t(v) * m_OutputStride;
        WriteVector(m_OutputPositions + offset, m_Positions[source]);
        if (m_OutputNormals != nullptr)
            WriteVector(m_OutputNormals + offset, m_Normals[source]);
        // Tangents are not simulated: the skinned ones are read back and only turned. Three floats
        // are written, so anything stored behind them stays.
        if (m_OutputTangents != nullptr)
            WriteVector(m_OutputTangents + offset,
                        m_OutputRotation.MultiplyVector3(ReadVector(m_OutputTangents + offset)));
    }
}

void SkinnedCloth::LateUpdate()
{
    const TimeManagerInterface* time = GetTimeManagerInterface();
    const float dt = time != nullptr ? time->GetDeltaTime() : 0.0f;
    if (m_Cloth != nullptr)
    {
        Vector3f a = DrawAcceleration();
        const Transform* transform = QueryComponent<Transform>();
        const Vector3f p = transform != nullptr ? transform->GetWorldPosition() : Vector3f::zero;
        float inverse = time != nullptr ? time->GetInvDeltaTime() : 0.0f;
        if (inverse == 0.0f && dt > 0.0f)
            inverse = 1.0f / dt;
        // Air drag growing with the square of the speed, against the motion,
        // and inertia against the acceleration.
        const Vector3f d = (m_LastWorldPosition - p) * inverse;
        // With scales 0.5 and 1, a move from rest of 0.1 along x in 0.05 s gives d = -2: drag adds
        // -2 and inertia -40. At constant speed the next frame has only the drag.
        a += d * Magnitude(d) * m_WorldVelocityScale;
        a -= (m_LastNegatedVelocity - d) * inverse * m_WorldAccelerationScale;
        m_LastWorldPosition = p;
        m_LastNegatedVelocity = d;
        // The scene's step multiplies this stored value in place, so it has to be set afresh for
        // each frame or the scaling would pile up.
        m_Cloth->SetExternalAcceleration(a);
    }
    // The exact comparison works because the clamps below land on the target itself. From 0.2
    // towards 1, a dt of 0.02 and a fade time of 0.1 give 0.4.
    if (m_Fade == m_FadeTarget)
        return;
    // No time (or a negative or NaN one from a script) jumps to the target.
    if (!(m_FadeTime > 0.0f))
        m_Fade = m_FadeTarget;
    else if (m_Fade > m_FadeTarget)
        m_Fade = std::max(m_Fade - dt / m_FadeTime, m_FadeTarget);
    else
        m_Fade = std::min(m_Fade + dt / m_FadeTime, m_FadeTarget);
    ApplyCoefficients();
    if (m_Fade == 0.0f && m_FadeTarget == 0.0f)
        SetEnabled(false);
}

void SkinnedCloth::AddToManager()
{
    if (LateBehaviourManager* manager = GetLateBehaviourManager())
        manager->AddBehaviour(m_LateUpdateNode, -1);
}

void SkinnedCloth::RemoveFromManager()
{
    m_LateUpdateNode.Unlink();
}
