/*
 * Drives the physics kit through real simulation steps and queries, and checks the poses, reports
 * and refusals that come out. The fixture builds an SDK, a scene with gravity and a recorder. The
 * recorder keeps a copy of each contact and trigger report the scene sends, in order, until a test
 * clears it. A test typically places static boxes and bodies, runs a number of fixed steps, then
 * compares positions, velocities or recorded events with values worked out by hand. Cooking
 * helpers turn points and triangles into collision meshes by writing to and reading back from a
 * memory stream. Expected numbers depend on the step length, the gravity and the half extents
 * passed in, so changing one means working the others out again.
 */
#include "Runtime/Dynamics/PhysicsKit.h"
#include "Runtime/Dynamics/PhysicsKitBullet.h"
#include "Runtime/Dynamics/PhysicsKitHeightField.h"
#include "Runtime/Dynamics/PhysicsKitPairTable.h"
#include "Runtime/Utilities/MemoryStream.h"
#include "Tests/TestSupport/LogCapture.h"

#include <BulletCollision/CollisionShapes/btCollisionShape.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <limits>
#include <random>
#include <set>

namespace
{
// Fifty steps make a second, so Run(50) is one second of falling and a speed of 300 m/s covers 6 m
// in one step.
constexpr float kStep = 0.02f;

// A contact pair is handed over by reference for the length of the callback, so its points are
// copied here for reading after the step. The actors are kept as plain pointers, which may be
// compared but not followed once the actor is released.
struct RecordedContact
{
    KitActor* actor0;
    KitActor* actor1;
    std::uint32_t events;
    std::size_t points;
    std::vector<KitContactPoint> pointList;
    Vector3f relativeVelocity;
};

struct RecordedTrigger
{
    KitShape* trigger;
    KitShape* other;
    std::uint32_t status;
};

// Only appends: front() is the oldest event since the last clear and back() the newest. A test
// that wants the events of one phase must clear both lists itself before that phase.
class Recorder : public KitReports
{
public:
    void OnTrigger(KitShape& trigger, KitShape& other, std::uint32_t status) override
    {
        triggers.push_back({&trigger, &other, status});
    }
    void OnContact(const KitContactPair& pair) override
    {
        contacts.push_back(
            {pair.actor0, pair.actor1, pair.events, pair.points.size(), pair.points, pair.relativeVelocity});
    }
    std::vector<RecordedContact> contacts;
    std::vector<RecordedTrigger> triggers;
};

// Takes half extents, so 0.5 on each axis makes a box of side 1. The group set here belongs to the
// shape and decides what it collides with; it is not the actor group that decides which contacts
// are reported.
KitShapeDesc Box(const Vector3f& halfExtents, int group = 0)
{
    KitShapeDesc desc;
    desc.geometry.kind = KitGeometry::kBox;
    desc.geometry.size = halfExtents;
    desc.group = group;
    return desc;
}

// A sphere's size carries its radius in x alone; y and z stay zero.
KitShapeDesc Sphere(float radius, int group = 0)
{
    KitShapeDesc desc;
    desc.geometry.kind = KitGeometry::kSphere;
    desc.geometry.size = Vector3f(radius, 0.0f, 0.0f);
    desc.group = group;
    return desc;
}

class PhysicsKit : public testing::Test
{
protected:
    PhysicsKit() : sdk(CreateKitSDK()), scene(sdk->CreateScene())
    {
        // Gravity, reports and group flags are set on this one scene. A test that replaces the
        // scene starts without them and has to set again what it needs.
        scene->SetGravity(Vector3f(0.0f, -9.81f, 0.0f));
        scene->SetReports(&recorder);
        // Of the actor groups 0 to 2 only the pair (0, 0) stays silent, since i | j is zero for
        // that pair alone. Putting one actor in group 1 or 2 is thus enough to have its contacts
        // reported, even against a ground left in group 0.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                scene->SetActorGroupPairFlags(
                    i, j, (i | j) == 0 ? 0 : kKitContactStart | kKitContactEnd | kKitContactStay);
    }

    // Creating an actor without a body description makes it static. The position goes to the shape
    // and not to the actor, so the actor's own pose stays at the origin while its box stands at
    // the given place.
    KitActor& StaticBox(const Vector3f& position, const Vector3f& halfExtents, int group = 0)
    {
        KitActor* actor = scene->CreateActor(nullptr, nullptr);
        KitShape* shape = actor->CreateShape(Box(halfExtents, group));
        shape->SetGlobalPose(KitPose{position, Quaternionf::identity});
        return *actor;
    }

    // The shape has to be there before the mass is updated, because the mass, its centre and the
    // inertia are worked out from the actor's shapes.
    KitActor& Body(const Vector3f& position, const KitShapeDesc& shape)
    {
        KitBodyDesc body;
        KitActor* actor = scene->CreateActor(&body, nullptr);
        actor->SetGlobalPose(KitPose{position, Quaternionf::identity});
        actor->CreateShape(shape);
        actor->UpdateMassFromShapes(1.0f);
        return *actor;
    }

    void Run(int steps)
    {
        for (int i = 0; i < steps; ++i)
            scene->Simulate(kStep);
    }

    // Declared before the scene, so it exists when the constructor asks it for one and is
    // destroyed after it.
    std::unique_ptr<KitSDK> sdk;
    std::unique_ptr<KitScene> scene;
    Recorder recorder;
};

// The ground's top is at -0.5 + 0.5 = 0, so a box of half height 0.5 rests with its centre at 0.5.
// The fall of 1.5 m takes about 0.55 s, or 28 steps; the rest of the 150 let it settle.
TEST_F(PhysicsKit, AFallingBoxComesToRestOnAStaticBox)
{
    StaticBox(Vector3f(0, -0.5f, 0), Vector3f(5, 0.5f, 5));
    KitActor& box = Body(Vector3f(0, 2, 0), Box(Vector3f(0.5f, 0.5f, 0.5f)));
    Run(150);
    EXPECT_NEAR(box.GetGlobalPose().position.y, 0.5f, 0.02f);
    EXPECT_NEAR(box.GetLinearVelocity().y, 0.0f, 0.05f);
}

TEST_F(PhysicsKit, GroupsThatDoNotCollidePassThroughEachOther)
{
    StaticBox(Vector3f(0, -0.5f, 0), Vector3f(5, 0.5f, 5), 3);
    // Set as (3, 5) and read back below as (5, 3): the flag belongs to the pair, whichever group
    // is named first.
    scene->SetGroupCollisionFlag(3, 5, false);
    // This box shares the ground's space with a control of group 4, which must still land. In two
    // seconds of free fall it drops far below -1, so the limit leaves no doubt that it went
    // through.
    KitActor& through = Body(Vector3f(0, 2, 0), Box(Vector3f(0.5f, 0.5f, 0.5f), 5));
    KitActor& stopped = Body(Vector3f(3, 2, 0), Box(Vector3f(0.5f, 0.5f, 0.5f), 4));
    Run(100);
    EXPECT_LT(through.GetGlobalPose().position.y, -1.0f);
    EXPECT_NEAR(stopped.GetGlobalPose().position.y, 0.5f, 0.02f);
    EXPECT_FALSE(scene->GetGroupCollisionFlag(5, 3));
}

// Reads the type of the outermost shape Bullet was given: the box's own type when the actor holds
// its shape directly, the compound type when the shape is wrapped.
int ShapeTypeOf(const KitActor& actor)
{
    return actor.GetCollisionObject().getCollisionShape()->getShapeType();
}

