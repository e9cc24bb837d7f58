/*
 * Drives character controllers through a small physics world and checks what moves, settings,
 * teleports and triggers do to them. The fixture lays a ground box and installs two hooks: a clock
 * whose step length the tests set, and a hit sender that copies hits into g_Sent. A test places
 * boxes and a walker, calls Move or SimpleMove, then reads back the transform, the collision flags
 * or the kit controller. Two globals outlive a test, so g_Sent is emptied in the fixture's
 * constructor and g_TriggerEnters by the test that counts with it.
 */
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Dynamics/CharacterController.h"
#include "Runtime/Dynamics/PhysicsKitBullet.h"
#include "Runtime/Dynamics/PhysicsKitController.h"
#include "Runtime/GameCode/TimeManagerInterface.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Serialize/MemoryBufferTransfer.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeTransfer.h"
#include "Tests/Runtime/Dynamics/PhysicsWorld.h"
#include "Tests/TestSupport/LogCapture.h"

#include <cmath>
#include <limits>

namespace
{
int g_TriggerEnters = 0;

// A component whose game object handles "OnControllerColliderHit" and
// counts the triggers it enters.
class HitListener : public Component
{
    MIVRA_DECLARE_OBJECT_CLASS(HitListener, Component, 195)
    HitListener(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}
    void OnTriggerEnter(Collider*) { ++g_TriggerEnters; }
    static void InitializeClass()
    {
        // The empty handler is enough: having one makes the game object a listener, and hits are
        // sent to the recorder only then.
        AddMessageHandler(
            kClassID, kControllerColliderHit, [](Object*, int, const MessageData&) {}, kMsgParamScriptObject);
        RegisterMessageHandler<&HitListener::OnTriggerEnter>(kTriggerEnter);
    }
};
MIVRA_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(HitListener, kConcreteClass, &HitListener::InitializeClass,
                                            nullptr)

class FrameClock : public TimeManagerInterface
{
public:
    // The clock is the installed time manager for as long as it lives. The destructor writes null,
    // not the previous manager, so two clocks must not overlap.
    FrameClock() { SetTimeManagerInterface(this); }
    ~FrameClock() override { SetTimeManagerInterface(nullptr); }
    double GetCurTime() const override { return 0.0; }
    float GetDeltaTime() const override { return deltaTime; }
    int GetFrameCount() const override { return 0; }
    // Seconds per step, written by a test before it moves. A speed of 3 with 0.05 here is a stride
    // of 0.15.
    float deltaTime = 0.1f;
};

// Builds the quaternion from half the angle; the axis must have length 1 or the result is not a
// pure rotation. For 60 degrees about z, s is sin 30 = 0.5 and w is cos 30, about 0.866.
Quaternionf Turn(const Vector3f& axis, float radians)
{
    const float s = std::sin(0.5f * radians);
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(0.5f * radians));
}

std::vector<ControllerColliderHit> g_Sent;

// Hits are appended in order of arrival, so front() is the first one since the fixture was made.
void RecordHit(GameObject&, const ControllerColliderHit& hit)
{
    g_Sent.push_back(hit);
}

// The order of construction matters here: the base builds the world, then the clock installs
// itself, then the constructor body adds the ground. Teardown runs backwards, so the hit sender
// and the clock are already unset when the base destructor runs.
class ControllerWorld : public PhysicsWorld
{
protected:
    static void SetUpTestSuite()
    {
        StartObjectModel<GameObject, Transform, PhysicsManager, PhysicMaterial, Rigidbody, Collider,
                         BoxCollider, SphereCollider, CapsuleCollider, MeshCollider, RaycastCollider, Mesh,
                         MeshFilter, ConstantForce, CharacterController, HitListener>();
    }

    ControllerWorld()
    {
        g_Sent.clear();
        SetControllerHitSender(&RecordHit);
        // The ground's top at y = 0.
        Box("Ground", Vector3f(0, -0.5f, 0), Vector3f(40, 1, 40));
    }
    ~ControllerWorld() override { SetControllerHitSender(nullptr); }

