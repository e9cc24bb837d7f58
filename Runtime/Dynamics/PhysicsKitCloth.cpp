/*
 * Runs cloths as Bullet soft bodies: it checks a description, builds nodes and links from its
 * triangles, applies forces, tears links and copies the outcome into the caller's receive buffers.
 * The set owns its cloths and takes them through a step: BeforeStep sets gravity and pressure,
 * HoldBodiesOfOneWayContacts saves the velocities of touched rigid bodies, and AfterStep puts
 * those back before the cloths tear and write their results. Settings are kept in members beside
 * Bullet's config, so a flag can turn one off without losing its value. Nodes keep the
 * description's vertex order, and tearing appends new ones at the end.
 */
#include "Runtime/Dynamics/PhysicsKitCloth.h"

#include "Runtime/Dynamics/PhysicsKitBullet.h"

#include <BulletSoftBody/btSoftBodyHelpers.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The cast is not checked: the scene's world must be a btSoftRigidDynamicsWorld.
btSoftRigidDynamicsWorld& SoftWorld(KitScene& scene)
{
    return static_cast<btSoftRigidDynamicsWorld&>(scene.GetDynamicsWorld());
}

float TriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return 0.5f * Magnitude(Cross(b - a, c - a));
}

// Below this many cubic metres a cloth holds no pressure.
constexpr float kMinimumPressureVolume = 1e-6f;
} // namespace

bool IsValidClothDesc(const KitClothDesc& desc)
{
    // The vertex limit goes with the 16-bit indices that WriteResults hands out.
    if (desc.points == nullptr || desc.triangles == nullptr || desc.vertexCount <= 0 ||
        desc.triangleCount <= 0 || desc.vertexCount > 0xFFFF)
        return false;
    // Written as negated comparisons so that NaN fails too.
    if (!(desc.density > 0.0f) || !(desc.thickness > 0.0f))
        return false;
    for (int i = 0; i < desc.vertexCount; ++i)
        if (!IsFinite(desc.points[i]))
            return false;
    for (int i = 0; i < desc.triangleCount * 3; ++i)
        if (desc.triangles[i] >= std::uint32_t(desc.vertexCount))
            return false;
    return true;
}