// Bullet meets a compound of one shape through more work and stacks it less
// steadily than the shape itself: an actor holds its one solid shape itself
// while the shape sits at its centre of mass.
TEST_F(PhysicsKit, OnlyShapesAwayFromTheCentreOfMassOrSeveralShapesMakeACompound)
{
    KitActor& body = Body(Vector3f(0, 2, 0), Box(Vector3f(0.5f, 0.5f, 0.5f)));
    EXPECT_EQ(ShapeTypeOf(body), BOX_SHAPE_PROXYTYPE);
    // A trigger is not solid, so it does not count as a second shape and the box stays held
    // directly, even though the zone is much larger than it.
    KitShapeDesc trigger = Sphere(2.0f);
    trigger.trigger = true;
    KitShape* zone = body.CreateShape(trigger);
    EXPECT_EQ(ShapeTypeOf(body), BOX_SHAPE_PROXYTYPE);
    body.ReleaseShape(*zone);
    KitShape* second = body.CreateShape(Sphere(0.2f));
    EXPECT_EQ(ShapeTypeOf(body), COMPOUND_SHAPE_PROXYTYPE);
    body.ReleaseShape(*second);
    EXPECT_EQ(ShapeTypeOf(body), BOX_SHAPE_PROXYTYPE);
    // Moving the centre of mass has the same effect as moving the shape: the box is no longer
    // centred on it and needs a compound to carry the offset.
    body.SetCenterOfMassLocalPosition(Vector3f(0, 0.3f, 0));
    EXPECT_EQ(ShapeTypeOf(body), COMPOUND_SHAPE_PROXYTYPE);
    // Working the mass out from the shapes puts the centre back in the middle of the only box, so
    // the compound goes again.
    body.UpdateMassFromShapes(2.0f);
    EXPECT_EQ(ShapeTypeOf(body), BOX_SHAPE_PROXYTYPE);

    // A shape moved off the body's centre keeps its place through the compound.
    KitShape& moved = *body.GetShapes()[0];
    // The mass is not updated after this move, so the centre of mass stays behind at the body's
    // origin and the shape is 1 away from it.
    moved.SetLocalPose(KitPose{Vector3f(1, 0, 0), Quaternionf::identity});
    EXPECT_EQ(ShapeTypeOf(body), COMPOUND_SHAPE_PROXYTYPE);
    KitRaycastHit hit;
    ASSERT_TRUE(scene->RaycastClosest(Vector3f(1, 10, 0), Vector3f(0, -1, 0), 20.0f, KitQueryFilter{}, hit));
    EXPECT_EQ(hit.shape, &moved);
    // No step has run, so the body is still at y = 2 and the box's top at 2.5. The unmoved box
    // would reach only to x = 0.5, and the ray at x = 1 would miss it.
    EXPECT_NEAR(hit.point.y, 2.5f, 1e-4f);

    // A static actor's object goes where its one shape is, and the actor stays put.
    KitActor& ground = StaticBox(Vector3f(0, -0.5f, 0), Vector3f(5, 0.5f, 5));
    EXPECT_EQ(ShapeTypeOf(ground), BOX_SHAPE_PROXYTYPE);
    KitShape& extra = *ground.CreateShape(Box(Vector3f(1, 1, 1)));
    extra.SetGlobalPose(KitPose{Vector3f(20, 0, 0), Quaternionf::identity});
    EXPECT_EQ(ShapeTypeOf(ground), COMPOUND_SHAPE_PROXYTYPE);
    // The same checks run twice: first while the second shape forces a compound, then after its
    // release, when the object moves to the one box. What a caller sees of the actor and its
    // shapes must not change between the two.
    for (const bool released : {false, true})
    {
        if (released)
        {
            ground.ReleaseShape(extra);
            EXPECT_EQ(ShapeTypeOf(ground), BOX_SHAPE_PROXYTYPE);
        }
        EXPECT_EQ(ground.GetGlobalPose().position, Vector3f::zero);
        EXPECT_EQ(ground.GetShapes()[0]->GetGlobalPose().position, Vector3f(0, -0.5f, 0));
        // The ray goes down at x = -3, clear of the body above the middle, whose box spans x from
        // 0.5 to 1.5 and would otherwise be hit first.
        ASSERT_TRUE(
            scene->RaycastClosest(Vector3f(-3, 10, 0), Vector3f(0, -1, 0), 20.0f, KitQueryFilter{}, hit));
        EXPECT_EQ(hit.shape, ground.GetShapes()[0].get());
        EXPECT_NEAR(hit.point.y, 0.0f, 1e-4f);
    }
}

// Two actors that hold their shapes themselves meet no compound, whose
// children's test would drop the pair: the layers and ignored pairs still
// part a box from the ground it rests on.
TEST_F(PhysicsKit, LayersAndIgnoredPairsPartShapesHeldDirectly)
{
    // Each entry parts the box from the ground in its own way. The lambdas that use the scene
    // reach it through the fixture when they are called, so they act on the scene made for that
    // round.
    const std::vector<std::pair<const char*, std::function<void(KitShape&, KitShape&)>>> partings = {
        {"layer matrix", [this](KitShape&, KitShape&) { scene->SetGroupCollisionFlag(3, 5, false); }},
        {"shape layer", [](KitShape& box, KitShape&) { box.SetGroup(6); }},
        {"ignored pair",
         [this](KitShape& box, KitShape& ground) { scene->SetShapePairIgnored(box, ground, true); }},
    };
    for (const auto& [name, part] : partings)
    {
        SCOPED_TRACE(name);
        // A fresh scene per round keeps one parting from carrying over into the next, but it has
        // no gravity of its own here and gets it on the next line.
        scene = sdk->CreateScene();
        scene->SetGravity(Vector3f(0.0f, -9.81f, 0.0f));
        // Prepared in advance for the second entry: moving the box from layer 5 to layer 6 is then
        // all it takes to part the pair.
        scene->SetGroupCollisionFlag(3, 6, false);
        // Here the pose belongs to the actor itself and the box sits at its centre.
        KitActor& ground = *scene->CreateStaticActor(KitPose{Vector3f(0, -0.5f, 0), Quaternionf::identity},
                                                     Box(Vector3f(5, 0.5f, 5), 3), nullptr);
        KitActor& box = Body(Vector3f(0, 0.5f, 0), Box(Vector3f(0.5f, 0.5f, 0.5f), 5));
        // Guards the point of the test: if either actor were wrapped in a compound, the pair would
        // be dropped elsewhere and the rest would prove nothing about shapes held directly.
        ASSERT_EQ(ShapeTypeOf(ground), BOX_SHAPE_PROXYTYPE);
        ASSERT_EQ(ShapeTypeOf(box), BOX_SHAPE_PROXYTYPE);
        Run(20);
        ASSERT_NEAR(box.GetGlobalPose().position.y, 0.5f, 0.02f);
        // The pair is parted while it is already touching, so a contact that exists must be
        // dropped too, not just new ones prevented.
        part(*box.GetShapes()[0], *ground.GetShapes()[0]);
        // In 0.6 s of free fall the box drops about 1.77, from 0.5 to about -1.27, well past the
        // limit of -0.5.
        Run(30);
        EXPECT_LT(box.GetGlobalPose().position.y, -0.5f);
    }
}

// A 5 cm bullet at 300 m/s moves 6 m a step, past a 10 cm wall: it is
// stopped only when it sweeps against what the wall is, and the layer matrix
// lets the two meet.
TEST_F(PhysicsKit, FastBodiesWithSkeletonsStopAtThinWalls)
{
    // One combination of bullet and wall, with the outcome expected of it. The cases differ so
    // that the skeleton, the wall's kind and the layers each decide a result.
    struct Case
    {
        const char* name;
        int mode; // 0 no skeleton, 1 static only, 2 also moving bodies
        bool movingWall;
        bool layersCollide;
        bool stopped;
    };
    const Case cases[] = {
        {"no skeleton", 0, false, true, false},
        {"static wall", 1, false, true, true},
        {"moving wall, static only", 1, true, true, false},
        {"moving wall", 2, true, true, true},
        {"layers apart", 2, false, false, false},
    };
    scene->SetGravity(Vector3f::zero);
    // Groups 1 and 2 are used by the last case alone; the others leave both shapes in group 0,
    // which collide.
    scene->SetGroupCollisionFlag(1, 2, false);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The index of the case times 100 m. A bullet that is not stopped flies 30 m in the five
        // steps, so no case reaches the next one's wall.
        const float x = float(&c - cases) * 100.0f;
        KitShapeDesc wallShape = Box(Vector3f(0.05f, 2, 2), c.layersCollide ? 0 : 2);
        KitActor& wall = c.movingWall
                             ? Body(Vector3f(x + 5, 0, 0), wallShape)
                             : StaticBox(Vector3f(x + 5, 0, 0), wallShape.geometry.size, wallShape.group);
        if (c.movingWall)
            wall.SetUseGravity(false);
        KitShapeDesc bullet = Sphere(0.05f, c.layersCollide ? 0 : 1);
        // Six points, 0.04 out along each axis both ways, which lie inside the bullet's radius of
        // 0.05. Without these points the body is not swept, and its places at 0, 6, 12 and so on
        // skip the wall at 5.
        if (c.mode != 0)
            for (const Vector3f& axis : {Vector3f::xAxis, Vector3f::yAxis, Vector3f::zAxis})
                bullet.ccdSkeleton.insert(bullet.ccdSkeleton.end(), {axis * 0.04f, axis * -0.04f});
        bullet.ccdAgainstDynamic = c.mode == 2;
        KitActor& body = Body(Vector3f(x, 0, 0), bullet);
        body.SetLinearVelocity(Vector3f(300, 0, 0));
        Run(5);
        // Being short of the wall's middle counts as stopped, and the comparison must agree with
        // the case either way, so a bullet stopped when it should pass fails as well.
        EXPECT_EQ(body.GetGlobalPose().position.x < x + 5, c.stopped) << body.GetGlobalPose().position.x;
        scene->ReleaseActor(body);
        scene->ReleaseActor(wall);
    }
}