    // The position is the box's centre, and the size goes to the collider while the scale stays
    // untouched. Position and rotation are set before the collider is added. The collider is
    // returned so that a test can change it further, for example into a trigger.
    BoxCollider& Box(const char* name, const Vector3f& position, const Vector3f& size,
                     const Quaternionf& rotation = Quaternionf::identity)
    {
        GameObject& box = Make(name, {}, position);
        Get<Transform>(box).SetWorldRotation(rotation);
        AddComponentsByClassName(box, {"BoxCollider"});
        Get<BoxCollider>(box).SetSize(size);
        return Get<BoxCollider>(box);
    }

    // A controller as added to a game object without a renderer (radius 0.5,
    // height 2), its centre at (x, 1.1, z): 0.02 above the ground.
    CharacterController& Walker(float x = 0.0f, float z = 0.0f)
    {
        // Half the height below 1.1 is 0.1, and the skin of 0.08 takes up most of that, which
        // leaves the 0.02.
        GameObject& walker = Make("Walker", {"CharacterController"}, Vector3f(x, 1.1f, z));
        return Get<CharacterController>(walker);
    }

    static Vector3f Position(const CharacterController& controller)
    {
        return controller.GetGameObject()->QueryComponent<Transform>()->GetWorldPosition();
    }

    // Steps forward along +x, each move also going down a little, as
    // gravity does in a step on the ground.
    static std::uint32_t Walk(CharacterController& controller, int moves, float stride = 0.05f)
    {
        // Only the last move's flags are returned, so they tell how the walk ended and not what
        // was touched on the way. With no moves the result is 0.
        std::uint32_t flags = 0;
        for (int i = 0; i < moves; ++i)
            flags = controller.Move(Vector3f(stride, -0.004f, 0));
        return flags;
    }

    FrameClock clock;
};

TEST_F(ControllerWorld, KitSizesFollowTheScaleAndTheSlopeBecomesItsCosine)
{
    struct Case
    {
        Vector3f scale;
        float radius, height;
        float kitRadius, kitHeight;
    };
    // The kit radius is the radius times the larger of the x and z scales, and the kit height is
    // the scaled height less two kit radii, both with a floor of 1e-5. In the second case 0.3 * 4
    // = 1.2, and 2 * 1 - 2.4 is negative, so the height falls to the floor. In the third the y
    // scale of -2 counts as 2: 2 * 2 - 2 * 0.5 = 3.
    const Case cases[] = {
        {Vector3f(1, 1, 1), 0.3f, 2.0f, 0.3f, 1.4f},  {Vector3f(2, 1, 4), 0.3f, 2.0f, 1.2f, 1e-5f},
        {Vector3f(1, -2, 1), 0.5f, 2.0f, 0.5f, 3.0f}, {Vector3f(0, 0, 0), 0.3f, 2.0f, 1e-5f, 1e-5f},
        {Vector3f(1, 1, 1), 0.5f, 0.5f, 0.5f, 1e-5f},
    };
    CharacterController& controller = Walker();
    Transform& transform = *controller.GetGameObject()->QueryComponent<Transform>();
    for (const Case& c : cases)
    {
        transform.SetLocalScale(c.scale);
        controller.SetRadius(c.radius);
        controller.SetHeight(c.height);
        ASSERT_NE(controller.GetKitController(), nullptr);
        EXPECT_FLOAT_EQ(controller.GetKitController()->GetRadius(), c.kitRadius) << c.scale.x;
        EXPECT_FLOAT_EQ(controller.GetKitController()->GetHeight(), c.kitHeight) << c.scale.x;
        // Step offset and skin width ignore the scale.
        EXPECT_FLOAT_EQ(controller.GetKitController()->GetStepOffset(), 0.3f);
        EXPECT_FLOAT_EQ(controller.GetKitController()->GetSkinWidth(), 0.08f);
    }
    // The kit takes the cosine of the limit, never below 0: 120 degrees would give -0.5 and
    // becomes 0. The sign of the angle drops out, so -30 gives the same cosine as 30. The
    // component itself keeps the degrees as they were set.
    const std::pair<float, float> slopes[] = {{45.0f, std::cos(0.25f * 3.1415927f)},
                                              {90.0f, 0.0f},
                                              {120.0f, 0.0f},
                                              {-30.0f, std::cos(3.1415927f / 6)}};
    for (const auto& [degrees, cosine] : slopes)
    {
        controller.SetSlopeLimit(degrees);
        EXPECT_NEAR(controller.GetKitController()->GetSlopeLimit(), cosine, 1e-6f) << degrees;
        EXPECT_EQ(controller.GetSlopeLimit(), degrees);
    }
}

