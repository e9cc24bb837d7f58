/*
 * Holds what cloth components share: the settings, the pause state and the buffers that the kit
 * fills. SetupMeshData checks a mesh and sizes the buffers, then SetupClothDesc gives the kit
 * pointers into them. The kit reports vertex and index counts, and ProcessMeshData takes up torn
 * vertices and refreshes the drawn copies. Setters store a value, pass it to a live cloth where
 * the kit has a matching setting, and mark a change, which FixedUpdate turns into a wake-up.
 */
#include "Runtime/Dynamics/Cloth.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/PhysicsKitCloth.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

MIVRA_IMPLEMENT_OBJECT_CLASS(Cloth, kAbstractClass)

namespace
{
constexpr float kWakeCounter = 0.4f;
constexpr std::uint32_t kSeedMultiplier = 1812433253u;
} // namespace

void ClothRandom::Seed(std::uint32_t seed)
{
    // Each word is derived from the one before. The added 1 keeps seed 0 from giving four zero
    // words, a state the generator could never leave: its second word is 1.
    m_X = seed;
    m_Y = m_X * kSeedMultiplier + 1;
    m_Z = m_Y * kSeedMultiplier + 1;
    m_W = m_Z * kSeedMultiplier + 1;
}

std::uint32_t ClothRandom::Get()
{
    // Mixed from the oldest word before the words move down one place. The last line then reads
    // the old m_W, which m_Z has just taken over as well.
    const std::uint32_t t = m_X ^ (m_X << 11);
    m_X = m_Y;
    m_Y = m_Z;
    m_Z = m_W;
    m_W = m_W ^ (m_W >> 19) ^ t ^ (t >> 8);
    return m_W;
}

float ClothRandom::GetFloat()
{
    // The low 23 bits, 0 to 8388607, are scaled by a factor a hair above 2^-23, so the result runs
    // from 0 to 1 with both ends possible.
    return float(Get() & 0x7FFFFFu) * std::bit_cast<float>(0x34000001u);
}

ClothRandom& GetClothRandom()
{
    // One generator serves all cloths, so the numbers a cloth gets depend on how many the others
    // have drawn.
    static ClothRandom random(1);
    return random;
}

void ResetClothRandom()
{
    // The same seed as at first use, so the sequence repeats from its start.
    GetClothRandom().Seed(1);
}

// Reports a value outside its range and returns the bound: -2 gives 0, and 1.5 gives 1 if
// atMostOne is set. A NaN fails each comparison and comes back unchanged.
float ClampClothSetting(float value, bool aboveZero, bool atMostOne)
{
    if (aboveZero && value <= 0.0f)
    {
        ErrorString("value must be greater than 0");
        return 0.0f;
    }
    if (value < 0.0f)
    {
        ErrorString("value must be greater than or equal to 0");
        return 0.0f;
    }
    if (atMostOne && value > 1.0f)
    {
        ErrorString("value must be smaller than or equal to 1");
        return 1.0f;
    }
    return value;
}

namespace
{
// A NaN always counts as a change.
bool Differs(float a, float b)
{
    return !(a == b);
}

bool Differs(const Vector3f& a, const Vector3f& b)
{
    return Differs(a.x, b.x) || Differs(a.y, b.y) || Differs(a.z, b.z);
}
} // namespace

Cloth::Cloth(BaseAllocator* allocator, ObjectCreationMode mode) : Behaviour(allocator, mode) {}

Cloth::~Cloth()
{
    // The derived part is already gone at this point, so an override of it would not run; the call
    // names this class's own version.
    Cloth::ReleaseCloth();
}

template <class TransferFunction> void Cloth::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.Transfer(m_BendingStiffness, "m_BendingStiffness");
    transfer.Transfer(m_StretchingStiffness, "m_StretchingStiffness");
    transfer.Transfer(m_Damping, "m_Damping");
    transfer.Transfer(m_Thickness, "m_Thickness");
    transfer.Transfer(m_UseGravity, "m_UseGravity");
    transfer.Transfer(m_SelfCollision, "m_SelfCollision");
    // Brings the stream back into alignment after the two flags, before the vectors.
    transfer.Align();
    transfer.Transfer(m_ExternalAcceleration, "m_ExternalAcceleration");
    transfer.Transfer(m_RandomAcceleration, "m_RandomAcceleration");
}

MIVRA_IMPLEMENT_SERIALIZE(Cloth)