// Each shape of a body is swept on its own: a wall that only one of two
// small boxes, 3 m apart, would cross stops the whole body.
TEST_F(PhysicsKit, AFastBodyStopsWhereAnyOfItsShapesMeetsAThinWall)
{
    scene->SetGravity(Vector3f::zero);
    // The wall covers y from 1 to 3: the box at 1.5 runs into it and the one at -1.5 passes below.
    StaticBox(Vector3f(5, 2, 0), Vector3f(0.05f, 1, 2));
    KitBodyDesc bodyDesc;
    KitActor& body = *scene->CreateActor(&bodyDesc, nullptr);
    for (const float y : {-1.5f, 1.5f})
    {
        KitShapeDesc box = Box(Vector3f(0.05f, 0.05f, 0.05f));
        // Neither box sits at the body's origin, so a sweep from the body's centre alone, at y =
        // 0, would miss the wall.
        box.localPose.position = Vector3f(0, y, 0);
        for (const Vector3f& axis : {Vector3f::xAxis, Vector3f::yAxis, Vector3f::zAxis})
            box.ccdSkeleton.insert(box.ccdSkeleton.end(), {axis * 0.04f, axis * -0.04f});
        body.CreateShape(box);
    }
    // Called after the loop so that both boxes count towards the mass and its centre.
    body.UpdateMassFromShapes(1.0f);
    body.SetLinearVelocity(Vector3f(300, 0, 0));
    Run(5);
    EXPECT_LT(body.GetGlobalPose().position.x, 5.0f);
}

// Two stacks side by side under a box ten times as heavy, solved in one step:
// the one whose bodies ask for few iterations gives way under the load.
TEST_F(PhysicsKit, EachStackIsSolvedWithTheIterationsItsBodiesAskFor)
{
    StaticBox(Vector3f(0, -0.5f, 0), Vector3f(50, 0.5f, 50));
    // Solver iterations for the bodies of each stack: the first gets 1, the second 40. The stacks
    // stand 10 m apart and share only the static ground, so each can be solved by its own number.
    const int counts[] = {1, 40};
    float tops[2];
    std::vector<KitActor*> stacks[2];
    for (int s = 0; s < 2; ++s)
        for (int level = 0; level < 8; ++level)
        {
            KitActor& box =
                Body(Vector3f(float(s) * 10.0f, 0.5f + float(level), 0), Box(Vector3f(0.5f, 0.5f, 0.5f)));
            box.SetSolverIterations(counts[s]);
            // Only the top box, at level 7, is made heavy; the seven below keep the mass that Body
            // gave them.
            if (level == 7)
                box.UpdateMassFromShapes(30.0f);
            stacks[s].push_back(&box);
        }
    Run(50);
    for (int s = 0; s < 2; ++s)
        tops[s] = stacks[s].back()->GetGlobalPose().position.y;
    // Level 7 starts at 0.5 + 7 = 7.5. The well solved stack must stay there within 5 cm, while
    // the other must have sunk by more than half a metre after one second.
    EXPECT_NEAR(tops[1], 7.5f, 0.05f);
    EXPECT_LT(tops[0], 7.0f);
    EXPECT_EQ(stacks[0].front()->SaveBodyDesc().solverIterations, 1);
}

// A body's own angular limit, sleep thresholds and collision switch override
// the scene's and survive the copy a move between scenes makes.
TEST_F(PhysicsKit, BodySettingsOverrideTheScenesAndSurviveACopy)
{
    // The limit for bodies that set none of their own. It is below the spin of 50 given later, so
    // it shows on the ghost, and differs from the 2 the other body asks for.
    scene->GetParameters().maxAngularVelocity = 7.0f;
    StaticBox(Vector3f(0, -0.5f, 0), Vector3f(5, 0.5f, 5));
    KitActor& limited = Body(Vector3f(0, 1, 0), Box(Vector3f(0.5f, 0.5f, 0.5f)));
    KitActor& ghost = Body(Vector3f(3, 1, 0), Box(Vector3f(0.5f, 0.5f, 0.5f)));
    limited.SetMaxAngularVelocity(2.0f);
    limited.SetSleepLinearVelocity(0.5f);
    limited.SetSleepAngularVelocity(0.25f);
    ghost.SetDetectCollisions(false);
    ghost.SetUseConeFriction(true);
    // Both bodies start far above either limit, so the speeds read after the run show which limit
    // was applied to each.
    limited.SetAngularVelocity(Vector3f(0, 50, 0));
    ghost.SetAngularVelocity(Vector3f(0, 50, 0));
    Run(50);
    EXPECT_LE(Magnitude(limited.GetAngularVelocity()), 2.001f);
    // The scene's limit, less the angular drag.
    EXPECT_NEAR(Magnitude(ghost.GetAngularVelocity()), 6.7f, 0.1f);
    // This box still collides and rests on the ground, whereas the ghost beside it, with
    // collisions off, falls through from the same height.
    EXPECT_NEAR(limited.GetGlobalPose().position.y, 0.5f, 0.05f);
    EXPECT_LT(ghost.GetGlobalPose().position.y, -1.0f);

    // The copies are made from the saved descriptions alone, so a setting that the description
    // leaves out would come back as its default below.
    const KitBodyDesc limitedCopy = limited.SaveBodyDesc();
    const KitBodyDesc ghostCopy = ghost.SaveBodyDesc();
    KitActor* again = scene->CreateActor(&limitedCopy, nullptr);
    KitActor* ghostAgain = scene->CreateActor(&ghostCopy, nullptr);
    EXPECT_EQ(again->GetMaxAngularVelocity(), 2.0f);
    EXPECT_EQ(again->GetSleepLinearVelocity(), 0.5f);
    EXPECT_EQ(again->GetSleepAngularVelocity(), 0.25f);
    EXPECT_FALSE(ghostAgain->GetDetectCollisions());
    EXPECT_TRUE(ghostAgain->GetUseConeFriction());
    // The ghost never set a limit, so its copy must still answer with the scene's 7 and not with
    // the other body's 2.
    EXPECT_EQ(ghostAgain->GetMaxAngularVelocity(), 7.0f);
}

TEST_F(PhysicsKit, ContactsReportStartStayAndEndByActorGroup)
{
    KitActor& ground = StaticBox(Vector3f(0, -0.5f, 0), Vector3f(5, 0.5f, 5));
    // Left in actor group 0 like the ground, so this pair has no flags: the box lands too, but
    // must not show up in the reports.
    KitActor& quiet = Body(Vector3f(3, 1, 0), Box(Vector3f(0.5f, 0.5f, 0.5f)));
    KitActor& reporting = Body(Vector3f(0, 1, 0), Box(Vector3f(0.5f, 0.5f, 0.5f)));
    reporting.SetGroup(2);
    Run(60);
    ASSERT_FALSE(recorder.contacts.empty());
    for (const RecordedContact& contact : recorder.contacts)
    {
        EXPECT_TRUE(contact.actor0 == &reporting || contact.actor1 == &reporting);
        EXPECT_TRUE(contact.actor0 == &ground || contact.actor1 == &ground);
    }
    // The first step in touch reports start and stay together in one event; later steps report
    // stay alone.
    EXPECT_EQ(recorder.contacts.front().events, kKitContactStart | kKitContactStay);
    EXPECT_GT(recorder.contacts.front().points, 0u);
    EXPECT_EQ(recorder.contacts.back().events, std::uint32_t(kKitContactStay));
    (void)quiet;

    recorder.contacts.clear();
    // Lifted straight out of touch, so that the next step has only the end of the contact to
    // report, and no stay with it.
    reporting.SetGlobalPose(KitPose{Vector3f(0, 10, 0), Quaternionf::identity});
    scene->Simulate(kStep);
    ASSERT_EQ(recorder.contacts.size(), 1u);
    EXPECT_EQ(recorder.contacts[0].events, std::uint32_t(kKitContactEnd));
}

// A box that lands without bouncing reports the speed it hit the ground
// with, not the rest the solver left it at.
TEST_F(PhysicsKit, ContactsCarryTheVelocityTheStepBeganToSolve)
{
    StaticBox(Vector3f(0, -0.5f, 0), Vector3f(5, 0.5f, 5));
    KitActor& box = Body(Vector3f(0, 4, 0), Box(Vector3f(0.5f, 0.5f, 0.5f)));
    box.SetGroup(2);
    // Stops at the first step that reports a contact, so the box's velocity read below is the one
    // the solver left right after the landing.
    for (int step = 0; step < 100 && recorder.contacts.empty(); ++step)
        scene->Simulate(kStep);
    ASSERT_FALSE(recorder.contacts.empty());
    const RecordedContact& landing = recorder.contacts.front();
    ASSERT_NE(landing.events & kKitContactStart, 0u);
    // The relative velocity is that of the first actor against the second, and either may be the
    // box. The sign turns it into the box's own speed against the ground.
    const float boxFirst = landing.actor0 == &box ? 1.0f : -1.0f;
    // The centre falls from 4 to 0.5, so 3.5 m give a speed of about 8.3 m/s downwards. The
    // tolerance of 0.5 allows for the fall being cut into steps.
    EXPECT_NEAR(boxFirst * landing.relativeVelocity.y, -std::sqrt(2 * 9.81f * 3.5f), 0.5f);
    EXPECT_NEAR(box.GetLinearVelocity().y, 0.0f, 1.0f);
}