TEST_F(ControllerWorld, OldDataHoldsTheSlopeLimitAtFortyFive)
{
    CharacterController& written = Walker();
    // The first pair is the data's version and the limit written, the second holds the limit
    // expected after reading. Only version 1 is capped: 60 comes back as 45, while 30 is under the
    // cap and stays.
    const std::pair<int, float> cases[][2] = {
        {{1, 60.0f}, {1, 45.0f}}, {{1, 30.0f}, {1, 30.0f}}, {{2, 60.0f}, {2, 60.0f}}};
    for (const auto& c : cases)
    {
        written.SetSlopeLimit(c[0].second);
        TypeTree tree;
        TypeTreeTransfer typeTree(tree, 0, &written, sizeof(CharacterController));
        written.DoTypeTreeTransfer(typeTree);
        // The bytes are written in the current layout; changing the version in the tree alone
        // makes the reader treat them as old data.
        tree.m_Version = c[0].first;
        // Neither the material nor the trigger flag is stored.
        for (const TypeTree& child : tree.m_Children)
            EXPECT_TRUE(child.m_Name != "m_Material" && child.m_Name != "m_IsTrigger") << child.m_Name;
        std::vector<UInt8> data;
        ASSERT_TRUE(
            WriteToMemoryBuffer(data, 0, [&](StreamWriteTransfer& t) { written.DoStreamWriteTransfer(t); }));
        // A new controller for each case, so that a limit read earlier cannot pass for this one.
        CharacterController& read = Walker(10.0f);
        MemoryCacherRead cache(data.data(), static_cast<SInt64>(data.size()));
        SafeBinaryRead reader;
        reader.Init(&tree, 0, static_cast<SInt64>(data.size()), 0);
        // The cursor has to be placed on the buffer before the transfer starts, as the reader
        // takes its bytes from there.
        reader.GetCursor().InitRead(cache, 0, static_cast<SInt64>(data.size()));
        read.DoSafeBinaryRead(reader);
        EXPECT_FALSE(reader.HasFailed());
        EXPECT_EQ(read.GetSlopeLimit(), c[1].second) << c[0].first << " " << c[0].second;
    }
}

TEST_F(ControllerWorld, ClimbsLowStepsAndStopsAtHighOnesAndSteepSlopes)
{
    struct Case
    {
        const char* name;
        float height;
        float angle;
        bool climbs;
    };
    // Steps start at x = 1, ramps lean towards the walker from there.
    const Case cases[] = {
        {"step 0.25", 0.25f, 0.0f, true}, {"step 0.3", 0.3f, 0.0f, true},  {"step 0.4", 0.4f, 0.0f, false},
        {"ramp 30", 0.0f, 30.0f, true},   {"ramp 60", 0.0f, 60.0f, false},
    };
    // Each case gets its own lane, at z = -12, -6, 0, 6 and 12. The obstacles are 4 wide, so 2
    // units stay free between lanes, and the last lane still lies on the ground, which ends at z =
    // 20.
    float z = -18.0f;
    for (const Case& c : cases)
    {
        z += 6.0f;
        if (c.angle == 0.0f)
            Box(c.name, Vector3f(3.0f, c.height * 0.5f, z), Vector3f(4.0f, c.height, 4.0f));
        else
        {
            // The plank's centre lies half its length up the slope and half its thickness below
            // the surface, which puts the lower end of its top face exactly at (1, 0). At 30
            // degrees that centre is about (3.65, 1.41).
            const float radians = c.angle / 180.0f * 3.1415927f;
            // A plank through (1, 0) rising towards +x.
            const Vector3f along(std::cos(radians), std::sin(radians), 0.0f);
            const Vector3f normal(-std::sin(radians), std::cos(radians), 0.0f);
            Box(c.name, Vector3f(1.0f, 0.0f, z) + along * 3.0f - normal * 0.1f, Vector3f(6.0f, 0.2f, 4.0f),
                Turn(Vector3f::zAxis, radians));
        }
        CharacterController& walker = Walker(0.0f, z);
        // Unhindered, 60 moves of 0.05 would end at x = 3, well past the start of the obstacle.
        const std::uint32_t flags = Walk(walker, 60);
        const Vector3f position = Position(walker);
        if (c.climbs)
        {
            // On flat ground the centre rests near 1 + 0.08 = 1.08, so a height above 1.25 means
            // that the walker stands on the obstacle. On the 0.25 step it is about 1.33.
            EXPECT_GT(position.x, 1.5f) << c.name;
            EXPECT_GT(position.y, 1.25f) << c.name;
        }
        else
        {
            // A blocked walker must neither pass the obstacle's edge nor creep up it. The flags 5
            // are 4 for the ground below plus 1 for the side.
            EXPECT_LT(position.x, 1.0f) << c.name;
            EXPECT_LT(position.y, 1.15f) << c.name;
            EXPECT_EQ(flags, 5u) << c.name;
        }
    }
}

