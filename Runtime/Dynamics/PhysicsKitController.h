#pragma once
// The kit's character controllers: upright capsules that scripts move by
// sweeps instead of simulating them. A move slides along walls, climbs steps
// up to the step offset and treats slopes steeper than the slope limit as
// walls. Each controller has a kinematic actor of its own with one capsule
// shape, so that queries and reports find it like any other shape.

#include "Runtime/Dynamics/PhysicsKit.h"

#include <cstdint>
#include <memory>
#include <vector>

class btCapsuleShape;

// A position in double precision.
struct KitExtendedVec3
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

inline Vector3f NarrowToVector3(const KitExtendedVec3& v)
{
    return Vector3f(float(v.x), float(v.y), float(v.z));
}

inline KitExtendedVec3 WidenToExtended(const Vector3f& v)
{
    return KitExtendedVec3{v.x, v.y, v.z};
}

// Which sides of the capsule a move touched.
enum KitControllerCollision : std::uint32_t
{
    kKitCollisionSides = 1,
    kKitCollisionUp = 2,
    kKitCollisionDown = 4,
};

struct KitCapsuleControllerDesc
{
    KitExtendedVec3 position;
    float radius = 0.5f;
    // The cylinder between the cap centres.
    float height = 1.0f;
    // The cosine of the steepest walkable slope.
    float slopeLimit = 0.707f;
    // The gap the capsule keeps from every surface.
    float skinWidth = 0.1f;
    float stepOffset = 0.5f;
    // The actor's shape: its group, material and trigger flag.
    int group = 0;
    int materialIndex = 0;
    bool trigger = false;
    void* userData = nullptr;
};

// The kit refuses non-finite settings, a radius that is not above 0, a
// negative height, skin width or step offset and a slope cosine outside 0 to 1.
bool IsValidControllerDesc(const KitCapsuleControllerDesc& desc);

class KitController;

// A shape the capsule touched while moving; touches of other controllers'
// capsules are not among them.
struct KitControllerShapeHit
{
    KitShape* shape = nullptr;
    KitExtendedVec3 worldPosition;
    Vector3f worldNormal = Vector3f::zero;
    Vector3f direction = Vector3f::zero;
    float length = 0.0f;
};

class KitController
{
public:
    ~KitController();
    KitController(const KitController&) = delete;
    KitController& operator=(const KitController&) = delete;

    // Moves by the displacement against the shapes of the groups in the mask
    // and returns the sides touched. A motion shorter than the minimum
    // distance is not made. The filtered position follows by the sharpness
    // (1: at once).
    std::uint32_t Move(const Vector3f& displacement, std::uint32_t activeGroups, float minDistance,
                       float sharpness);
    // The touches of the last move, in the order found; kept until the next.
    const std::vector<KitControllerShapeHit>& GetShapeHits() const { return m_ShapeHits; }

    // Places the capsule's centre without sweeping.
    void SetPosition(const KitExtendedVec3& position);
    KitExtendedVec3 GetDebugPosition() const { return m_Position; }
    KitExtendedVec3 GetFilteredPosition() const { return m_FilteredPosition; }
    KitActor& GetActor() const { return *m_Actor; }
    KitShape& GetShape() const { return *m_Shape; }
    void* GetUserData() const { return m_UserData; }
    // While off, bodies and other controllers pass through the capsule; its
    // own moves still sweep.
    void SetCollision(bool collide);
    float GetSlopeLimit() const { return m_SlopeLimit; }
    float GetSkinWidth() const { return m_SkinWidth; }
    float GetStepOffset() const { return m_StepOffset; }
    void SetStepOffset(float offset);
    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    float GetHeight() const { return m_Height; }
    void SetHeight(float height);

private:
    friend class KitControllerManager;
    KitController(KitActor& actor, KitShape& shape, const KitCapsuleControllerDesc& desc);
    float GetHalfExtent() const { return 0.5f * m_Height + m_Radius + m_SkinWidth; }

    struct Sweep;
    enum class Pass
    {
        kUp,
        kSide,
        kDown,
    };
    struct PassSettings
    {
        std::uint32_t groups;
        float minDistance;
        // The step offset of this try and the capsule's lowest point at its start.
        float stepOffset;
        float startBottom;
    };
    // Moves the position by the motion, sliding where the pass does, and
    // returns the flags of the touches. steepStep tells that a step landed
    // on a slope too steep to stand on.
    std::uint32_t MovePass(Vector3f& position, const Vector3f& motion, Pass pass,
                           const PassSettings& settings, bool& steepStep);
    // Up by the step offset, across, then down again.
    std::uint32_t MoveWithStep(const Vector3f& displacement, PassSettings settings, bool& steepStep);
    // Whether the ground just past a touch, away from the capsule's axis, is walkable.
    bool IsEdgeOfWalkableGround(const Vector3f& center, const Vector3f& touch, std::uint32_t groups) const;
    bool SweepClosest(const Vector3f& from, const Vector3f& motion, std::uint32_t groups, Sweep& hit) const;
    void RebuildSweepShape();
    void PlaceActor();
    bool IsWalkable(const Vector3f& normal) const { return normal.y >= m_SlopeLimit && normal.y > 0.0f; }

    KitActor* m_Actor;
    KitShape* m_Shape;
    void* m_UserData;
    KitExtendedVec3 m_Position;
    KitExtendedVec3 m_FilteredPosition;
    float m_Radius;
    float m_Height;
    float m_SlopeLimit;
    float m_SkinWidth;
    float m_StepOffset;
    // The capsule grown by the skin width: what the moves sweep.
    std::unique_ptr<btCapsuleShape> m_SweepShape;
    std::vector<KitControllerShapeHit> m_ShapeHits;
};

// Owns every controller; it goes before the scenes its controllers live in.
class KitControllerManager
{
public:
    KitControllerManager();
    ~KitControllerManager();
    KitControllerManager(const KitControllerManager&) = delete;
    KitControllerManager& operator=(const KitControllerManager&) = delete;

    // Null when the description is refused or the scene makes no actor.
    KitController* CreateController(KitScene& scene, const KitCapsuleControllerDesc& desc);
    void ReleaseController(KitController& controller);

private:
    std::vector<std::unique_ptr<KitController>> m_Controllers;
};