TEST_F(PhysicsKit, TriggersReportEnterStayAndLeaveWithoutPushing)
{
    KitActor* zone = scene->CreateActor(nullptr, nullptr);
    KitShapeDesc desc = Box(Vector3f(2, 0.5f, 2));
    desc.trigger = true;
    KitShape* trigger = zone->CreateShape(desc);
    trigger->SetGlobalPose(KitPose{Vector3f(0, 0, 0), Quaternionf::identity});
    // The ball's lowest point starts at 0.7, above the zone's top at 0.5, so it enters after some
    // steps of falling. It has left once its centre is below -1, a drop of 2.2 m that takes about
    // 0.67 s of the 0.8 s run.
    KitActor& ball = Body(Vector3f(0, 1.2f, 0), Sphere(0.5f));
    Run(40);
    ASSERT_GE(recorder.triggers.size(), 2u);
    EXPECT_EQ(recorder.triggers.front().trigger, trigger);
    EXPECT_EQ(recorder.triggers.front().other, ball.GetShapes()[0].get());
    EXPECT_EQ(recorder.triggers.front().status, std::uint32_t(kKitTriggerEnter));
    // Unlike a contact's first event, the enter comes alone, and the stay follows with the next
    // step.
    EXPECT_EQ(recorder.triggers[1].status, std::uint32_t(kKitTriggerStay));
    EXPECT_EQ(recorder.triggers.back().status, std::uint32_t(kKitTriggerLeave));
    EXPECT_LT(ball.GetGlobalPose().position.y, -1.0f);
}

// Keys that all hash alike share one chain of slots.
struct CollidingKey
{
    int value = 0;
    bool operator==(const CollidingKey&) const = default;
    struct Hash
    {
        // One value for all keys is the worst case for the table: each insertion after the first
        // collides and has to look further along the same chain.
        std::size_t operator()(const CollidingKey&) const { return 0; }
    };
};

TEST(KitPairTable, AForgottenPairLeavesTheChainPastItWhole)
{
    KitPairTable<CollidingKey> table;
    table.Start(8);
    for (int i = 1; i <= 8; ++i)
        EXPECT_TRUE(table.Insert(CollidingKey{i}, std::size_t(i)).second);
    // Inserting a key that is there already changes nothing: it gives back the value stored first,
    // 5 and not 0, and false for not inserted.
    EXPECT_EQ(table.Insert(CollidingKey{5}, 0), std::pair(std::size_t(5), false));
    // Key 3 lies in the middle of the chain. If its slot simply became empty, a search would stop
    // there and no longer find keys put in after it, such as 4 and 8.
    table.Forget(CollidingKey{3});
    EXPECT_FALSE(table.Contains(CollidingKey{3}));
    for (int i : {1, 2, 4, 8})
        EXPECT_TRUE(table.Contains(CollidingKey{i})) << i;
    // Starting again empties the table, so a key from the previous round counts as new.
    table.Start(8);
    EXPECT_FALSE(table.Contains(CollidingKey{8}));
    EXPECT_TRUE(table.Insert(CollidingKey{8}, 1).second);
}

// Many pairs in touch at once, some of whose bodies go: the others stay in
// touch, and bodies made in their place begin their own.
TEST_F(PhysicsKit, PairsOfBodiesThatWentAreForgottenAndTheRestStayInTouch)
{
    StaticBox(Vector3f(0, -0.5f, 0), Vector3f(40, 0.5f, 2));
    KitActor* zone = scene->CreateActor(nullptr, nullptr);
    KitShapeDesc zoneShape = Box(Vector3f(40, 2, 2));
    zoneShape.trigger = true;
    zone->CreateShape(zoneShape)->SetGlobalPose(KitPose{Vector3f::zero, Quaternionf::identity});
    // Places box i at x = 1.5 i - 30, from -30 to 28.5. Boxes are 1 wide, which leaves gaps of
    // 0.5, so each touches the ground and the zone but no neighbour. Group 1 makes the contact
    // with the ground reported.
    const auto place = [&](int i) -> KitActor&
    {
        KitActor& box = Body(Vector3f(float(i) * 1.5f - 30.0f, 0.5f, 0), Box(Vector3f(0.5f, 0.5f, 0.5f)));
        box.SetGroup(1);
        return box;
    };
    std::vector<KitActor*> boxes;
    for (int i = 0; i < 40; ++i)
        boxes.push_back(&place(i));
    Run(30);
    // Expects exactly the 20 boxes that are left, all with the same event, and clears the record
    // so that the next step is counted on its own.
    const auto expectEvents = [&](std::uint32_t contact, std::uint32_t trigger)
    {
        EXPECT_EQ(recorder.contacts.size(), 20u);
        for (const RecordedContact& c : recorder.contacts)
            EXPECT_EQ(c.events, contact);
        EXPECT_EQ(recorder.triggers.size(), 20u);
        for (const RecordedTrigger& t : recorder.triggers)
            EXPECT_EQ(t.status, trigger);
        recorder.contacts.clear();
        recorder.triggers.clear();
    };
    // Releases every other box, so the pairs forgotten lie between pairs that must be kept.
    for (int i = 0; i < 40; i += 2)
        scene->ReleaseActor(*boxes[std::size_t(i)]);
    // Drops the events of the first 30 steps, together with whatever the releases may have
    // reported, before the one step that is checked.
    recorder.contacts.clear();
    recorder.triggers.clear();
    Run(1);
    expectEvents(kKitContactStay, kKitTriggerStay);
    // The new boxes take the places of those released. If an old pair were still remembered, they
    // would report a stay in place of a beginning.
    for (int i = 0; i < 40; i += 2)
        boxes[std::size_t(i)] = &place(i);
    Run(1);
    // All 40 boxes report in this step. The 20 kept ones say stay alone, so counting the exact
    // combination of start and stay picks out the new ones.
    EXPECT_EQ(
        std::ranges::count(recorder.contacts, kKitContactStart | kKitContactStay, &RecordedContact::events),
        20);
    EXPECT_EQ(std::ranges::count(recorder.triggers, kKitTriggerEnter, &RecordedTrigger::status), 20);
}

// Steps of no time, while the game is paused, keep the touching state but
// repeat no stays: only what began or ended then is reported, once.
TEST_F(PhysicsKit, ZeroLengthStepsReportOnlyWhatBeganOrEnded)
{
    StaticBox(Vector3f(0, -0.5f, 0), Vector3f(10, 0.5f, 10));
    KitActor* zone = scene->CreateActor(nullptr, nullptr);
    KitShapeDesc zoneShape = Box(Vector3f(2, 2, 2));
    zoneShape.trigger = true;
    zone->CreateShape(zoneShape)->SetGlobalPose(KitPose{Vector3f::zero, Quaternionf::identity});
    KitActor& resting = Body(Vector3f(0, 0.5f, 0), Box(Vector3f(0.5f, 0.5f, 0.5f)));
    resting.SetGroup(2);
    Run(30);
    // Clears the record first and then steps without time, so a call with 0 frames does nothing
    // but clear.
    const auto pausedFrames = [this](int frames)
    {
        recorder.contacts.clear();
        recorder.triggers.clear();
        for (int i = 0; i < frames; ++i)
            scene->Simulate(0.0f);
    };
    pausedFrames(1000);
    EXPECT_TRUE(recorder.contacts.empty());
    EXPECT_TRUE(recorder.triggers.empty());

    // Put 1 cm into the ground, because it cannot fall into touch while no time passes. At x = 5
    // it lies outside the zone, which ends at 2, so it sets off no trigger.
    KitActor& placed = Body(Vector3f(5, 0.49f, 0), Box(Vector3f(0.5f, 0.5f, 0.5f)));
    placed.SetGroup(2);
    pausedFrames(10);
    ASSERT_EQ(recorder.contacts.size(), 1u);
    // Start comes without the stay that a step with time would add, and just once over the ten
    // frames.
    EXPECT_EQ(recorder.contacts[0].events, std::uint32_t(kKitContactStart));
    placed.SetGlobalPose(KitPose{Vector3f(5, 10, 0), Quaternionf::identity});
    pausedFrames(10);
    ASSERT_EQ(recorder.contacts.size(), 1u);
    EXPECT_EQ(recorder.contacts[0].events, std::uint32_t(kKitContactEnd));

    // Time runs again: the resting box goes on touching.
    pausedFrames(0);
    // The lifted box is still near y = 10, so only the resting one can report. It says stay and
    // not start, which shows that the paused steps kept its pair.
    scene->Simulate(kStep);
    ASSERT_EQ(recorder.contacts.size(), 1u);
    EXPECT_TRUE(recorder.contacts[0].actor0 == &resting || recorder.contacts[0].actor1 == &resting);
    EXPECT_EQ(recorder.contacts[0].events, std::uint32_t(kKitContactStay));
    ASSERT_EQ(recorder.triggers.size(), 1u);
    EXPECT_EQ(recorder.triggers[0].status, std::uint32_t(kKitTriggerStay));
}