TEST_F(ControllerWorld, SimpleMoveIgnoresYAndKeepsTheGroundSpeedInTheAir)
{
    // A ledge at x = 2: the ground there is a box of its own.
    Box("Ledge", Vector3f(0, 5.5f, 100), Vector3f(4, 1, 4));
    // The main ground ends at z = 20, so at z = 100 there is nothing under the ledge to land on.
    CharacterController& walker = Walker(0.0f, 100.0f);
    Transform& transform = *walker.GetGameObject()->QueryComponent<Transform>();
    // The ledge's top is at 5.5 + 0.5 = 6 and half the capsule is 1, so the walker starts 0.2
    // above it and has to fall first.
    transform.SetWorldPosition(Vector3f(0.0f, 7.2f, 100.0f));
    clock.deltaTime = 0.05f;
    // Not yet grounded: only down, whatever the speed.
    EXPECT_FALSE(walker.SimpleMove(Vector3f(3, 100, 0)));
    EXPECT_FLOAT_EQ(Position(walker).x, 0.0f);
    EXPECT_LT(Position(walker).y, 7.2f);
    // The count bounds the fall, so a walker that never lands fails the assertion below and does
    // not hang the test.
    for (int i = 0; i < 40 && !walker.IsGrounded(); ++i)
        walker.SimpleMove(Vector3f(3, 100, 0));
    ASSERT_TRUE(walker.IsGrounded());
    const Vector3f before = Position(walker);
    // On the ground the stride is 3 * 0.05 = 0.15 along x. The 100 asked for along y must leave no
    // trace, which the height check confirms.
    EXPECT_TRUE(walker.SimpleMove(Vector3f(3, 100, 0)));
    EXPECT_NEAR(Position(walker).x - before.x, 0.15f, 1e-4f);
    EXPECT_LT(Position(walker).y, before.y + 1e-4f);
    // Off the ledge the last ground speed stays, whatever is asked.
    for (int i = 0; i < 30 && walker.IsGrounded(); ++i)
        walker.SimpleMove(Vector3f(3, 0, 0));
    ASSERT_FALSE(walker.IsGrounded());
    const Vector3f airborne = Position(walker);
    // The request points back and sideways, yet x still gains 0.15 and z stays at 100, because in
    // the air the kept speed replaces the one asked for.
    walker.SimpleMove(Vector3f(-5, 0, 7));
    EXPECT_NEAR(Position(walker).x - airborne.x, 0.15f, 1e-4f);
    EXPECT_FLOAT_EQ(Position(walker).z, 100.0f);
}