void Cloth::ResetToDefaults()
{
    Behaviour::ResetToDefaults();
    m_BendingStiffness = 0.0f;
    m_StretchingStiffness = 1.0f;
    m_Damping = 0.0f;
    m_Thickness = 0.2f;
    m_UseGravity = true;
    m_SelfCollision = false;
    m_ExternalAcceleration = Vector3f::zero;
    m_RandomAcceleration = Vector3f::zero;
}

Mesh* Cloth::GetMesh() const
{
    return m_Mesh;
}

void Cloth::SetKitFlag(std::uint32_t flag, bool set) const
{
    if (m_Cloth == nullptr)
        return;
    // Read, changed and written back, so the kit's other flags survive.
    const std::uint32_t flags = m_Cloth->GetFlags();
    m_Cloth->SetFlags(set ? flags | flag : flags & ~flag);
}

void Cloth::SetBendingStiffness(float value)
{
    value = ClampClothSetting(value, false, true);
    SetDirty();
    // Only a real change counts as one; setting the same value again does not wake a sleeping
    // cloth.
    if (Differs(value, m_BendingStiffness))
    {
        m_BendingStiffness = value;
        m_SettingsChanged = true;
    }
    // A zero is not sent as a stiffness: the flag below switches bending off instead. A value of
    // 0.5 sends the number and turns the flag on.
    if (m_Cloth != nullptr && value > 0.0f)
        m_Cloth->SetBendingStiffness(value);
    SetKitFlag(kKitClothBending, value > 0.0f);
}

void Cloth::SetStretchingStiffness(float value)
{
    value = ClampClothSetting(value, true, true);
    SetDirty();
    if (Differs(value, m_StretchingStiffness))
    {
        m_StretchingStiffness = value;
        m_SettingsChanged = true;
    }
    // Sent even if the field did not change, because OnAfterLoad passes the field to its own
    // setter to bring the kit up to date.
    if (m_Cloth != nullptr)
        m_Cloth->SetStretchingStiffness(value);
}

void Cloth::SetDamping(float value)
{
    value = ClampClothSetting(value, false, true);
    SetDirty();
    if (Differs(value, m_Damping))
    {
        m_Damping = value;
        m_SettingsChanged = true;
    }
    if (m_Cloth != nullptr && value > 0.0f)
        m_Cloth->SetDampingCoefficient(value);
    SetKitFlag(kKitClothDamping, value > 0.0f);
}

void Cloth::SetThickness(float value)
{
    // Must be above zero but has no upper bound.
    value = ClampClothSetting(value, true, false);
    SetDirty();
    if (Differs(value, m_Thickness))
    {
        m_Thickness = value;
        m_SettingsChanged = true;
    }
    if (m_Cloth != nullptr)
    {
        m_Cloth->SetThickness(value);
        // Self-collision uses the same thickness, so the two are kept equal.
        m_Cloth->SetSelfCollisionThickness(value);
    }
}

void Cloth::SetUseGravity(bool value)
{
    SetDirty();
    if (value != m_UseGravity)
    {
        m_UseGravity = value;
        m_SettingsChanged = true;
    }
    // The kit is told whether or not the field changed, which lets a freshly loaded value reach a
    // cloth that exists already.
    SetKitFlag(kKitClothGravity, value);
}

void Cloth::SetSelfCollision(bool value)
{
    SetDirty();
    if (value != m_SelfCollision)
    {
        m_SelfCollision = value;
        m_SettingsChanged = true;
    }
    SetKitFlag(kKitClothSelfCollision, value);
}

void Cloth::SetExternalAcceleration(const Vector3f& value)
{
    SetDirty();
    // Nothing is sent to the kit here: FixedUpdate passes on the combined acceleration at its next
    // step.
    if (Differs(value, m_ExternalAcceleration))
    {
        m_ExternalAcceleration = value;
        m_SettingsChanged = true;
    }
}

void Cloth::SetRandomAcceleration(const Vector3f& value)
{
    SetDirty();
    if (Differs(value, m_RandomAcceleration))
    {
        m_RandomAcceleration = value;
        m_SettingsChanged = true;
    }
}

void Cloth::ApplyPauseCount()
{
    if (m_Cloth == nullptr)
        return;
    if (m_PauseCount == 0)
        Resume();
    else
        Pause();
}

void Cloth::AddPauseReason(bool pause)
{
    // Each reason adds one and its end takes one away, so calls must come in pairs. With two
    // reasons the count goes 2, 1, 0, and the cloth resumes at 0. The count is kept without a
    // cloth too.
    m_PauseCount += pause ? 1 : -1;
    ApplyPauseCount();
}

