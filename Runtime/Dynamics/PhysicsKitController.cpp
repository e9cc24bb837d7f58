/*
 * Moves upright capsules through a scene by sweeping them and sliding along what they touch. Move
 * runs MoveWithStep, which makes an up, a side and a down pass through MovePass, each pass built
 * on SweepClosest; a step that lands on steep ground is undone and tried again without the step
 * offset. The passes work on a float copy of the double position and add touches to one shared
 * list, and the actor is placed once at the end. The manager builds the actor, its shape and the
 * controller together and owns the controllers.
 */
#include "Runtime/Dynamics/PhysicsKitController.h"

#include "Runtime/Dynamics/PhysicsKitBullet.h"

#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>

#include <algorithm>
#include <cmath>

namespace
{
// A move stops this short of what it touches, so that the next one does
// not start inside it.
constexpr float kContactOffset = 0.01f;
// Touches that do not face against the motion by this much do not block it.
constexpr float kTangent = 0.01f;
// Each round makes one sweep; motion still left after the last round is dropped.
constexpr int kMaxSlides = 4;
// How far past a touch a step's edge is looked for.
constexpr float kEdgeProbe = 0.05f;
// The second user index of a controller's capsule object.
constexpr int kControllerObject = 1;

} // namespace

bool IsValidControllerDesc(const KitCapsuleControllerDesc& desc)
{
    const KitExtendedVec3& p = desc.position;
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
        return false;
    // Infinity would pass the lower bounds below, so finiteness is tested separately.
    if (!std::isfinite(desc.radius) || !std::isfinite(desc.height) || !std::isfinite(desc.skinWidth) ||
        !std::isfinite(desc.stepOffset) || !std::isfinite(desc.slopeLimit))
        return false;
    // The group has to fit a 32-bit mask, since sweeps test it as 1u shifted by the group.
    return desc.radius > 0.0f && desc.height >= 0.0f && desc.skinWidth >= 0.0f && desc.stepOffset >= 0.0f &&
           desc.slopeLimit >= 0.0f && desc.slopeLimit <= 1.0f && desc.group >= 0 && desc.group < 32;
}

// What one sweep found; shape stays null until a hit is accepted, which is how SweepClosest tells
// a miss.
struct KitController::Sweep
{
    float fraction = 1.0f;
    Vector3f normal = Vector3f::zero;
    Vector3f point = Vector3f::zero;
    KitShape* shape = nullptr;
    bool controller = false;
};

KitController::KitController(KitActor& actor, KitShape& shape, const KitCapsuleControllerDesc& desc)
    : m_Actor(&actor), m_Shape(&shape), m_UserData(desc.userData), m_Position(desc.position),
      m_FilteredPosition(desc.position), m_Radius(desc.radius), m_Height(desc.height),
      m_SlopeLimit(desc.slopeLimit), m_SkinWidth(desc.skinWidth), m_StepOffset(desc.stepOffset)
{
    // Lets other controllers' sweeps tell this capsule from an ordinary shape, so that they leave
    // it out of their shape hits.
    actor.GetCollisionObject().setUserIndex2(kControllerObject);
    RebuildSweepShape();
    PlaceActor();
}

KitController::~KitController()
{
    m_Actor->GetScene().ReleaseActor(*m_Actor);
}

void KitController::RebuildSweepShape()
{
    // The skin widens the radius alone: radius 0.5, skin 0.1 and height 1 give a half extent of
    // 0.5 + 0.6 = 1.1, matching GetHalfExtent. The actor's own shape keeps the plain radius.
    m_SweepShape = std::make_unique<btCapsuleShape>(m_Radius + m_SkinWidth, m_Height);
}

void KitController::PlaceActor()
{
    m_Actor->SetGlobalPose(KitPose{NarrowToVector3(m_Position), Quaternionf::identity});
}

void KitController::SetPosition(const KitExtendedVec3& position)
{
    m_Position = position;
    // The filtered position jumps along, or it would glide over from the old place during later
    // moves.
    m_FilteredPosition = position;
    PlaceActor();
}

// The flag set here is the one hasContactResponse reads, so sweeps of other controllers and of
// continuous bodies skip the object while collisions are off.
void KitController::SetCollision(bool collide)
{
    btCollisionObject& object = m_Actor->GetCollisionObject();
    const int flags = object.getCollisionFlags();
    object.setCollisionFlags(collide ? flags & ~btCollisionObject::CF_NO_CONTACT_RESPONSE
                                     : flags | btCollisionObject::CF_NO_CONTACT_RESPONSE);
}