// Expects a description that passed IsValidClothDesc, as Create sees to. The receive buffers are
// written after each step, so they must stay valid as long as the cloth lives.
KitCloth::KitCloth(KitScene& scene, const KitClothDesc& desc)
    : m_Scene(&scene), m_WorldInfo(std::make_unique<btSoftBodyWorldInfo>()), m_Receive(desc.receive),
      m_UserData(desc.userData), m_Group(desc.group), m_Flags(desc.flags),
      m_BendingStiffness(desc.bendingStiffness), m_StretchingStiffness(desc.stretchingStiffness),
      m_Damping(desc.dampingCoefficient), m_Thickness(desc.thickness),
      m_SelfCollisionThickness(desc.thickness), m_Density(desc.density), m_Pressure(desc.pressure),
      m_Friction(desc.friction), m_TearFactor(desc.tearFactor), m_CollisionResponse(desc.collisionResponse),
      m_AttachmentTearFactor(desc.attachmentTearFactor), m_AttachmentResponse(desc.attachmentResponse)
{
    btSoftRigidDynamicsWorld& world = SoftWorld(scene);
    const btSoftBodyWorldInfo& shared = world.getWorldInfo();
    // The cloth has a world info of its own, so BeforeStep can give it its own gravity; the
    // broadphase and dispatcher are the world's.
    m_WorldInfo->m_broadphase = shared.m_broadphase;
    m_WorldInfo->m_dispatcher = shared.m_dispatcher;
    m_WorldInfo->m_sparsesdf.Initialize();

    std::vector<btScalar> points(std::size_t(desc.vertexCount) * 3);
    for (int i = 0; i < desc.vertexCount; ++i)
    {
        points[3 * i] = desc.points[i].x;
        points[3 * i + 1] = desc.points[i].y;
        points[3 * i + 2] = desc.points[i].z;
    }
    // The last argument below turns off Bullet's random shuffling of links and faces, so the faces
    // keep the description's order.
    const std::vector<int> triangles(desc.triangles, desc.triangles + desc.triangleCount * 3);
    m_Body.reset(btSoftBodyHelpers::CreateFromTriMesh(*m_WorldInfo, points.data(), triangles.data(),
                                                      desc.triangleCount, false));
    // Nodes no triangle uses still become nodes: the buffers keep the
    // mesh's vertex numbering.
    while (m_Body->m_nodes.size() < desc.vertexCount)
        m_Body->appendNode(ToBt(desc.points[m_Body->m_nodes.size()]), 1.0f);

    float area = 0.0f;
    for (int i = 0; i < desc.triangleCount; ++i)
        area += TriangleArea(desc.points[desc.triangles[3 * i]], desc.points[desc.triangles[3 * i + 1]],
                             desc.points[desc.triangles[3 * i + 2]]);
    // Density is mass per area: a 2 by 2 sheet of density 0.5 weighs 2. Passing true shares the
    // mass among nodes by the area of their faces, and the floor avoids asking for a total of 0.
    m_Body->setTotalMass(std::max(area, 1e-6f) * m_Density, true);
    // Tear halves these to give new particles their mass.
    m_NodeMasses.resize(std::size_t(m_Body->m_nodes.size()));
    for (int i = 0; i < m_Body->m_nodes.size(); ++i)
        m_NodeMasses[std::size_t(i)] = m_Body->getMass(i);

    btSoftBody::Material* stretch = m_Body->m_materials[0];
    stretch->m_kLST = m_StretchingStiffness;
    if (m_Flags & kKitClothBending)
    {
        // A material of its own lets bending and stretching be tuned apart. The bending links are
        // made only here: setting the flag later does not add them.
        btSoftBody::Material* bend = m_Body->appendMaterial();
        bend->m_kLST = m_BendingStiffness;
        m_Body->generateBendingConstraints(2, bend);
    }
    m_Body->m_cfg.piterations = 4;
    m_Body->m_cfg.kDF = m_Friction;
    m_Body->m_cfg.kDP = (m_Flags & kKitClothDamping) ? m_Damping : 0.0f;
    m_Body->m_cfg.kPR = (m_Flags & kKitClothPressure) ? m_Pressure : 0.0f;
    m_Body->m_cfg.kCHR = m_CollisionResponse;
    m_Body->m_cfg.kAHR = m_AttachmentResponse;
    m_Body->getCollisionShape()->setMargin(m_Thickness);
    // KitClothNearCallback gets from the soft body back to its cloth through this pointer.
    m_Body->setUserPointer(this);
    ApplyCollisionFlags();
    // The full mask lets the broadphase pair the cloth with other groups; Meets does the finer
    // filtering by group.
    world.addSoftBody(m_Body.get(), short(1 << desc.group), short(-1));
    ApplySimulationState();
    // Fills the buffers at once, so they hold the cloth before the first step.
    WriteResults();
}

KitCloth::~KitCloth()
{
    // The world holds a plain pointer, so the body must leave it before m_Body frees it. The scene
    // must therefore outlive the cloth.
    SoftWorld(*m_Scene).removeSoftBody(m_Body.get());
}

// Disabling wins: with both that flag and self-collision set, the value is 0 and neither kind of
// contact is asked for.
void KitCloth::ApplyCollisionFlags()
{
    int collisions = 0;
    if (!(m_Flags & kKitClothDisableCollision))
        collisions = btSoftBody::fCollision::SDF_RS;
    if ((m_Flags & kKitClothSelfCollision) && !(m_Flags & kKitClothDisableCollision))
        collisions |= btSoftBody::fCollision::VF_SS;
    m_Body->m_cfg.collisions = collisions;
}

// Either cause freezes the cloth, so waking a static one leaves it frozen. Otherwise deactivation
// is off, and Bullet does not put the cloth to sleep by itself.
void KitCloth::ApplySimulationState()
{
    const bool frozen = m_Sleeping || (m_Flags & kKitClothStatic);
    m_Body->forceActivationState(frozen ? DISABLE_SIMULATION : DISABLE_DEACTIVATION);
}

void KitCloth::SetFlags(std::uint32_t flags)
{
    m_Flags = flags;
    m_Body->m_cfg.kDP = (m_Flags & kKitClothDamping) ? m_Damping : 0.0f;
    // May be nonzero for a cloth that encloses no volume; BeforeStep judges that again before the
    // cloth is solved.
    m_Body->m_cfg.kPR = (m_Flags & kKitClothPressure) ? m_Pressure : 0.0f;
    ApplyCollisionFlags();
    ApplySimulationState();
}