void Cloth::Pause()
{
    // A cloth that fell asleep by itself is not marked as paused, so a later Resume does not wake
    // it.
    if (m_Cloth == nullptr || m_Cloth->IsSleeping())
        return;
    m_Paused = true;
    m_Cloth->PutToSleep();
}

void Cloth::Resume()
{
    if (!m_Paused || m_Cloth == nullptr)
        return;
    m_Paused = false;
    m_Cloth->WakeUp(kWakeCounter);
}

void Cloth::ReleaseCloth()
{
    if (m_Cloth != nullptr)
    {
        m_Scene->GetCloths().Release(*m_Cloth);
        m_Cloth = nullptr;
        m_Scene = nullptr;
    }
    // Cleared even when there was no cloth. A stale reported count would otherwise enlarge the
    // buffers of the next SetupMeshData.
    m_SimulatedVertexCount = m_ReportedVertexCount = m_DrawnVertexCount = 0;
    m_SimulatedIndexCount = m_ReportedIndexCount = m_DrawnIndexCount = 0;
}

Vector3f Cloth::DrawAcceleration() const
{
    // The draws go to z, y and x in that order; changing it would change a repeated sequence.
    ClothRandom& random = GetClothRandom();
    const float r1 = random.GetFloat();
    const float r2 = random.GetFloat();
    const float r3 = random.GetFloat();
    const Vector3f& e = m_ExternalAcceleration;
    const Vector3f& a = m_RandomAcceleration;
    // Each component is e + a * (1 - 2r), spread evenly around the external value. With e = 1 and
    // a = 2, r = 0 gives 3, r = 0.5 gives 1 and r = 1 gives -1.
    return Vector3f(e.x + (1.0f - r3) * a.x - a.x * r3, e.y + (1.0f - r2) * a.y - a.y * r2,
                    e.z + (1.0f - r1) * a.z - a.z * r1);
}

void Cloth::FixedUpdate()
{
    if (m_Cloth != nullptr)
    {
        // Drawn anew on each fixed step, even for a paused cloth, so pausing does not shift the
        // shared random sequence.
        m_Cloth->SetExternalAcceleration(DrawAcceleration());
        // A paused cloth must stay asleep. The mark is dropped all the same, since Resume wakes
        // the cloth anyway.
        if (m_SettingsChanged && !m_Paused)
            m_Cloth->WakeUp(kWakeCounter);
    }
    m_SettingsChanged = false;
}

void Cloth::OnAfterLoad(int mode)
{
    if (m_Cloth != nullptr)
    {
        // Passing each field through its setter limits loaded values to their ranges and sends
        // them to the kit.
        SetThickness(m_Thickness);
        SetBendingStiffness(m_BendingStiffness);
        SetStretchingStiffness(m_StretchingStiffness);
        SetDamping(m_Damping);
        SetExternalAcceleration(m_ExternalAcceleration);
        SetRandomAcceleration(m_RandomAcceleration);
        SetUseGravity(m_UseGravity);
        SetSelfCollision(m_SelfCollision);
    }
    Behaviour::OnAfterLoad(mode);
    const GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && gameObject->IsActive())
    {
        // A living cloth is kept and merely woken at the next fixed step; an active object without
        // one gets it now.
        if (m_Cloth != nullptr)
            m_SettingsChanged = true;
        else
            CreateCloth();
    }
    else
        ReleaseCloth();
    // The mark makes being disabled count as one pause reason, however often the component is
    // loaded.
    if (!GetEnabled() && !m_PausedByDisabling)
    {
        m_PausedByDisabling = true;
        AddPauseReason(true);
    }
}

void Cloth::SetEnabled(bool enabled)
{
    if (enabled == GetEnabled())
        return;
    Behaviour::SetEnabled(enabled);
    // The pause count already reflects this state, so adding or removing a reason again would
    // upset it.
    if (enabled == !m_PausedByDisabling)
        return;
    m_PausedByDisabling = !enabled;
    AddPauseReason(!enabled);
}

void Cloth::Deactivate(int deactivationCode)
{
    Behaviour::Deactivate(deactivationCode);
    ReleaseCloth();
}

void Cloth::AddToManager()
{
    if (FixedBehaviourManager* manager = GetFixedBehaviourManager())
        manager->AddBehaviour(m_FixedUpdateNode, -1);
}

void Cloth::RemoveFromManager()
{
    m_FixedUpdateNode.Unlink();
}