TEST_F(ControllerWorld, VelocityIsTheAchievedMoveAndFlagsNameTheSides)
{
    Box("Wall", Vector3f(2, 1, 0), Vector3f(1, 2, 4));
    CharacterController& walker = Walker();
    EXPECT_FALSE(walker.IsGrounded());
    // This lands the walker on the ground. Pushing into the wall afterwards reports 5, the
    // ground's 4 plus 1 for the side.
    EXPECT_EQ(walker.Move(Vector3f(0, -0.1f, 0)), 4u);
    const Vector3f before = Position(walker);
    clock.deltaTime = 0.1f;
    EXPECT_EQ(walker.Move(Vector3f(5, 0, 0)), 5u);
    const float achieved = Position(walker).x - before.x;
    // The wall's face is at 2 - 0.5 = 1.5, and the centre stops a radius and a skin short of it,
    // 0.5 + 0.08. So about 0.92 of the 5 units is covered.
    EXPECT_NEAR(achieved, 1.5f - 0.58f, 0.01f);
    // The velocity comes from the distance covered, about 0.92 / 0.1 = 9.2, and not from the 50
    // that the request would give.
    EXPECT_NEAR(walker.GetVelocity().x, achieved / 0.1f, 1e-3f);
    EXPECT_EQ(walker.GetCollisionFlags(), 5u);
}

TEST_F(ControllerWorld, HitsReachTheScriptsOnlyWhenTheyListen)
{
    Box("Wall", Vector3f(2, 1, 0), Vector3f(1, 2, 4));
    CharacterController& walker = Walker();
    // This move already runs into the wall. With no listener on the game object, nothing may reach
    // the recorder.
    walker.Move(Vector3f(5, -0.1f, 0));
    EXPECT_TRUE(g_Sent.empty());

    AddComponentsByClassName(*walker.GetGameObject(), {"HitListener"});
    // The walker already stands at the wall, so even this short move hits it at once.
    walker.Move(Vector3f(1, 0, 0));
    ASSERT_FALSE(g_Sent.empty());
    const ControllerColliderHit& hit = g_Sent.front();
    EXPECT_EQ(hit.controller, &walker);
    EXPECT_EQ(hit.collider->GetGameObject()->GetName(), std::string("Wall"));
    EXPECT_NEAR(hit.point.x, 1.5f, 0.01f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-3f);
    EXPECT_NEAR(hit.moveDirection.x, 1.0f, 1e-3f);
    // The length is the one asked for: the wall lets almost none of this move through, and 1 is
    // still reported.
    EXPECT_NEAR(hit.moveLength, 1.0f, 1e-3f);
}

TEST_F(ControllerWorld, AMovedTransformTeleportsAndEndsTheFall)
{
    CharacterController& walker = Walker();
    Transform& transform = *walker.GetGameObject()->QueryComponent<Transform>();
    transform.SetWorldPosition(Vector3f(0, 10, 0));
    // Two steps in free air, with nothing near enough below to land on, build up a downward speed
    // for the teleport to clear.
    walker.SimpleMove(Vector3f::zero);
    walker.SimpleMove(Vector3f::zero);
    EXPECT_LT(walker.GetVerticalSpeed(), 0.0f);
    transform.SetWorldPosition(Vector3f(5, 3, 0));
    EXPECT_EQ(walker.GetVerticalSpeed(), 0.0f);
    // The kit keeps its own position, so it is checked apart from the transform to prove that the
    // teleport reached it.
    const KitExtendedVec3 centre = walker.GetKitController()->GetDebugPosition();
    EXPECT_DOUBLE_EQ(centre.x, 5.0);
    EXPECT_DOUBLE_EQ(centre.y, 3.0);
    // Rotating does not move the upright capsule.
    walker.SetCenter(Vector3f(0, 1, 0));
    // The centre stays at 3 + 1 = 4. If the offset turned with the transform, one radian would
    // bring it down to about 3.54.
    transform.SetWorldRotation(Turn(Vector3f::xAxis, 1.0f));
    EXPECT_DOUBLE_EQ(walker.GetKitController()->GetDebugPosition().y, 4.0);

    // Moves write the transform silently; the frame's update writes it again.
    const Vector3f before = transform.GetWorldPosition();
    walker.Move(Vector3f(1, 0, 0));
    EXPECT_NEAR(transform.GetWorldPosition().x, before.x + 1.0f, 1e-4f);
    UpdateCharacterControllers();
    EXPECT_NEAR(transform.GetWorldPosition().x, before.x + 1.0f, 1e-4f);
    // 5 + 1 = 6: the update passes the finished move on to the transform and must not apply it a
    // second time.
    EXPECT_DOUBLE_EQ(walker.GetKitController()->GetDebugPosition().x, 6.0);
}