// A cloth made without the bending flag has only material 0, so for it the value is stored and
// nothing else changes.
void KitCloth::SetBendingStiffness(float stiffness)
{
    m_BendingStiffness = stiffness;
    // The bending links were made with the body; later changes tune them.
    for (int i = 1; i < m_Body->m_materials.size(); ++i)
        m_Body->m_materials[i]->m_kLST = stiffness;
}

void KitCloth::SetStretchingStiffness(float stiffness)
{
    m_StretchingStiffness = stiffness;
    m_Body->m_materials[0]->m_kLST = stiffness;
}

void KitCloth::SetDampingCoefficient(float damping)
{
    m_Damping = damping;
    // Setting the same flags again passes the new value on only if its flag is set; otherwise it
    // waits in the member.
    SetFlags(m_Flags);
}

void KitCloth::SetThickness(float thickness)
{
    m_Thickness = thickness;
    m_Body->getCollisionShape()->setMargin(thickness);
}

void KitCloth::SetPressure(float pressure)
{
    m_Pressure = pressure;
    SetFlags(m_Flags);
}

void KitCloth::SetFriction(float friction)
{
    m_Friction = friction;
    m_Body->m_cfg.kDF = friction;
}

void KitCloth::SetCollisionResponseCoefficient(float coefficient)
{
    m_CollisionResponse = coefficient;
    m_Body->m_cfg.kCHR = coefficient;
}

void KitCloth::SetAttachmentResponseCoefficient(float coefficient)
{
    m_AttachmentResponse = coefficient;
    m_Body->m_cfg.kAHR = coefficient;
}

void KitCloth::PutToSleep()
{
    m_Sleeping = true;
    ApplySimulationState();
}

// The counter is ignored: the cloth stays awake until PutToSleep is called.
void KitCloth::WakeUp(float /*wakeCounter*/)
{
    m_Sleeping = false;
    ApplySimulationState();
}

// Each node within the radius gets the full force, neither shared out nor weakened with distance,
// so the total grows with the number of nodes reached.
void KitCloth::AddDirectedForceAtPos(const Vector3f& position, const Vector3f& force, float radius, int mode)
{
    const float radiusSquared = radius * radius;
    const btVector3 center = ToBt(position);
    for (int i = 0; i < m_Body->m_nodes.size(); ++i)
    {
        btSoftBody::Node& node = m_Body->m_nodes[i];
        // An inverse mass of 0 marks a node that cannot be moved; the acceleration case below
        // would also divide by it.
        if ((node.m_x - center).length2() > radiusSquared || node.m_im <= 0.0f)
            continue;
        const btVector3 f = ToBt(force);
        switch (mode)
        {
        case kKitImpulse:
        case kKitSmoothImpulse:
            node.m_v += f * node.m_im;
            break;
        case kKitVelocityChange:
        case kKitSmoothVelocityChange:
            node.m_v += f;
            break;
        case kKitAcceleration:
            // Dividing by the inverse mass multiplies by the mass: at mass 0.5 the inverse is 2,
            // and an acceleration of 3 becomes a force of 1.5.
            node.m_f += f / node.m_im;
            break;
        default:
            node.m_f += f;
            break;
        }
    }
}

int KitCloth::GetParticleCount() const
{
    return m_Body->m_nodes.size();
}

// Needs GetParticleCount() entries, which includes particles added by tearing, placed stride bytes
// apart. They are copied bytewise, so they need not be aligned.
void KitCloth::SetPositions(const std::uint8_t* positions, int stride)
{
    for (int i = 0; i < m_Body->m_nodes.size(); ++i)
    {
        Vector3f position;
        std::memcpy(&position, positions + std::ptrdiff_t(i) * stride, sizeof(Vector3f));
        btSoftBody::Node& node = m_Body->m_nodes[i];
        // m_q is the node's previous position; setting both and clearing the velocity keeps the
        // jump from counting as motion.
        node.m_x = node.m_q = ToBt(position);
        node.m_v = btVector3(0, 0, 0);
    }
    m_Body->updateNormals();
    m_Body->updateBounds();
    WriteResults();
}