void Cloth::BuildVertexRemap(const Mesh& mesh, std::vector<SInt32>& remap)
{
    const std::size_t total = mesh.m_Vertices.size();
    // The simulated vertices are the first ones of the mesh, and the count is held between 0 and
    // the number of vertices. The rest exist just for drawing.
    const std::size_t simulated =
        std::min<std::size_t>(std::size_t(std::max(mesh.m_CollisionVertexCount, 0)), total);
    remap.assign(total, 0);
    for (std::size_t i = 0; i < simulated; ++i)
        remap[i] = SInt32(i);
    // Each extra vertex follows the nearest simulated one: if vertex 4 lies where simulated vertex
    // 2 is, remap[4] becomes 2. On a tie the lower index wins. The cost grows with simulated times
    // extra vertices.
    for (std::size_t i = simulated; i < total; ++i)
    {
        float best = std::numeric_limits<float>::max();
        for (std::size_t j = 0; j < simulated; ++j)
        {
            const float distance = SqrMagnitude(mesh.m_Vertices[j] - mesh.m_Vertices[i]);
            if (distance < best)
            {
                best = distance;
                remap[i] = SInt32(j);
            }
        }
    }
}

bool Cloth::RemapNeeded(const Mesh& mesh, const std::vector<SInt32>& remap)
{
    const std::size_t simulated = std::size_t(std::max(mesh.m_CollisionVertexCount, 0));
    // An empty channel never differs. The others are indexed without a bounds test, so their
    // lengths must have been checked beforehand.
    auto differs = [&](const auto& channel, std::size_t v)
    { return !channel.empty() && !(channel[v] == channel[std::size_t(remap[v])]); };
    // If each extra vertex matches its simulated partner in texture coordinates and colour, the
    // simulated mesh can be drawn by itself.
    for (std::size_t v = simulated; v < remap.size(); ++v)
        if (differs(mesh.m_UV, v) || differs(mesh.m_UV1, v) || differs(mesh.m_Colors, v))
            return true;
    return false;
}

namespace
{
template <class T>
void CopyChannel(const std::vector<T>& source, std::vector<T>& target, std::size_t length, std::size_t count)
{
    if (source.empty())
    {
        target.clear();
        return;
    }
    // The part beyond the source is filled with default values and leaves room for vertices that
    // tearing adds.
    target.assign(length, T());
    std::copy_n(source.begin(), std::min(count, source.size()), target.begin());
}

template <class T> bool ChannelFits(const std::vector<T>& channel, std::size_t vertices)
{
    return channel.empty() || channel.size() == vertices;
}
} // namespace