void KitController::SetStepOffset(float offset)
{
    m_StepOffset = offset;
}

// The centre stays where it is, so growing the radius from 0.5 to 0.7 lowers the capsule's bottom
// by 0.2. The actor's shape and the sweep shape have to change together.
void KitController::SetRadius(float radius)
{
    m_Radius = radius;
    m_Shape->SetGeometrySize(Vector3f(m_Radius, m_Height, 0.0f));
    RebuildSweepShape();
}

void KitController::SetHeight(float height)
{
    m_Height = height;
    m_Shape->SetGeometrySize(Vector3f(m_Radius, m_Height, 0.0f));
    RebuildSweepShape();
}

// The motion must not be zero, because its direction is normalized; MovePass ends before sweeping
// a length that small. Both poses have the identity rotation, which keeps the capsule upright.
bool KitController::SweepClosest(const Vector3f& from, const Vector3f& motion, std::uint32_t groups,
                                 Sweep& hit) const
{
    struct Closest : btCollisionWorld::ConvexResultCallback
    {
        Closest(const btCollisionObject& self, std::uint32_t groups, const btVector3& direction, Sweep& hit)
            : self(self), groups(groups), direction(direction), hit(hit)
        {
        }

        bool needsCollision(btBroadphaseProxy* proxy) const override
        {
            const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            // Triggers and capsules whose collisions are off let the capsule through.
            return ConvexResultCallback::needsCollision(proxy) && object != &self &&
                   object->hasContactResponse();
        }

        btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result,
                                 bool normalInWorldSpace) override
        {
            if (result.m_hitFraction >= m_closestHitFraction)
                return m_closestHitFraction;
            const btVector3 normal =
                normalInWorldSpace
                    ? result.m_hitNormalLocal
                    : result.m_hitCollisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
            // The direction has length 1, so a flat floor under a sideways move gives 0 and does
            // not block it, while a wall met squarely gives -1.
            if (normal.dot(direction) > -kTangent || normal.length2() == 0)
                return m_closestHitFraction;
            KitShape* shape =
                KitShapeOfHit(result.m_hitCollisionObject, result.m_localShapeInfo, result.m_hitPointLocal);
            // Groups are tested for the shape hit, not for the whole object. A mask of 5 lets
            // groups 0 and 2 block.
            if (shape == nullptr || (groups & (1u << shape->GetGroup())) == 0)
                return m_closestHitFraction;
            hit.fraction = result.m_hitFraction;
            hit.normal = FromBt(normal.normalized());
            hit.point = FromBt(result.m_hitPointLocal);
            hit.shape = shape;
            hit.controller = result.m_hitCollisionObject->getUserIndex2() == kControllerObject;
            // The bound shrinks only for an accepted hit, so a rejected shape in front does not
            // hide one behind it.
            m_closestHitFraction = result.m_hitFraction;
            return result.m_hitFraction;
        }

        const btCollisionObject& self;
        std::uint32_t groups;
        btVector3 direction;
        Sweep& hit;
    };
    const btVector3 start = ToBt(from);
    const btTransform fromPose(btQuaternion::getIdentity(), start);
    const btTransform toPose(btQuaternion::getIdentity(), start + ToBt(motion));
    Closest callback(m_Actor->GetCollisionObject(), groups, ToBt(motion).normalized(), hit);
    m_Actor->GetScene().GetDynamicsWorld().convexSweepTest(m_SweepShape.get(), fromPose, toPose, callback);
    return hit.shape != nullptr;
}

bool KitController::IsEdgeOfWalkableGround(const Vector3f& center, const Vector3f& touch,
                                           std::uint32_t groups) const
{
    Vector3f outward(touch.x - center.x, 0.0f, touch.z - center.z);
    const float length = Magnitude(outward);
    // A touch right under the axis has no outward direction to probe, and counts as no edge.
    if (!(length > 1e-5f))
        return false;
    outward = outward / length;
    // A short ray down just past the touch finds the surface there.
    const Vector3f origin = touch + outward * kEdgeProbe + Vector3f(0.0f, kEdgeProbe, 0.0f);
    KitQueryFilter filter;
    filter.groups = groups;
    KitRaycastHit below;
    // The ray covers 0.05 above to 0.05 below the touch: a touch at x 0.3, y 0.2 with the centre
    // at x 0 is probed at x 0.35 from y 0.25 down to 0.15. Finding nothing there means no edge.
    return m_Actor->GetScene().RaycastClosest(origin, Vector3f(0.0f, -1.0f, 0.0f), 2.0f * kEdgeProbe, filter,
                                              below) &&
           IsWalkable(below.normal);
}