// Cuts links stretched beyond their rest length times m_TearFactor: a rest length of 0.1 with a
// factor of 1.5 gives way above 0.15. Bending links are passed over.
void KitCloth::Tear()
{
    btSoftBody& body = *m_Body;
    // A cut splits the link at its middle into two particles, and each of
    // the (at most two) triangles on it into two: the receive buffers must
    // have room for both, else the cloth stops tearing.
    for (int i = 0; i < body.m_links.size(); ++i)
    {
        if (body.m_nodes.size() + 2 > m_Receive.maxVertices ||
            (body.m_faces.size() + 2) * 3 > m_Receive.maxIndices)
            return;
        const btSoftBody::Link& link = body.m_links[i];
        if (link.m_bbending || (link.m_n[0]->m_x - link.m_n[1]->m_x).length() <= link.m_rl * m_TearFactor)
            continue;
        // Taken as indices before the cut, because cutLink adds nodes and links, which can move
        // the arrays and leave pointers and the link reference stale.
        const int a = int(link.m_n[0] - &body.m_nodes[0]);
        const int b = int(link.m_n[1] - &body.m_nodes[0]);
        const int first = body.m_nodes.size();
        if (!body.cutLink(a, b, 0.5f))
            continue;
        // The table starts at the first tear, with each node as its own parent; while it is empty,
        // WriteResults reports no parents.
        if (m_Parents.empty())
            for (int node = 0; node < first; ++node)
                m_Parents.push_back(std::uint32_t(node));
        m_Parents.resize(std::size_t(first));
        for (int parent : {a, b})
        {
            const int node = int(m_Parents.size());
            // Copies the parent's own entry, so a chain of tears still ends at an original vertex:
            // if node 100 came from vertex 7, a particle split off node 100 also names 7.
            m_Parents.push_back(m_Parents[std::size_t(parent)]);
            m_NodeMasses.push_back(0.5f * m_NodeMasses[std::size_t(parent)]);
            body.setMass(node, m_NodeMasses.back());
        }
        // The links made by the cut are at rest as they lie, so the cloth
        // does not spring apart or cut on by itself.
        for (int k = 0; k < body.m_links.size(); ++k)
        {
            btSoftBody::Link& made = body.m_links[k];
            const int n0 = int(made.m_n[0] - &body.m_nodes[0]);
            const int n1 = int(made.m_n[1] - &body.m_nodes[0]);
            if (n0 >= first || n1 >= first)
                made.m_rl = (made.m_n[0]->m_x - made.m_n[1]->m_x).length();
        }
        // Makes Bullet renew the constants it derives from the links before it solves them again.
        body.m_bUpdateRtCst = true;
    }
}

void KitCloth::BeforeStep()
{
    // The external acceleration acts even when the gravity flag is off.
    const Vector3f gravity = (m_Flags & kKitClothGravity) ? m_Scene->GetGravity() : Vector3f::zero;
    m_WorldInfo->m_gravity = ToBt(gravity + m_ExternalAcceleration);
    // Bullet divides the pressure by the enclosed volume: a flat or open
    // cloth encloses about none, and would be thrown to infinity.
    if (m_Flags & kKitClothPressure)
        m_Body->m_cfg.kPR = std::fabs(m_Body->getVolume()) > kMinimumPressureVolume ? m_Pressure : 0.0f;
}

// Tearing comes first because it changes the nodes and links, and the results are written last so
// that the buffers hold the final positions.
void KitCloth::AfterStep()
{
    m_WorldInfo->m_sparsesdf.GarbageCollect();
    // A factor below 1 would cut links that are not stretched at all, so factors up to 1 count as
    // no tearing.
    if ((m_Flags & kKitClothTearable) && m_TearFactor > 1.0f)
        Tear();
    TearAttachments();
    ApplyConstraints();
    WriteResults();
}

// Positions, normals, parents and counts may be null and are then skipped. The indices are written
// without such a test and need room for maxIndices entries.
void KitCloth::WriteResults() const
{
    const btSoftBody& body = *m_Body;
    const int vertices = std::min(body.m_nodes.size(), m_Receive.maxVertices);
    for (int i = 0; i < vertices; ++i)
    {
        if (m_Receive.positions != nullptr)
            m_Receive.positions[i] = FromBt(body.m_nodes[i].m_x);
        if (m_Receive.normals != nullptr)
            m_Receive.normals[i] = FromBt(body.m_nodes[i].m_n);
    }
    if (m_Receive.vertexCount != nullptr)
        *m_Receive.vertexCount = vertices;
    if (m_Receive.parentIndices != nullptr && !m_Parents.empty())
    {
        const int parents = std::min(int(m_Parents.size()), m_Receive.maxParentIndices);
        std::copy_n(m_Parents.begin(), parents, m_Receive.parentIndices);
        if (m_Receive.parentIndexCount != nullptr)
            *m_Receive.parentIndexCount = parents;
    }
    const btSoftBody::Node* first = &body.m_nodes[0];
    int indices = 0;
    // Writes whole triangles only: room for 8 indices takes two triangles, or 6 indices.
    for (int f = 0; f < body.m_faces.size() && indices + 3 <= m_Receive.maxIndices; ++f)
        for (int k = 0; k < 3; ++k)
            m_Receive.indices[indices++] = std::uint16_t(body.m_faces[f].m_n[k] - first);
    if (m_Receive.indexCount != nullptr)
        *m_Receive.indexCount = indices;
}