TEST_F(PhysicsKit, RaysHitFarAwayShapesByGroupAndOncePerShape)
{
    StaticBox(Vector3f(0, 0, 10000), Vector3f(1, 1, 1), 8);
    KitActor& near = StaticBox(Vector3f(0, 0, 5), Vector3f(1, 1, 1), 2);
    KitRaycastHit hit;
    KitQueryFilter onlyEight;
    // The filter is a mask with one bit per group, so this lets group 8 through and hides the
    // nearer box of group 2.
    onlyEight.groups = 1u << 8;
    // The longest length a float can hold must work as a ray without limit; the far box's front
    // face is at 10000 - 1 = 9999.
    ASSERT_TRUE(scene->RaycastClosest(Vector3f::zero, Vector3f::zAxis, std::numeric_limits<float>::max(),
                                      onlyEight, hit));
    EXPECT_NEAR(hit.distance, 9999.0f, 0.01f);
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-4f);

    KitQueryFilter all;
    ASSERT_TRUE(scene->RaycastClosest(Vector3f::zero, Vector3f::zAxis, 100.0f, all, hit));
    EXPECT_EQ(&hit.shape->GetActor(), &near);
    KitQueryFilter none;
    // An empty mask matches no group, so nothing is hit even with a box straight ahead.
    none.groups = 0;
    EXPECT_FALSE(scene->RaycastClosest(Vector3f::zero, Vector3f::zAxis, 100.0f, none, hit));

    std::vector<KitRaycastHit> hits;
    scene->RaycastAll(Vector3f::zero, Vector3f::zAxis, std::numeric_limits<float>::max(), all, hits);
    // The ray goes in and out of both boxes, yet each shape is listed once, not once per face.
    EXPECT_EQ(hits.size(), 2u);
}

// An actor enters the world at the next query or step, where it was last
// put; one released before then leaves nothing for a ray to meet.
TEST_F(PhysicsKit, NewActorsEnterTheWorldWhereTheyWereLastPut)
{
    KitActor& released = StaticBox(Vector3f(0, 0, 3), Vector3f(0.5f, 0.5f, 0.5f));
    scene->ReleaseActor(released);
    KitActor& moved = StaticBox(Vector3f(0, 0, 20), Vector3f(0.5f, 0.5f, 0.5f));
    // The front face moves from 19.5 to 4.5 before the first query. A hit at 19.5 would mean a
    // stale place, and one at 2.5 the box that was released.
    moved.GetShapes().front()->SetGlobalPose(KitPose{Vector3f(0, 0, 5), Quaternionf::identity});
    KitRaycastHit hit;
    ASSERT_TRUE(scene->RaycastClosest(Vector3f::zero, Vector3f::zAxis, 100.0f, KitQueryFilter(), hit));
    EXPECT_EQ(&hit.shape->GetActor(), &moved);
    EXPECT_NEAR(hit.distance, 4.5f, 1e-4f);
}

// However a body came to be kinematic before it first moved, it falls once
// it turns dynamic.
TEST_F(PhysicsKit, AKinematicBodyFallsOnceItTurnsDynamic)
{
    enum class MadeKinematic
    {
        AtCreation,
        BeforeTheFirstStep,
        AfterAStep
    };
    // Each round ends up kinematic by another way: described so from the start, switched before
    // any step, or switched after one step as a dynamic body.
    for (MadeKinematic when :
         {MadeKinematic::AtCreation, MadeKinematic::BeforeTheFirstStep, MadeKinematic::AfterAStep})
    {
        SCOPED_TRACE(int(when));
        KitBodyDesc desc;
        desc.kinematic = when == MadeKinematic::AtCreation;
        KitActor* body = scene->CreateActor(&desc, nullptr);
        body->CreateShape(Sphere(0.5f));
        body->SetGlobalPose(KitPose{Vector3f(0, 10, 0), Quaternionf::identity});
        if (when == MadeKinematic::AfterAStep)
            Run(1);
        // Changes nothing for the body created kinematic, which simply stays so.
        body->SetKinematic(true);
        Run(5);
        // Measured and not taken as 10, because the body that took a step first has already begun
        // to fall.
        const float held = body->GetGlobalPose().position.y;
        body->SetKinematic(false);
        // Twenty steps are 0.4 s, a fall of about 0.78, which is more than the 0.5 asked for
        // below.
        Run(20);
        EXPECT_LT(body->GetGlobalPose().position.y, held - 0.5f);
        scene->ReleaseActor(*body);
    }
}

// A kinematic body gets no contacts with static and kinematic bodies: it
// still sets off triggers and meets dynamic bodies, and a body that turns
// dynamic, or kinematic, on the ground gains or loses its contact at once.
TEST_F(PhysicsKit, KinematicBodiesMeetOnlyDynamicBodiesAndTriggers)
{
    KitActor& ground = StaticBox(Vector3f(0, -0.5f, 0), Vector3f(10, 0.5f, 10));
    KitActor& wall = StaticBox(Vector3f(0, 1, 0), Vector3f(0.5f, 1, 2));
    KitActor* zone = scene->CreateActor(nullptr, nullptr);
    KitShapeDesc zoneShape = Box(Vector3f(0.2f, 1, 2));
    zoneShape.trigger = true;
    zone->CreateShape(zoneShape)->SetGlobalPose(KitPose{Vector3f(0, 1, 3), Quaternionf::identity});
    // Makes a kinematic box in actor group 2, so any contact it had would be reported; a missing
    // report then means that there was no contact.
    const auto kinematic = [this](const Vector3f& position, const Vector3f& halfExtents)
    {
        KitBodyDesc desc;
        desc.kinematic = true;
        KitActor* actor = scene->CreateActor(&desc, nullptr);
        actor->SetGlobalPose(KitPose{position, Quaternionf::identity});
        actor->CreateShape(Box(halfExtents));
        actor->SetGroup(2);
        return actor;
    };
    // The door slides along +x on the ground, through the wall, the other
    // kinematic body, the trigger and at last a floating dynamic box.
    KitActor* door = kinematic(Vector3f(-4, 1, 2), Vector3f(0.5f, 1, 1.2f));
    KitActor* post = kinematic(Vector3f(2, 1, 2), Vector3f(0.3f, 1, 0.3f));
    KitActor& crate = Body(Vector3f(4.5f, 1, 2), Box(Vector3f(0.5f, 0.5f, 0.5f)));
    // Without gravity the crate hovers with its underside at 0.5, so it has no contact with the
    // ground that could blur the record.
    crate.SetUseGravity(false);
    for (int step = 1; step <= 50; ++step)
    {
        // Moves 0.16 a step, from -4 to 4 in fifty steps. At the end the door's front is at 4.5,
        // past the crate's near face at 4, so the two must have met.
        door->MoveGlobalPose(KitPose{Vector3f(-4 + 0.16f * float(step), 1, 2), Quaternionf::identity});
        scene->Simulate(kStep);
    }
    std::vector<const KitActor*> met;
    for (const RecordedContact& contact : recorder.contacts)
    {
        // The post stands on the ground in a reporting group all this while, so a contact between
        // the two would show up here.
        EXPECT_TRUE(contact.actor0 == door || contact.actor1 == door);
        met.push_back(contact.actor0 == door ? contact.actor1 : contact.actor0);
    }
    EXPECT_NE(std::find(met.begin(), met.end(), &crate), met.end());
    EXPECT_EQ(std::find(met.begin(), met.end(), &ground), met.end());
    EXPECT_EQ(std::find(met.begin(), met.end(), &wall), met.end());
    EXPECT_EQ(std::find(met.begin(), met.end(), post), met.end());
    ASSERT_FALSE(recorder.triggers.empty());
    EXPECT_EQ(&recorder.triggers.front().other->GetActor(), door);
    EXPECT_EQ(recorder.triggers.front().status, std::uint32_t(kKitTriggerEnter));

    // Joins the event flags of the ground's contacts since the last clear and then empties the
    // record, so each call covers only the steps since the one before.
    const auto groundEvents = [&]
    {
        std::uint32_t events = 0;
        for (const RecordedContact& contact : recorder.contacts)
            if (contact.actor0 == &ground || contact.actor1 == &ground)
                events |= contact.events;
        recorder.contacts.clear();
        return events;
    };
    recorder.contacts.clear();
    // The post has not moved, only its kind has changed: the ground it was already touching must
    // now count as a contact.
    post->SetKinematic(false);
    Run(2);
    EXPECT_NE(groundEvents() & kKitContactStart, 0u);
    post->SetKinematic(true);
    Run(2);
    // Exactly the end and nothing more: a further stay would mean that the pair outlived the
    // switch back to kinematic.
    EXPECT_EQ(groundEvents(), std::uint32_t(kKitContactEnd));
}