// The up pass ends at its first touch, the side pass slides along walls and up walkable slopes,
// and the down pass ends on walkable ground but slides along steep ground.
std::uint32_t KitController::MovePass(Vector3f& position, const Vector3f& motion, Pass pass,
                                      const PassSettings& settings, bool& steepStep)
{
    std::uint32_t flags = 0;
    Vector3f remaining = motion;
    // The floor keeps the division by length below away from zero even when the minimum distance
    // is 0 or negative.
    const float least = std::max(settings.minDistance, 1e-6f);
    for (int slide = 0; slide < kMaxSlides; ++slide)
    {
        const float length = Magnitude(remaining);
        if (!(length > least))
            break;
        const Vector3f direction = remaining / length;
        // Going down looks a little further, so that a capsule that ends
        // the skin's gap above the ground still finds it.
        const float reach = pass == Pass::kDown ? length + 2.0f * kContactOffset : length;
        Sweep hit;
        if (!SweepClosest(position, direction * reach, settings.groups, hit))
        {
            // Adds the motion asked for, not the longer reach, so the extra look downwards never
            // moves the capsule.
            position = position + remaining;
            break;
        }
        // Going down 0.1 looks 0.12 ahead: a hit at half of that advances 0.06 - 0.01 = 0.05. A
        // touch nearer than the offset advances 0 instead of backing away.
        const float advance = std::clamp(hit.fraction * reach - kContactOffset, 0.0f, length);
        position = position + direction * advance;
        // Another controller still blocks and sets flags, but is not listed. The length recorded
        // is what this round asked for, not what it travelled.
        if (!hit.controller)
            m_ShapeHits.push_back(
                KitControllerShapeHit{hit.shape, WidenToExtended(hit.point), hit.normal, direction, length});
        const bool walkable = IsWalkable(hit.normal);
        Vector3f normal = hit.normal;
        if (pass == Pass::kUp)
            return flags | kKitCollisionUp;
        if (pass == Pass::kSide)
        {
            flags |= walkable ? kKitCollisionDown : kKitCollisionSides;
            // A slope too steep to walk is a wall: the capsule does not slide up it.
            if (!walkable)
            {
                // With a slope limit of 0.707 the normal (0.8, 0.6, 0) is too steep and becomes
                // (1, 0, 0), so the slide that follows gains no height. A normal with no
                // horizontal part gives no wall to slide along, and the pass ends.
                normal.y = 0.0f;
                const float horizontal = Magnitude(normal);
                if (!(horizontal > 1e-5f))
                    break;
                normal = normal / horizontal;
            }
        }
        else
        {
            flags |= kKitCollisionDown;
            // While walking, a steep touch no higher than the step offset
            // may be a step's edge, with ground to stand on beyond it; any
            // other steep touch is a slope the step must not climb.
            const bool onStep = !walkable && settings.stepOffset > 0.0f &&
                                hit.point.y - settings.startBottom <= settings.stepOffset + kContactOffset &&
                                IsEdgeOfWalkableGround(position, hit.point, settings.groups);
            // Only the first touch of the down pass counts as where the step landed; Move then
            // discards this try.
            if (!walkable && !onStep && settings.stepOffset > 0.0f && slide == 0)
                steepStep = true;
            if (walkable || onStep)
                return flags;
        }
        // Takes out the part of the rest that runs into the surface: (1, 0, 0) against the
        // walkable normal (-0.6, 0.8, 0) leaves (0.64, 0.48, 0), a climb along the slope.
        const Vector3f rest = direction * (length - advance);
        remaining = rest - normal * Dot(rest, normal);
    }
    return flags;
}