KitClothSet::~KitClothSet() = default;

// Returns null for an invalid description. The set keeps ownership, and the pointer holds until
// Release or the end of the set.
KitCloth* KitClothSet::Create(const KitClothDesc& desc)
{
    if (!IsValidClothDesc(desc))
        return nullptr;
    m_Cloths.push_back(std::unique_ptr<KitCloth>(new KitCloth(m_Scene, desc)));
    return m_Cloths.back().get();
}

void KitClothSet::Release(KitCloth& cloth)
{
    std::erase_if(m_Cloths, [&cloth](const auto& entry) { return entry.get() == &cloth; });
}

int KitClothSet::GetParticleCount() const
{
    int particles = 0;
    for (const auto& cloth : m_Cloths)
        particles += cloth->GetParticleCount();
    return particles;
}

void KitClothSet::ForgetShape(const KitShape& shape)
{
    for (const auto& cloth : m_Cloths)
        cloth->DetachFromShape(shape);
}

void KitClothSet::BeforeStep()
{
    for (const auto& cloth : m_Cloths)
        cloth->BeforeStep();
}

// Has to run once the step's contacts are known and before the cloth solver pushes the bodies,
// since it reads the contacts and saves the velocities to restore.
void KitClothSet::HoldBodiesOfOneWayContacts()
{
    for (const auto& cloth : m_Cloths)
        cloth->RideOnBodies();
    m_Held.clear();
    for (const auto& cloth : m_Cloths)
    {
        if (cloth->m_Flags & kKitClothCollisionTwoWay)
            continue;
        for (int i = 0; i < cloth->m_Body->m_rcontacts.size(); ++i)
        {
            // upcast gives null for collision objects that are not rigid bodies; they have no
            // velocity to hold.
            auto* body =
                const_cast<btRigidBody*>(btRigidBody::upcast(cloth->m_Body->m_rcontacts[i].m_cti.m_colObj));
            // Many nodes, or several cloths, can touch one body; it is held once.
            if (body != nullptr && std::ranges::find(m_Held, body, &HeldBody::body) == m_Held.end())
                m_Held.push_back({body, body->getLinearVelocity(), body->getAngularVelocity()});
        }
    }
}

void KitClothSet::AfterStep()
{
    // Bullet's cloth solver always pushes back: a one-way cloth's push is undone.
    for (const HeldBody& held : m_Held)
    {
        held.body->setLinearVelocity(held.linear);
        held.body->setAngularVelocity(held.angular);
    }
    // The pointers are not kept beyond the step, so a body destroyed later is not touched through
    // them.
    m_Held.clear();
    for (const auto& cloth : m_Cloths)
        cloth->AfterStep();
}

// One solid shape that is not a wheel and whose group collides with the cloth's is enough. The
// answer is for the whole actor, so its other shapes are then let through as well.
bool KitCloth::Meets(const KitActor& actor) const
{
    if (!actor.GetDetectCollisions())
        return false;
    for (const auto& shape : actor.GetShapes())
        if (!shape->IsTrigger() && shape->GetWheel() == nullptr &&
            m_Scene->GetGroupCollisionFlag(m_Group, shape->GetGroup()))
            return true;
    return false;
}

void KitClothNearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                          const btDispatcherInfo& info)
{
    const auto* a = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    const auto* b = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    // The soft body can be on either side of the pair. If neither side is one, the type test below
    // fails and the pair takes Bullet's usual path.
    const bool clothA = a->getInternalType() == btCollisionObject::CO_SOFT_BODY;
    const btCollisionObject* cloth = clothA ? a : b;
    const KitActor* actor = KitActorOfObject(clothA ? b : a);
    // The type is tested before the user pointer is cast, since only a soft body's pointer is
    // taken to be a KitCloth.
    if (cloth->getInternalType() == btCollisionObject::CO_SOFT_BODY && actor != nullptr &&
        !static_cast<const KitCloth*>(cloth->getUserPointer())->Meets(*actor))
        return;
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}
