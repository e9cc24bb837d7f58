#pragma once
// The kit's cloth: a Bullet soft body made from a triangle mesh in world
// space, living in the scene's soft-rigid world. After every step it writes
// its node positions, normals and triangles into the buffers its owner
// handed over, with the counts, so the owner never allocates per step.
// Gravity and the external acceleration reach it through a world info of
// its own, since the solver reads gravity from each soft body's info.

#include "Runtime/Dynamics/PhysicsKit.h"

#include <LinearMath/btVector3.h>

#include <cstdint>
#include <memory>
#include <vector>

class btCollisionDispatcher;
class btRigidBody;
struct btBroadphasePair;
struct btDispatcherInfo;
class btSoftBody;
struct btSoftBodyWorldInfo;

// Cloth flag bits.
enum KitClothFlags : std::uint32_t
{
    kKitClothPressure = 0x1,
    kKitClothStatic = 0x2,
    kKitClothDisableCollision = 0x4,
    kKitClothSelfCollision = 0x8,
    kKitClothGravity = 0x20,
    kKitClothBending = 0x40,
    kKitClothDamping = 0x100,
    kKitClothCollisionTwoWay = 0x200,
    kKitClothTearable = 0x1000,
};

// Attachment flag bits.
enum KitClothAttachmentFlags : std::uint32_t
{
    kKitClothAttachmentTwoWay = 1,
    kKitClothAttachmentTearable = 2,
};

// Where the kit writes its results; each maximum is the array's length.
struct KitClothReceiveBuffers
{
    Vector3f* positions = nullptr;
    Vector3f* normals = nullptr;
    int maxVertices = 0;
    int* vertexCount = nullptr;
    std::uint16_t* indices = nullptr;
    int maxIndices = 0;
    int* indexCount = nullptr;
    std::uint32_t* parentIndices = nullptr;
    int maxParentIndices = 0;
    int* parentIndexCount = nullptr;
};

// One vertex's limits around its skinned target. This layer keeps the
// vertex outside the collision sphere, which lies behind the target against
// its normal (touching it at distance 0), and then within maxDistance of
// the target: the bias (-1 to 1) moves the allowed ball along the normal by
// bias x maxDistance and shrinks it by as much, so it never reaches further.
struct ClothConstrainCoefficients
{
    float maxDistance = 0.05f;
    float maxDistanceBias = 0.0f;
    float collisionSphereRadius = 0.5f;
    float collisionSphereDistance = 0.0f;

    static const char* GetTypeString() { return "ClothConstrainCoefficients"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(maxDistance, "maxDistance");
        transfer.Transfer(maxDistanceBias, "maxDistanceBias");
        transfer.Transfer(collisionSphereRadius, "collisionSphereRadius");
        transfer.Transfer(collisionSphereDistance, "collisionSphereDistance");
    }
};
static_assert(sizeof(ClothConstrainCoefficients) == 16);

struct KitClothDesc
{
    // The mesh, in world space; three indices per triangle.
    const Vector3f* points = nullptr;
    int vertexCount = 0;
    const std::uint32_t* triangles = nullptr;
    int triangleCount = 0;
    KitClothReceiveBuffers receive;
    float bendingStiffness = 1.0f;
    float stretchingStiffness = 1.0f;
    float dampingCoefficient = 0.5f;
    float thickness = 0.01f;
    float density = 1.0f;
    float pressure = 1.0f;
    float friction = 0.5f;
    float tearFactor = 1.5f;
    float collisionResponse = 0.2f;
    float attachmentTearFactor = 1.5f;
    float attachmentResponse = 0.2f;
    std::uint32_t flags = kKitClothGravity;
    int group = 0;
    void* userData = nullptr;
};

// True when the description can make a cloth: points and triangles,
// indices inside the points, at most 65535 vertices, positive density and
// thickness, finite points.
bool IsValidClothDesc(const KitClothDesc& desc);

class KitCloth
{
public:
    ~KitCloth();
    KitCloth(const KitCloth&) = delete;
    KitCloth& operator=(const KitCloth&) = delete;

    void* GetUserData() const { return m_UserData; }
    std::uint32_t GetFlags() const { return m_Flags; }
    void SetFlags(std::uint32_t flags);
    float GetBendingStiffness() const { return m_BendingStiffness; }
    void SetBendingStiffness(float stiffness);
    float GetStretchingStiffness() const { return m_StretchingStiffness; }
    void SetStretchingStiffness(float stiffness);
    float GetDampingCoefficient() const { return m_Damping; }
    void SetDampingCoefficient(float damping);
    float GetThickness() const { return m_Thickness; }
    void SetThickness(float thickness);
    void SetSelfCollisionThickness(float thickness) { m_SelfCollisionThickness = thickness; }
    float GetDensity() const { return m_Density; }
    float GetPressure() const { return m_Pressure; }
    void SetPressure(float pressure);
    float GetFriction() const { return m_Friction; }
    void SetFriction(float friction);
    float GetTearFactor() const { return m_TearFactor; }
    void SetTearFactor(float factor) { m_TearFactor = factor; }
    float GetCollisionResponseCoefficient() const { return m_CollisionResponse; }
    void SetCollisionResponseCoefficient(float coefficient);
    float GetAttachmentTearFactor() const { return m_AttachmentTearFactor; }
    void SetAttachmentTearFactor(float factor) { m_AttachmentTearFactor = factor; }
    float GetAttachmentResponseCoefficient() const { return m_AttachmentResponse; }
    void SetAttachmentResponseCoefficient(float coefficient);
    Vector3f GetExternalAcceleration() const { return m_ExternalAcceleration; }
    void SetExternalAcceleration(const Vector3f& acceleration) { m_ExternalAcceleration = acceleration; }