TEST_F(ControllerWorld, RaysFindTheCapsuleAndBadSettingsGiveNone)
{
    CharacterController& walker = Walker();
    RaycastHit hit;
    // The ray runs at the height of the capsule's centre and meets its side at about x = -0.5, 4.5
    // units along. The mask -1 has every layer bit set.
    ASSERT_TRUE(manager->Raycast(Ray(Vector3f(-5, 1.1f, 0), Vector3f::xAxis), 10.0f, hit, -1));
    EXPECT_EQ(hit.collider, &walker);

    const Vector3f before = Position(walker);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A move that is not a number is dropped whole: no flags, and a position that is exactly equal
    // to the old one.
    EXPECT_EQ(walker.Move(Vector3f(nan, 0, 0)), 0u);
    EXPECT_EQ(Position(walker), before);

    // The capture starts here, so the single message expected at the end covers just the bad
    // controller, from adding it to its last move.
    LogCapture log;
    GameObject& bad = Make("Bad", {}, Vector3f(20, 2, 0));
    AddComponentsByClassName(bad, {"CharacterController"});
    Get<CharacterController>(bad).SetStepOffset(-1.0f);
    // Building the shape again with a negative step offset leaves no kit controller, and Move must
    // then cope with a null one by returning 0.
    Get<CharacterController>(bad).RecreateShape();
    EXPECT_EQ(Get<CharacterController>(bad).GetKitController(), nullptr);
    EXPECT_EQ(Get<CharacterController>(bad).Move(Vector3f(1, 0, 0)), 0u);
    EXPECT_EQ(log.Count(), 1u);
}
TEST_F(ControllerWorld, HostileMovesAndSettingsLeaveAWorkingWorld)
{
    CharacterController& walker = Walker();
    walker.SetSlopeLimit(std::numeric_limits<float>::quiet_NaN());
    ASSERT_NE(walker.GetKitController(), nullptr);
    // A limit that is not a number must not reach the kit as such; it gets the cosine 0, the same
    // as for 90 degrees.
    EXPECT_EQ(walker.GetKitController()->GetSlopeLimit(), 0.0f);
    walker.Move(Vector3f(1e30f, -1e30f, 0));
    walker.Move(Vector3f(-std::numeric_limits<float>::infinity(), 0, 0));
    EXPECT_TRUE(IsFinite(Position(walker)));
    // The world still answers.
    walker.GetGameObject()->QueryComponent<Transform>()->SetWorldPosition(Vector3f(0, 1.1f, 0));
    // Back at its starting height, the walker finds the ground just as a new one does, so the
    // earlier moves have left no damage in the world.
    EXPECT_EQ(walker.Move(Vector3f(0, -0.1f, 0)), 4u);
}

TEST_F(ControllerWorld, ControllersEnterStaticTriggers)
{
    BoxCollider& trigger = Box("Trigger", Vector3f(2, 1, 0), Vector3f(1, 2, 4));
    trigger.SetIsTrigger(true);
    CharacterController& walker = Walker();
    AddComponentsByClassName(*walker.GetGameObject(), {"HitListener"});
    // The counter is shared by the whole program, so it is reset just before the walk.
    g_TriggerEnters = 0;
    // Ten strides of 0.3 cover 3 units, and the trigger spans x = 1.5 to 2.5. A stride is shorter
    // than the trigger is wide, so several steps end inside it, yet the enter message must come
    // once.
    for (int i = 0; i < 10; ++i)
    {
        walker.Move(Vector3f(0.3f, -0.004f, 0));
        // Each pass runs in the order of a frame: move, controller update, then the physics step.
        UpdateCharacterControllers();
        manager->FixedStep();
    }
    // The capsule went through and the trigger was heard.
    EXPECT_GT(Position(walker).x, 2.5f);
    EXPECT_EQ(g_TriggerEnters, 1);
}
} // namespace
