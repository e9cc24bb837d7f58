#pragma once
// The physics kit's plain types: event and mode bits, poses, the
// descriptions of materials, shapes, meshes and bodies, the hit and contact
// records, and the scene's parameters and query filter.

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <memory>
#include <vector>

class KitActor;
class KitCollisionMesh;
class KitHeightField;
class KitShape;
struct KitWheelDesc;

// Contact-pair event bits.
enum KitContactEvents : std::uint32_t
{
    kKitContactStart = 2,
    kKitContactEnd = 4,
    kKitContactStay = 8,
};

// Trigger status bits.
enum KitTriggerStatus : std::uint32_t
{
    kKitTriggerEnter = 1,
    kKitTriggerLeave = 2,
    kKitTriggerStay = 4,
};

// Force modes as scripts pass them.
enum KitForceMode
{
    kKitForce = 0,
    kKitImpulse = 1,
    kKitVelocityChange = 2,
    kKitSmoothImpulse = 3,
    kKitSmoothVelocityChange = 4,
    kKitAcceleration = 5,
};

// Friction and bounce combine modes.
enum KitCombineMode
{
    kKitCombineAverage = 0,
    kKitCombineMin = 1,
    kKitCombineMultiply = 2,
    kKitCombineMax = 3,
};

struct KitPose
{
    Vector3f position = Vector3f::zero;
    Quaternionf rotation = Quaternionf::identity;
};

struct KitMaterialDesc
{
    float dynamicFriction = 0.6f;
    float staticFriction = 0.6f;
    float restitution = 0.0f;
    float dynamicFrictionV = 0.0f;
    float staticFrictionV = 0.0f;
    Vector3f dirOfAnisotropy = Vector3f::xAxis;
    std::uint32_t flags = 0;
    int frictionCombineMode = kKitCombineAverage;
    int restitutionCombineMode = kKitCombineAverage;
};
constexpr std::uint32_t kKitMaterialAnisotropic = 1;
constexpr std::uint32_t kKitMaterialDisableFriction = 16;

// What a shape is; the sizes are world sizes (already scaled).
struct KitGeometry
{
    enum Kind
    {
        kBox,
        kSphere,
        kCapsule,
        kTriangleMesh,
        kConvexMesh,
        kHeightField,
        // Not solid: the scene's wheels step it (x is the radius).
        kWheel,
    };
    Kind kind = kBox;
    // Box: half extents. Sphere: x is the radius. Capsule: x radius, y the
    // height of the cylinder part, along the local Y axis. Height field: the
    // row, sample and column scales.
    Vector3f size = Vector3f::zero;
    // Height field only; it must outlive the shape.
    const KitHeightField* heightField = nullptr;
    // Triangle and convex meshes: the cooked mesh, shared by every shape
    // made from it (scale is cooked into its points).
    std::shared_ptr<KitCollisionMesh> mesh;
    // Contacts of spheres rolling over inner edges are smoothed.
    bool smoothSphereCollisions = false;
};

// The triangles and points handed to cooking; the kit keeps copies.
struct KitMeshDesc
{
    const Vector3f* points = nullptr;
    std::uint32_t pointCount = 0;
    // Three point indices per triangle.
    const std::uint32_t* triangles = nullptr;
    std::uint32_t triangleCount = 0;
    // Reverses every triangle's winding (a mirrored transform).
    bool flipNormals = false;
};

struct KitShapeDesc
{
    KitGeometry geometry;
    KitPose localPose;
    int group = 0;
    int materialIndex = 0;
    bool trigger = false;
    bool disableRaycasting = false;
    // Left out when the actor's mass is spread over its shapes.
    bool massless = false;
    void* userData = nullptr;
    // Wheels only; read while the shape is made.
    const KitWheelDesc* wheel = nullptr;
    // The points of the shape's continuous-collision skeleton (none: the
    // shape takes no part), and whether it sweeps against moving bodies too.
    std::vector<Vector3f> ccdSkeleton;
    bool ccdAgainstDynamic = false;
};

struct KitRaycastHit
{
    KitShape* shape = nullptr;
    Vector3f point = Vector3f::zero;
    Vector3f normal = Vector3f::zero;
    std::uint32_t faceID = 0;
    float distance = 0.0f;
    Vector2f barycentric{0.0f, 0.0f};
};

struct KitContactPoint
{
    KitShape* shape0 = nullptr;
    KitShape* shape1 = nullptr;
    Vector3f point = Vector3f::zero;
    Vector3f normal = Vector3f::zero;
};

struct KitContactPair
{
    KitActor* actor0 = nullptr;
    KitActor* actor1 = nullptr;
    std::uint32_t events = 0;
    // Actor 0's linear velocity less actor 1's as the step began to solve
    // the contact (a static actor's counts as 0): after the solver a hit
    // that does not bounce has none left.
    Vector3f relativeVelocity = Vector3f::zero;
    Vector3f sumNormalForce = Vector3f::zero;
    Vector3f sumFrictionForce = Vector3f::zero;
    std::vector<KitContactPoint> points;
};

// World-wide parameters; the defaults are this layer's choice.
struct KitParameters
{
    float bounceThreshold = -2.0f;
    float sleepLinearVelocitySquared = 0.15f * 0.15f;
    float sleepAngularVelocitySquared = 0.14f * 0.14f;
    float maxAngularVelocity = 7.0f;
    float skinWidth = 0.025f;
};

struct KitBodyDesc
{
    float mass = 1.0f;
    float linearDamping = 0.0f;
    float angularDamping = 0.05f;
    bool useGravity = true;
    bool kinematic = false;
    bool freezeRotation = false;
    Vector3f linearVelocity = Vector3f::zero;
    Vector3f angularVelocity = Vector3f::zero;
    Vector3f massSpaceInertia = Vector3f::one;
    KitPose centerOfMass;
    int solverIterations = 6;
    bool sleeping = false;
    // Below zero: the scene's parameter.
    float maxAngularVelocity = -1.0f;
    float sleepLinearVelocity = -1.0f;
    float sleepAngularVelocity = -1.0f;
    bool detectCollisions = true;
    bool useConeFriction = false;
};

struct KitQueryFilter
{
    std::uint32_t groups = 0xFFFFFFFFu;
    // Ray queries pass shapes whose raycasting is disabled.
    bool ray = false;
};