// A number that is not finite, handed to a body on a stack, is refused with
// a report and changes nothing: it never reaches the body beneath.
TEST_F(PhysicsKit, NonFiniteNumbersAreRefusedAndLeaveTheBodyAsItWas)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Vector3f bad(0, nan, 0);
    // Pairs the word expected in the report with the call that must cause it. Some words appear
    // more than once because several calls take the same kind of value; a finite force at an
    // infinite position, for instance, is still reported as a force.
    const std::vector<std::pair<const char*, std::function<void(KitActor&)>>> calls = {
        {"force", [&](KitActor& a) { a.AddForce(bad, kKitForce); }},
        {"force",
         [&](KitActor& a) { a.AddForceAtPosition(Vector3f::yAxis, Vector3f(inf, 0, 0), kKitImpulse); }},
        {"torque", [&](KitActor& a) { a.AddTorque(Vector3f(inf, 0, 0), kKitForce); }},
        {"velocity", [&](KitActor& a) { a.SetLinearVelocity(bad); }},
        {"velocity", [&](KitActor& a) { a.SetAngularVelocity(bad); }},
        {"position", [&](KitActor& a) { a.SetGlobalPosition(bad); }},
        {"rotation", [&](KitActor& a) { a.SetGlobalRotation(Quaternionf(nan, 0, 0, 1)); }},
        {"pose",
         [&](KitActor& a) {
             a.MoveGlobalPose(KitPose{bad, Quaternionf::identity});
         }},
        {"mass", [&](KitActor& a) { a.SetMass(inf); }},
        {"mass", [&](KitActor& a) { a.UpdateMassFromShapes(nan); }},
        {"gravity", [&](KitActor& a) { a.GetScene().SetGravity(bad); }},
        {"inertia tensor", [&](KitActor& a) { a.SetMassSpaceInertia(bad); }},
        {"centre of mass", [&](KitActor& a) { a.SetCenterOfMassLocalPosition(bad); }},
        {"rotation", [&](KitActor& a) { a.SetCenterOfMassLocalRotation(Quaternionf(0, nan, 0, 1)); }},
        {"drag", [&](KitActor& a) { a.SetLinearDamping(-inf); }},
        {"angular drag", [&](KitActor& a) { a.SetAngularDamping(-inf); }},
        // A live resize, without the shape being made anew.
        {"size", [&](KitActor& a) { a.GetShapes()[0]->SetGeometrySize(bad); }},
    };
    StaticBox(Vector3f(0, -0.5f, 0), Vector3f(5, 0.5f, 5));
    KitActor& bottom = Body(Vector3f(0, 0.5f, 0), Box(Vector3f(0.5f, 0.5f, 0.5f)));
    KitActor& top = Body(Vector3f(0, 1.5f, 0), Box(Vector3f(0.5f, 0.5f, 0.5f)));
    // Lets the two boxes come to rest on each other first, so that a bad number in the top one
    // would have a contact through which to spread.
    Run(20);
    for (const auto& [what, call] : calls)
    {
        SCOPED_TRACE(what);
        const KitPose pose = top.GetGlobalPose();
        const Vector3f velocity = top.GetLinearVelocity();
        const float mass = top.GetMass();
        // Begins listening right before the call, so the count of one covers this call alone.
        LogCapture log;
        call(top);
        EXPECT_EQ(log.Count(), 1u);
        EXPECT_TRUE(log.Contains(std::string("The physics kit refused a")));
        EXPECT_TRUE(log.Contains(std::string(" ") + what + " that is not finite."));
        // Compared exactly and before any further step: a refused call must not alter the body
        // even by rounding.
        EXPECT_EQ(top.GetGlobalPose().position, pose.position);
        EXPECT_EQ(top.GetLinearVelocity(), velocity);
        EXPECT_EQ(top.GetMass(), mass);
        // A bad number can sit unseen until the solver uses it, so a few steps run before both
        // boxes are checked to be finite.
        Run(5);
        EXPECT_TRUE(IsFinite(top.GetGlobalPose().position));
        EXPECT_TRUE(IsFinite(top.GetAngularVelocity()));
        EXPECT_TRUE(IsFinite(bottom.GetGlobalPose().position));
    }
}

TEST_F(PhysicsKit, SweepsReportTheirFractionAndOverlapsTheExactVolume)
{
    StaticBox(Vector3f(0, 0, 4), Vector3f(1, 1, 1));
    std::vector<KitRaycastHit> hits;
    // The capsule's front starts 0.5 before the origin and reaches the box after 2.5 of 8.
    scene->CapsuleSweep(Vector3f(0, -0.5f, 0), Vector3f(0, 0.5f, 0), 0.5f, Vector3f(0, 0, 8),
                        KitQueryFilter(), 1, hits);
    ASSERT_EQ(hits.size(), 1u);
    // For a sweep the distance is a fraction of the motion, here 2.5 / 8 = 0.3125, and not a
    // length as it is for rays.
    EXPECT_NEAR(hits[0].distance * 8.0f, 2.5f, 0.05f);

    std::vector<KitShape*> shapes;
    // The sphere touches the box's corner region but not its volume.
    scene->OverlapSphere(Vector3f(1.6f, 1.6f, 5.6f), 1.0f, KitQueryFilter(), shapes);
    // The box's nearest corner is (1, 1, 5), 0.6 away on each axis, which makes about 1.04 and is
    // just over the radius. The bounding boxes do overlap, so a test of those alone would wrongly
    // find the shape.
    EXPECT_TRUE(shapes.empty());
    scene->OverlapSphere(Vector3f(0, 0, 2.5f), 1.0f, KitQueryFilter(), shapes);
    EXPECT_EQ(shapes.size(), 1u);
}

TEST_F(PhysicsKit, InvalidShapesAndBodiesAreRefused)
{
    KitActor* actor = scene->CreateActor(nullptr, nullptr);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(actor->CreateShape(Box(Vector3f(nan, 1, 1))), nullptr);
    EXPECT_EQ(actor->CreateShape(Sphere(0.0f)), nullptr);
    // Groups are bits in a filter's mask, which leaves 0 to 31; 32 is the first one refused.
    EXPECT_EQ(actor->CreateShape(Box(Vector3f(1, 1, 1), 32)), nullptr);
    // A half extent of zero is allowed and gives a flat box, in contrast to the sphere of radius
    // zero above.
    EXPECT_NE(actor->CreateShape(Box(Vector3f(1, 0, 1))), nullptr);
    KitBodyDesc body;
    body.mass = nan;
    EXPECT_EQ(scene->CreateActor(&body, nullptr), nullptr);
}

TEST_F(PhysicsKit, MaterialsClampRestitutionAndReuseIndices)
{
    KitMaterialDesc bouncy;
    bouncy.restitution = 1.5f;
    const int index = scene->CreateMaterial(bouncy);
    // Restitution is kept between 0 and 1, both when a material is created, 1.5 becoming 1, and
    // when it is set again, -0.2 becoming 0.
    EXPECT_EQ(scene->GetMaterial(index).restitution, 1.0f);
    bouncy.restitution = -0.2f;
    scene->SetMaterial(index, bouncy);
    EXPECT_EQ(scene->GetMaterial(index).restitution, 0.0f);
    scene->ReleaseMaterial(index);
    EXPECT_FALSE(scene->IsMaterial(index));
    // A released index is handed out again, so one kept after its release may come to mean another
    // material.
    EXPECT_EQ(scene->CreateMaterial(KitMaterialDesc()), index);
}

TEST_F(PhysicsKit, MassFollowsTheSolidShapesOnly)
{
    KitBodyDesc desc;
    KitActor* body = scene->CreateActor(&desc, nullptr);
    KitShapeDesc offset = Box(Vector3f(0.5f, 0.5f, 0.5f));
    offset.localPose.position = Vector3f(2, 0, 0);
    body->CreateShape(offset);
    KitShapeDesc trigger = Sphere(3.0f);
    // A large trigger around the origin: if it counted, it would pull the centre of mass away from
    // x = 2 and change the inertia.
    trigger.trigger = true;
    body->CreateShape(trigger);
    body->UpdateMassFromShapes(4.0f);
    EXPECT_EQ(body->GetMass(), 4.0f);
    EXPECT_NEAR(body->GetCenterOfMassLocalPose().position.x, 2.0f, 1e-5f);
    // A box of side 1 and mass 4: 4 / 6 about each axis.
    EXPECT_NEAR(body->GetMassSpaceInertia().y, 4.0f / 6.0f, 1e-4f);
    // The actor keeps the pose it was given.
    body->SetGlobalPose(KitPose{Vector3f(1, 2, 3), Quaternionf::identity});
    // The actor's pose and its centre of mass are different points: the actor is at x = 1, and the
    // centre lies 2 further on, at 3.
    EXPECT_NEAR(body->GetGlobalPose().position.x, 1.0f, 1e-5f);
    EXPECT_NEAR(body->GetCenterOfMassGlobalPosition().x, 3.0f, 1e-5f);
}