std::uint32_t KitController::MoveWithStep(const Vector3f& displacement, PassSettings settings,
                                          bool& steepStep)
{
    const Vector3f origin = NarrowToVector3(m_Position);
    Vector3f position = origin;
    const Vector3f lateral(displacement.x, 0.0f, displacement.z);
    const float rise = std::max(displacement.y, 0.0f);
    // A purely vertical move takes no step. The settings are a copy, so the caller's step offset
    // is untouched.
    if (!(SqrMagnitude(lateral) > 0.0f))
        settings.stepOffset = 0.0f;
    settings.startBottom = origin.y - GetHalfExtent();
    std::uint32_t flags = 0;
    const std::uint32_t upFlags =
        MovePass(position, Vector3f(0.0f, rise + settings.stepOffset, 0.0f), Pass::kUp, settings, steepStep);
    // Only a move that asked to go up can have touched something above.
    if (rise > 0.0f)
        flags |= upFlags;
    // The lift actually gained beyond the rise asked for: with no rise and an offset of 0.5, a
    // ceiling that stops the capsule after 0.3 gives 0.3. The down pass gives back just that much
    // on top of the requested fall.
    const float stepped = std::clamp(position.y - origin.y - rise, 0.0f, settings.stepOffset);
    flags |= MovePass(position, lateral, Pass::kSide, settings, steepStep);
    const float fall = std::max(-displacement.y, 0.0f) + stepped;
    flags |= MovePass(position, Vector3f(0.0f, -fall, 0.0f), Pass::kDown, settings, steepStep);
    const Vector3f moved = position - origin;
    // Adding the difference, rather than taking over the float position, keeps the digits
    // m_Position holds beyond float precision.
    m_Position = KitExtendedVec3{m_Position.x + moved.x, m_Position.y + moved.y, m_Position.z + moved.z};
    return flags;
}

std::uint32_t KitController::Move(const Vector3f& displacement, std::uint32_t activeGroups, float minDistance,
                                  float sharpness)
{
    // Cleared before the arguments are checked, so a refused move leaves no touches of an earlier
    // one behind.
    m_ShapeHits.clear();
    if (!IsFinite(displacement) || !std::isfinite(minDistance))
        return 0;
    const KitExtendedVec3 start = m_Position;
    PassSettings settings{activeGroups, minDistance, m_StepOffset, 0.0f};
    bool steepStep = false;
    std::uint32_t flags = MoveWithStep(displacement, settings, steepStep);
    if (steepStep)
    {
        // The step landed on a slope too steep to stand on: the move goes
        // again as if there were no step offset.
        m_Position = start;
        m_ShapeHits.clear();
        // Without a step offset MovePass cannot report a steep step, so one retry is enough.
        settings.stepOffset = 0.0f;
        flags = MoveWithStep(displacement, settings, steepStep);
    }
    // A sharpness of 0.25 takes a filtered x of 0 a quarter of the way to 2, to 0.5; 0 leaves it
    // in place, and a sharpness that is not finite counts as 1.
    const double s = std::isfinite(sharpness) ? std::clamp(double(sharpness), 0.0, 1.0) : 1.0;
    m_FilteredPosition.x += (m_Position.x - m_FilteredPosition.x) * s;
    m_FilteredPosition.y += (m_Position.y - m_FilteredPosition.y) * s;
    m_FilteredPosition.z += (m_Position.z - m_FilteredPosition.z) * s;
    PlaceActor();
    return flags;
}

// -------------------------------------------------------------------------

KitControllerManager::KitControllerManager() = default;
KitControllerManager::~KitControllerManager() = default;

KitController* KitControllerManager::CreateController(KitScene& scene, const KitCapsuleControllerDesc& desc)
{
    if (!IsValidControllerDesc(desc))
        return nullptr;
    KitBodyDesc body;
    // Kinematic and without gravity, so that the simulation does not move the capsule and its pose
    // comes from PlaceActor.
    body.kinematic = true;
    body.useGravity = false;
    KitActor* actor = scene.CreateActor(&body, nullptr);
    if (actor == nullptr)
        return nullptr;
    KitShapeDesc shapeDesc;
    shapeDesc.geometry.kind = KitGeometry::kCapsule;
    shapeDesc.geometry.size = Vector3f(desc.radius, desc.height, 0.0f);
    shapeDesc.group = desc.group;
    shapeDesc.materialIndex = desc.materialIndex;
    shapeDesc.trigger = desc.trigger;
    shapeDesc.userData = desc.userData;
    KitShape* shape = actor->CreateShape(shapeDesc);
    if (shape == nullptr)
    {
        // The actor is already in the scene, so it has to be given back when its shape cannot be
        // made.
        scene.ReleaseActor(*actor);
        return nullptr;
    }
    // The constructor is private to the manager as a friend, which std::make_unique could not
    // reach. Growing the vector moves the pointers, not the controllers, so the address returned
    // stays valid until release.
    m_Controllers.push_back(std::unique_ptr<KitController>(new KitController(*actor, *shape, desc)));
    return m_Controllers.back().get();
}

// Erasing the entry destroys the controller, which releases its actor, so the reference must not
// be used afterwards. A controller this manager does not hold is left alone.
void KitControllerManager::ReleaseController(KitController& controller)
{
    std::erase_if(m_Controllers,
                  [&controller](const std::unique_ptr<KitController>& c) { return c.get() == &controller; });
}