bool Cloth::SetupMeshData(Mesh& mesh, bool transformToWorld, bool skinned, unsigned tearMultiplier)
{
    const std::size_t total = mesh.m_Vertices.size();
    const int simulated = mesh.m_CollisionVertexCount;
    const int indexCount = int(mesh.m_CollisionTriangles.size());
    // The buffers are sized from the collision data and filled from the
    // channels: both must agree with the vertices, or the copies overrun.
    if (simulated <= 0 || std::size_t(simulated) > total || total > Mesh::kMaxVertexCount ||
        !ChannelFits(mesh.m_Normals, total) || !ChannelFits(mesh.m_UV, total) ||
        !ChannelFits(mesh.m_UV1, total) || !ChannelFits(mesh.m_Colors, total) ||
        !ChannelFits(mesh.m_Tangents, total))
    {
        ErrorStringWithInstanceID(
            "The mesh cannot make a cloth: its collision vertices or channels do not match "
            "its vertices",
            GetInstanceID());
        return false;
    }
    BuildVertexRemap(mesh, m_VertexRemap);
    // An empty remap means from here on that the simulated buffers are drawn directly. A skinned
    // cloth keeps its remap, yet is set up with the simulated buffers too.
    if (!skinned && !RemapNeeded(mesh, m_VertexRemap))
        m_VertexRemap.clear();

    const std::size_t S = std::size_t(simulated);
    const std::size_t I = std::size_t(indexCount);
    // Leaves room for tearing: 100 simulated vertices with a multiplier of 2 give space for 200.
    // Without tearing the multiplier is 1.
    const std::size_t V = std::max({S, std::size_t(std::max(m_ReportedVertexCount, 0)), tearMultiplier * S});
    const std::size_t X = std::max(I, tearMultiplier * I);
    m_Positions.assign(V, Vector3f::zero);
    m_Normals.assign(V, Vector3f::zero);
    m_Indices.assign(X, 0);
    // The empty vector also tells SetupClothDesc that there is no parent buffer to offer.
    if (tearMultiplier > 1)
        m_ParentIndices.assign(V, 0);
    else
        m_ParentIndices.clear();

    std::size_t attributeLength = V;
    if (m_VertexRemap.empty() || skinned)
    {
        m_DrawnPositions.clear();
        m_DrawnNormals.clear();
        m_DrawnIndices.clear();
        m_CurrentPositions = &m_Positions;
        m_CurrentNormals = &m_Normals;
        m_CurrentIndices = &m_Indices;
        m_DrawnVertexCount = simulated;
        m_DrawnIndexCount = indexCount;
    }
    else
    {
        std::vector<UInt32> triangles;
        mesh.GetAllTriangles(triangles);
        m_DrawnIndices.assign(triangles.begin(), triangles.end());
        m_DrawnIndexCount = int(m_DrawnIndices.size());
        // The count was taken before this, so the new tail is spare room for torn triangles. The
        // subtraction is unsigned and needs a multiplier of at least 1.
        m_DrawnIndices.resize(m_DrawnIndices.size() + (tearMultiplier - 1) * I);
        // Torn vertices come after all the mesh's own: 120 vertices, 100 of them simulated, with a
        // multiplier of 2 make 220 places, and the first torn one lands at 120.
        attributeLength = (tearMultiplier - 1) * S + total;
        m_DrawnPositions.assign(attributeLength, Vector3f::zero);
        m_DrawnNormals.assign(attributeLength, Vector3f::zero);
        m_CurrentPositions = &m_DrawnPositions;
        m_CurrentNormals = &m_DrawnNormals;
        m_CurrentIndices = &m_DrawnIndices;
        m_DrawnVertexCount = int(total);
    }
    std::copy_n(mesh.m_Vertices.begin(), S, m_Positions.begin());
    if (!mesh.m_Normals.empty())
        std::copy_n(mesh.m_Normals.begin(), S, m_Normals.begin());
    for (std::size_t i = 0; i < I; ++i)
        m_Indices[i] = UInt16(mesh.m_CollisionTriangles[i]);
    if (!skinned)
    {
        const std::size_t drawn = std::size_t(m_DrawnVertexCount);
        CopyChannel(mesh.m_UV, m_UV, attributeLength, drawn);
        CopyChannel(mesh.m_UV1, m_UV1, attributeLength, drawn);
        CopyChannel(mesh.m_Colors, m_Colors, attributeLength, drawn);
        CopyChannel(mesh.m_Tangents, m_Tangents, attributeLength, drawn);
    }
    m_SimulatedVertexCount = simulated;
    m_SimulatedIndexCount = indexCount;
    const Transform* transform = QueryComponent<Transform>();
    if (transformToWorld && transform != nullptr)
    {
        // Positions take the full matrix, normals a second one meant for direction, and neither is
        // touched for a cloth simulated in local space.
        const Matrix4x4f world = transform->GetLocalToWorldMatrix();
        const Matrix4x4f rotation = transform->GetWorldTRMatrix();
        for (std::size_t i = 0; i < S; ++i)
        {
            m_Positions[i] = world.MultiplyPoint3(m_Positions[i]);
            if (!mesh.m_Normals.empty())
                m_Normals[i] = rotation.MultiplyVector3(m_Normals[i]);
        }
        // Equal to the simulated count, so AdoptTornVertices sees no tears until the kit reports
        // more.
        m_ReportedVertexCount = simulated;
    }
    return true;
}