// The distribution is worked out again after any change of the shapes or of
// the mass, centre or inertia set in between.
TEST_F(PhysicsKit, MassFollowsShapesMovedAndSettingsChangedInBetween)
{
    KitBodyDesc desc;
    KitActor* body = scene->CreateActor(&desc, nullptr);
    KitShapeDesc offset = Box(Vector3f(0.5f, 0.5f, 0.5f));
    offset.localPose.position = Vector3f(2, 0, 0);
    KitShape* shape = body->CreateShape(offset);
    body->UpdateMassFromShapes(4.0f);
    shape->SetLocalPose(KitPose{Vector3f(-1, 0, 0), Quaternionf::identity});
    // Each entry disturbs what the last update worked out. The first does nothing, so that round
    // depends on the shape's move alone; the others would leave a mass of 2, a centre at 5 or an
    // inertia of 9 if the update were skipped as already done.
    const std::function<void()> changes[] = {
        [] {},
        [body] { body->SetMass(2.0f); },
        [body] { body->SetCenterOfMassLocalPosition(Vector3f(5, 0, 0)); },
        [body] { body->SetMassSpaceInertia(Vector3f(9, 9, 9)); },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i)
    {
        SCOPED_TRACE(i);
        changes[i]();
        body->UpdateMassFromShapes(4.0f);
        EXPECT_EQ(body->GetMass(), 4.0f);
        EXPECT_NEAR(body->GetCenterOfMassLocalPose().position.x, -1.0f, 1e-5f);
        EXPECT_NEAR(body->GetMassSpaceInertia().y, 4.0f / 6.0f, 1e-4f);
    }
    body->CreateShape(Box(Vector3f(0.5f, 0.5f, 0.5f)));
    body->UpdateMassFromShapes(4.0f);
    // Two equal boxes at -1 and 0 balance halfway between, at -0.5.
    EXPECT_NEAR(body->GetCenterOfMassLocalPose().position.x, -0.5f, 1e-5f);
}

// Cooks the points and triangles into a stream and reads the mesh back from it, so both halves are
// exercised together. Gives null when the cooking refuses the description or the reading refuses
// the stream.
std::shared_ptr<KitCollisionMesh> Cooked(bool convex, const std::vector<Vector3f>& points,
                                         const std::vector<std::uint32_t>& triangles, bool flip = false)
{
    KitMeshDesc desc;
    desc.points = points.data();
    desc.pointCount = std::uint32_t(points.size());
    desc.triangles = triangles.data();
    desc.triangleCount = std::uint32_t(triangles.size() / 3);
    desc.flipNormals = flip;
    MemoryStream stream(nullptr, 0);
    if (!(convex ? KitCookConvexMesh(desc, stream) : KitCookTriangleMesh(desc, stream)))
        return nullptr;
    return convex ? KitCreateConvexMesh(stream) : KitCreateTriangleMesh(stream);
}

// The kind is read from the mesh before the pointer is moved into the description; after the move,
// mesh would be null.
KitShapeDesc MeshShape(std::shared_ptr<KitCollisionMesh> mesh)
{
    KitShapeDesc desc;
    desc.geometry.kind = mesh->IsConvex() ? KitGeometry::kConvexMesh : KitGeometry::kTriangleMesh;
    desc.geometry.mesh = std::move(mesh);
    return desc;
}

// The corners of a cube of side 2, numbered so that bit 0 of the index picks x, bit 1 picks y and
// bit 2 picks z: corner 3 is (1, 1, -1).
const std::vector<Vector3f> kCube = {{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1},
                                     {-1, -1, 1},  {1, -1, 1},  {-1, 1, 1},  {1, 1, 1}};

TEST_F(PhysicsKit, CookedMeshesAnswerRaysWithTheirFaceAndCorners)
{
    // Two faces of a ramp rising along +x.
    const std::vector<Vector3f> points = {{0, 0, 0}, {0, 0, 4}, {4, 2, 4}, {4, 2, 0}};
    const std::vector<std::uint32_t> triangles = {0, 1, 2, 0, 2, 3};
    KitActor* actor = scene->CreateActor(nullptr, nullptr);
    ASSERT_NE(actor->CreateShape(MeshShape(Cooked(false, points, triangles))), nullptr);
    KitRaycastHit hit;
    ASSERT_TRUE(scene->RaycastClosest(Vector3f(3, 10, 1), Vector3f(0, -1, 0), 100.0f, KitQueryFilter(), hit));
    // The two faces meet along the line x = z. The ray comes down at x = 3, z = 1, on the side of
    // corner 3, which belongs to the second triangle. The ramp is 1.5 high there, so the ray
    // travels 8.5.
    EXPECT_EQ(hit.faceID, 1u);
    EXPECT_NEAR(hit.distance, 8.5f, 1e-4f);
    // (3, 1) = 0.25 of corner 0, 0.25 of corner 2 and 0.5 of corner 3.
    EXPECT_NEAR(hit.barycentric.x, 0.25f, 1e-5f);
    // The two numbers weigh the triangle's second and third corner, here 2 and 3; the first corner
    // has what is left, 1 - 0.25 - 0.5 = 0.25.
    EXPECT_NEAR(hit.barycentric.y, 0.5f, 1e-5f);
    EXPECT_GT(hit.normal.y, 0.0f);

    // The convex hull of a cube's corners and a point inside it.
    std::vector<Vector3f> cloud = kCube;
    cloud.emplace_back(0.1f, 0.2f, 0.3f);
    const std::shared_ptr<KitCollisionMesh> hull = Cooked(true, cloud, {});
    ASSERT_NE(hull, nullptr);
    // The point inside is dropped and only the eight corners remain; their volume is 2 x 2 x 2 =
    // 8.
    EXPECT_EQ(hull->GetPoints().size(), 8u);
    EXPECT_NEAR(hull->GetVolume(), 8.0f, 1e-4f);
}

// Bullet names a mesh child's pair the other way round from a box child's:
// the actors still meet once a step, with the points of both shapes.
TEST_F(PhysicsKit, ACompoundOfAMeshAndABoxReportsEachPairOnce)
{
    const std::vector<Vector3f> plane = {{-5, 0, -5}, {-5, 0, 5}, {5, 0, 5}, {5, 0, -5}};
    KitActor* ground = scene->CreateActor(nullptr, nullptr);
    KitShape* mesh = ground->CreateShape(MeshShape(Cooked(false, plane, {0, 1, 2, 0, 2, 3})));
    KitShape* box = ground->CreateShape(Box(Vector3f(1, 0.5f, 1)));
    // Brings the box's top level with the mesh at y = 0, so that the falling box lands on both
    // shapes at once.
    box->SetGlobalPose(KitPose{Vector3f(0, -0.5f, 0), Quaternionf::identity});
    KitActor& falling = Body(Vector3f(0, 0.7f, 0), Box(Vector3f(0.5f, 0.5f, 0.5f)));
    falling.SetGroup(2);
    int starts = 0;
    std::set<const KitShape*> groundShapes;
    for (int step = 0; step < 40; ++step)
    {
        recorder.contacts.clear();
        scene->Simulate(kStep);
        // The record is cleared each step, so more than one entry would mean that the mesh and the
        // box had been reported as separate pairs.
        ASSERT_LE(recorder.contacts.size(), 1u) << "step " << step;
        for (const RecordedContact& contact : recorder.contacts)
        {
            starts += (contact.events & kKitContactStart) != 0;
            const bool fallingFirst = contact.actor0 == &falling;
            for (const KitContactPoint& point : contact.pointList)
            {
                // Each point names its shapes, and its normal points at the
                // first actor, in the pair's own order.
                ASSERT_EQ(&point.shape0->GetActor(), contact.actor0);
                ASSERT_EQ(&point.shape1->GetActor(), contact.actor1);
                EXPECT_GT(fallingFirst ? point.normal.y : -point.normal.y, 0.5f);
                groundShapes.insert(fallingFirst ? point.shape1 : point.shape0);
            }
        }
    }
    // One landing gives one start over all 40 steps, and the points gathered on the way must name
    // both the mesh and the box.
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(groundShapes, (std::set<const KitShape*>{mesh, box}));
}