    bool IsSleeping() const { return m_Sleeping; }
    void PutToSleep();
    // The wake counter is the time the cloth stays awake without motion;
    // this layer keeps an awake cloth awake.
    void WakeUp(float wakeCounter);

    // Pushes the nodes within radius of the point, as the force mode says.
    void AddDirectedForceAtPos(const Vector3f& position, const Vector3f& force, float radius, int mode);
    // Binds the nodes that lie in the shape (within the thickness) to its
    // actor: a two-way attachment anchors them to a moving body, which they
    // pull; a one-way one makes them ride on it; on a static actor they stay.
    void AttachToShape(const KitShape& shape, std::uint32_t attachmentFlags);
    void DetachFromShape(const KitShape& shape);
    int GetAttachedNodeCount() const;
    int GetParticleCount() const;

    // Strided arrays of at least one entry per particle. Positions move the
    // particles there at rest; the constraint targets and their normals hold
    // the particles near them after every step, within the coefficients.
    void SetPositions(const std::uint8_t* positions, int stride);
    void SetConstrainPositions(const std::uint8_t* positions, int stride);
    void SetConstrainNormals(const std::uint8_t* normals, int stride);
    // One entry per particle; others are ignored.
    void SetConstrainCoefficients(const ClothConstrainCoefficients* coefficients, int count);
    const std::vector<ClothConstrainCoefficients>& GetConstrainCoefficients() const
    {
        return m_ConstrainCoefficients;
    }

    // The Bullet body, for the layer's own tests and benchmarks.
    btSoftBody& GetSoftBody() const { return *m_Body; }
    // Whether the cloth collides with the actor: its collision switch and the
    // layer matrix between the cloth's group and a solid shape's.
    bool Meets(const KitActor& actor) const;

private:
    friend class KitClothSet;
    KitCloth(KitScene& scene, const KitClothDesc& desc);
    void BeforeStep();
    void AfterStep();
    void ApplyCollisionFlags();
    void ApplySimulationState();
    void WriteResults() const;
    void ApplyConstraints();
    void Tear();
    void TearAttachments();

    struct Attachment
    {
        const KitShape* shape;
        std::vector<int> nodes;
        std::uint32_t flags;
        // One-way attachments to a moving body: each node's point in the body.
        std::vector<btVector3> ridingPoints;
    };
    void RideOnBodies();
    void ReleaseNode(const Attachment& attachment, int node);

    KitScene* m_Scene;
    std::unique_ptr<btSoftBodyWorldInfo> m_WorldInfo;
    std::unique_ptr<btSoftBody> m_Body;
    KitClothReceiveBuffers m_Receive;
    std::vector<float> m_NodeMasses;
    // The vertex each particle made by tearing was split from.
    std::vector<std::uint32_t> m_Parents;
    std::vector<Attachment> m_Attachments;
    std::vector<Vector3f> m_ConstrainPositions;
    std::vector<Vector3f> m_ConstrainNormals;
    std::vector<ClothConstrainCoefficients> m_ConstrainCoefficients;
    void* m_UserData;
    int m_Group;
    std::uint32_t m_Flags;
    float m_BendingStiffness;
    float m_StretchingStiffness;
    float m_Damping;
    float m_Thickness;
    float m_SelfCollisionThickness;
    float m_Density;
    float m_Pressure;
    float m_Friction;
    float m_TearFactor;
    float m_CollisionResponse;
    float m_AttachmentTearFactor;
    float m_AttachmentResponse;
    Vector3f m_ExternalAcceleration = Vector3f::zero;
    bool m_Sleeping = false;
};

// The dispatcher's pass over each pair of objects that may touch: a cloth
// meets only the actors its layer collides with, as the matrix stands now.
void KitClothNearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                          const btDispatcherInfo& info);

// A scene's cloths.
class KitClothSet
{
public:
    explicit KitClothSet(KitScene& scene) : m_Scene(scene) {}
    ~KitClothSet();
    KitClothSet(const KitClothSet&) = delete;
    KitClothSet& operator=(const KitClothSet&) = delete;

    // Null, after nothing else, when the description is not valid.
    KitCloth* Create(const KitClothDesc& desc);
    void Release(KitCloth& cloth);
    int GetCount() const { return int(m_Cloths.size()); }
    const std::vector<std::unique_ptr<KitCloth>>& GetCloths() const { return m_Cloths; }
    // The particles of all cloths: how much work a step is.
    int GetParticleCount() const;
    // A released actor's shapes leave every attachment.
    void ForgetShape(const KitShape& shape);

    void BeforeStep();
    // After the bodies have moved and before the cloths are solved: one-way
    // attachments move with their bodies, and the bodies that one-way cloths
    // touch keep the velocities they have now.
    void HoldBodiesOfOneWayContacts();
    void AfterStep();

private:
    struct HeldBody
    {
        btRigidBody* body;
        btVector3 linear;
        btVector3 angular;
    };
    KitScene& m_Scene;
    std::vector<std::unique_ptr<KitCloth>> m_Cloths;
    std::vector<HeldBody> m_Held;
};