void Cloth::SetupClothDesc(KitClothDesc& desc, const Mesh& mesh) const
{
    // The kit writes through these pointers, hence the casts in a const method. The vectors must
    // not be reallocated while the cloth lives.
    desc.receive.positions = const_cast<Vector3f*>(m_Positions.data());
    desc.receive.normals = const_cast<Vector3f*>(m_Normals.data());
    desc.receive.maxVertices = int(m_Positions.size());
    desc.receive.vertexCount = const_cast<int*>(&m_ReportedVertexCount);
    desc.receive.indices = const_cast<UInt16*>(m_Indices.data());
    desc.receive.maxIndices = int(m_Indices.size());
    desc.receive.indexCount = const_cast<int*>(&m_ReportedIndexCount);
    if (!m_ParentIndices.empty())
    {
        desc.receive.parentIndices = const_cast<UInt32*>(m_ParentIndices.data());
        desc.receive.maxParentIndices = int(m_ParentIndices.size());
        desc.receive.parentIndexCount = const_cast<int*>(&m_ReportedParentCount);
    }
    desc.group = GetGameObject() != nullptr ? GetGameObject()->GetLayer() : 0;
    // The start points are the same buffer the kit later writes to, already in world space if
    // SetupMeshData was asked for that.
    desc.points = m_Positions.data();
    desc.vertexCount = m_SimulatedVertexCount;
    desc.triangles = mesh.m_CollisionTriangles.data();
    desc.triangleCount = int(mesh.m_CollisionTriangles.size() / 3);
    desc.bendingStiffness = m_BendingStiffness;
    desc.stretchingStiffness = m_StretchingStiffness;
    desc.dampingCoefficient = m_Damping;
    desc.thickness = m_Thickness;
    desc.userData = const_cast<Cloth*>(this);
    auto setFlag = [&desc](std::uint32_t flag, bool set)
    { desc.flags = set ? desc.flags | flag : desc.flags & ~flag; };
    // The same conditions as in the setters, so a new cloth and a changed one behave alike.
    setFlag(kKitClothBending, m_BendingStiffness > 0.0f);
    setFlag(kKitClothDamping, m_Damping > 0.0f);
    setFlag(kKitClothGravity, m_UseGravity);
    setFlag(kKitClothSelfCollision, m_SelfCollision);
}

void Cloth::AdoptTornVertices()
{
    const int S = m_SimulatedVertexCount;
    const int R = m_ReportedVertexCount;
    if (R <= S)
        return;
    const int added = R - S;
    // Where the attributes of the new vertices start. Without a remap that is right after the
    // simulated ones; with one it is the end of the drawn ones, and the remap grows to match. With
    // 100 simulated, 120 drawn and 103 reported, drawn vertices 120 to 122 map to 100 to 102.
    std::size_t base = std::size_t(S);
    if (!m_VertexRemap.empty())
    {
        base = m_VertexRemap.size();
        for (int v = S; v < R; ++v)
            m_VertexRemap.push_back(v);
    }
    auto inherit = [&](auto& channel)
    {
        for (int j = 0; j < added && !channel.empty(); ++j)
        {
            const std::size_t target = base + std::size_t(j);
            const std::size_t parent = m_ParentIndices.empty() ? 0 : m_ParentIndices[std::size_t(S + j)];
            // A torn vertex copies the attributes of the vertex it split from. The test drops
            // those that would not fit into the spare room.
            if (target < channel.size() && parent < channel.size())
                channel[target] = channel[parent];
        }
    };
    inherit(m_UV);
    inherit(m_UV1);
    inherit(m_Colors);
    inherit(m_Tangents);
    m_DrawnVertexCount += added;
    // Moving the count up to the reported one keeps the same vertices from being adopted twice.
    m_SimulatedVertexCount = R;
}

void Cloth::ProcessMeshData()
{
    // Must come first: the code below relies on the extended remap and the new vertex count.
    AdoptTornVertices();
    if (m_VertexRemap.empty())
    {
        // The kit writes straight into the drawn buffers in this case, so just the counts have to
        // follow.
        if (m_ReportedIndexCount > m_SimulatedIndexCount)
            m_SimulatedIndexCount = m_DrawnIndexCount = m_ReportedIndexCount;
        return;
    }
    const std::size_t simulated = std::size_t(m_SimulatedVertexCount);
    const std::size_t drawn = std::min(m_VertexRemap.size(), m_DrawnPositions.size());
    for (std::size_t v = 0; v < drawn; ++v)
    {
        const std::size_t source = v < simulated ? v : std::size_t(m_VertexRemap[v]);
        m_DrawnPositions[v] = m_Positions[source];
        m_DrawnNormals[v] = m_Normals[source];
    }
    if (m_ReportedIndexCount > m_SimulatedIndexCount)
    {
        for (int i = m_SimulatedIndexCount; i < m_ReportedIndexCount; ++i)
        {
            UInt16 index = m_Indices[std::size_t(i)];
            if (index >= simulated)
                index = UInt16(m_VertexRemap[index]);
            // Stops appending once the spare room from SetupMeshData is used up.
            if (std::size_t(m_DrawnIndexCount) < m_DrawnIndices.size())
                m_DrawnIndices[std::size_t(m_DrawnIndexCount++)] = index;
        }
        // Marks the new indices as done, so the next call appends just what has been added since.
        m_SimulatedIndexCount = m_ReportedIndexCount;
    }
}