// A mesh's contacts name its triangle, not the mesh: they still take the
// materials' bounce, as a box ground's do.
TEST_F(PhysicsKit, ABallBouncesOffAMeshGroundAsOffABox)
{
    KitMaterialDesc bouncy;
    bouncy.restitution = 1.0f;
    const int material = scene->CreateMaterial(bouncy);
    const std::vector<Vector3f> plane = {{-5, 0, -5}, {-5, 0, 5}, {5, 0, 5}, {5, 0, -5}};
    for (const bool mesh : {false, true})
    {
        KitActor* ground = scene->CreateActor(nullptr, nullptr);
        // The two floors stand 20 m apart and reach 5 m to each side, so the box round, which
        // stays in the scene, does not disturb the mesh round.
        ground->SetGlobalPose(KitPose{Vector3f(mesh ? 20.0f : 0.0f, 0, 0), Quaternionf::identity});
        KitShapeDesc floor =
            mesh ? MeshShape(Cooked(false, plane, {0, 1, 2, 0, 2, 3})) : Box(Vector3f(5, 0.5f, 5));
        floor.materialIndex = material;
        KitShape* shape = ground->CreateShape(floor);
        // Lowers the box by its half height, so that its top lies at 0 like the mesh and both
        // balls fall the same 1 m.
        if (!mesh)
            shape->SetLocalPose(KitPose{Vector3f(0, -0.5f, 0), Quaternionf::identity});
        KitShapeDesc ball = Sphere(0.25f);
        ball.materialIndex = material;
        KitActor& body = Body(Vector3f(mesh ? 20.0f : 0.0f, 1.25f, 0), ball);
        float fastestUp = 0.0f;
        for (int step = 0; step < 40; ++step)
        {
            scene->Simulate(kStep);
            // Gravity slows the ball again right after the bounce, so the highest upward speed of
            // the whole run is kept and not the last one.
            fastestUp = std::max(fastestUp, body.GetLinearVelocity().y);
        }
        // It hits at about 4.4 m/s.
        EXPECT_GT(fastestUp, 3.5f) << (mesh ? "mesh" : "box");
    }
}

TEST_F(PhysicsKit, CookingRefusesBadDescriptionsAndStreams)
{
    // The cube's corners are numbered 0 to 7, so index 8 points past the end.
    EXPECT_EQ(Cooked(false, kCube, {0, 1, 8}), nullptr);
    EXPECT_EQ(
        Cooked(false, {{0, 0, 0}, {1, std::numeric_limits<float>::quiet_NaN(), 0}, {0, 0, 1}}, {0, 1, 2}),
        nullptr);
    EXPECT_EQ(Cooked(true, {}, {}), nullptr);
    // A cooked stream read as the other kind, cut short, or empty.
    KitMeshDesc desc;
    desc.points = kCube.data();
    desc.pointCount = 8;
    const std::uint32_t triangles[] = {0, 1, 2, 1, 3, 2};
    desc.triangles = triangles;
    desc.triangleCount = 2;
    MemoryStream stream(nullptr, 0);
    ASSERT_TRUE(KitCookTriangleMesh(desc, stream));
    EXPECT_EQ(KitCreateConvexMesh(stream), nullptr);
    // The stream over existing bytes takes a pointer that is not const, though it is only read
    // from here; it covers the first half of the cooked bytes.
    MemoryStream cut(const_cast<std::uint8_t*>(stream.GetData()), stream.GetWritePosition() / 2);
    EXPECT_EQ(KitCreateTriangleMesh(cut), nullptr);
    MemoryStream empty(nullptr, 0);
    EXPECT_EQ(KitCreateTriangleMesh(empty), nullptr);
    // The same stream was refused as a convex mesh above and must still read well as what it is.
    EXPECT_NE(KitCreateTriangleMesh(stream), nullptr);

    // Random soups cook or refuse, and whatever cooks makes a usable shape.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-2.0f, 2.0f);
    for (int round = 0; round < 20; ++round)
    {
        std::vector<Vector3f> points(1 + random() % 30);
        for (Vector3f& p : points)
            p = Vector3f(coordinate(random), coordinate(random), coordinate(random));
        std::vector<std::uint32_t> indices(3 * (1 + random() % 20));
        // The range goes one past the last point on purpose, so some of the soups hold an index
        // that must be refused.
        for (std::uint32_t& index : indices)
            index = std::uint32_t(random() % (points.size() + 1));
        for (const bool convex : {false, true})
            if (std::shared_ptr<KitCollisionMesh> mesh = Cooked(convex, points, indices))
            {
                KitActor* actor = scene->CreateActor(nullptr, nullptr);
                ASSERT_NE(actor->CreateShape(MeshShape(mesh)), nullptr);
                KitRaycastHit hit;
                // What the ray hits does not matter; the query only has to get through whatever
                // shape the soup has made.
                scene->RaycastClosest(Vector3f(0, 5, 0), Vector3f(0, -1, 0), 10.0f, KitQueryFilter(), hit);
                scene->ReleaseActor(*actor);
            }
    }
}

TEST_F(PhysicsKit, AMeshOutlivesItsOwnerWhileShapesUseIt)
{
    std::shared_ptr<KitCollisionMesh> mesh = Cooked(false, kCube, {0, 1, 2, 1, 3, 2});
    std::weak_ptr<KitCollisionMesh> watch = mesh;
    KitActor* actor = scene->CreateActor(nullptr, nullptr);
    // Moves the test's only owning pointer into the shape, so from here on the shape alone keeps
    // the mesh alive.
    KitShape* shape = actor->CreateShape(MeshShape(std::move(mesh)));
    ASSERT_NE(shape, nullptr);
    EXPECT_FALSE(watch.expired());
    KitRaycastHit hit;
    // The two triangles form the cube's face at z = -1, which is 4 from the start at z = -5.
    EXPECT_TRUE(shape->Raycast(Vector3f(0, 0, -5), Vector3f(0, 0, 1), 10.0f, hit));
    EXPECT_NEAR(hit.distance, 4.0f, 1e-4f);
    scene->ReleaseActor(*actor);
    // Releasing the actor lets go of the shape and with it the last owner, so the mesh must be
    // gone at once and not at the next step.
    EXPECT_TRUE(watch.expired());
}

TEST_F(PhysicsKit, HeightFieldsStandOnTheirFirstSampleAndInterpolate)
{
    // A valley of 3 x 2 samples (rows along x), 2 units apart in x and 3 in z.
    const std::int16_t samples[] = {4, 4, 0, 0, 4, 4};
    KitHeightField field(3, 2, samples);
    KitShapeDesc desc;
    desc.geometry.kind = KitGeometry::kHeightField;
    // The spacing along the rows, the height of one sample unit and the spacing along the columns.
    // A sample of 4 is thus 2 high, and falls to 0 over the 2 units to the next row.
    desc.geometry.size = Vector3f(2.0f, 0.5f, 3.0f);
    desc.geometry.heightField = &field;
    KitActor* actor = scene->CreateActor(nullptr, nullptr);
    actor->SetGlobalPose(KitPose{Vector3f(10, 0, 0), Quaternionf::identity});
    KitShape* shape = actor->CreateShape(desc);
    ASSERT_NE(shape, nullptr);
    Vector3f lo, hi;
    shape->GetWorldBounds(lo, hi);
    // The field starts at the actor's position with its first sample and is not centred on it:
    // three rows 2 apart span x from 10 to 14, two columns 3 apart span z from 0 to 3.
    EXPECT_NEAR(lo.x, 10.0f, 1e-4f);
    EXPECT_NEAR(hi.x, 14.0f, 1e-4f);
    EXPECT_NEAR(hi.z, 3.0f, 1e-4f);
    KitRaycastHit hit;
    // Height rises 1 per unit of x from the valley floor at x = 12.
    ASSERT_TRUE(
        scene->RaycastClosest(Vector3f(13, 10, 1), Vector3f(0, -1, 0), 100.0f, KitQueryFilter(), hit));
    EXPECT_EQ(hit.shape, shape);
    EXPECT_NEAR(hit.point.y, 1.0f, 1e-4f);

    // A sphere dropped into the valley settles on its floor.
    KitActor& ball = Body(Vector3f(12.5f, 3, 1.5f), Sphere(0.25f));
    Run(200);
    EXPECT_NEAR(ball.GetGlobalPose().position.x, 12.0f, 0.2f);
    // Both sides slope at 45 degrees, so a ball of radius 0.25 touching both has its centre about
    // 0.25 x 1.414 = 0.35 above the valley's floor, between these limits.
    EXPECT_GT(ball.GetGlobalPose().position.y, 0.2f);
    EXPECT_LT(ball.GetGlobalPose().position.y, 0.6f);

    desc.geometry.heightField = nullptr;
    EXPECT_FALSE(IsValidShapeDesc(desc));
    // A single row has no neighbour to form a cell with, so there is no surface and the
    // description is refused, just as it is without a field.
    KitHeightField flat(1, 2, samples);
    desc.geometry.heightField = &flat;
    EXPECT_FALSE(IsValidShapeDesc(desc));
}
} // namespace
