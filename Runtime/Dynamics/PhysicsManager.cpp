/*
 * Owns the kit's SDK and scenes for the whole process and takes them through the physics part of a
 * frame. BeforeFixedSteps puts interpolated transforms back on their simulated poses, FixedStep
 * simulates, writes poses back and sends messages, and AfterFixedSteps moves interpolated bodies
 * to the poses to draw. The kit's reports only fill queues, which DispatchEvents empties once the
 * poses are written. Some settings live in the manager's fields and others only in the main
 * scene's parameters, so saving and loading go through both. The queries turn kit hits into engine
 * hits, and those that return a reference reuse a vector of the manager, which the next such query
 * overwrites.
 */
#include "Runtime/Dynamics/PhysicsManager.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/CharacterController.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/Joint.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsKitCloth.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/SkinnedClothScenes.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/SkinnedMeshRenderer.h"
#include "Runtime/GameCode/TimeManagerInterface.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Serialize/SerializationRenames.h"
#include "Runtime/Threads/JobScheduler.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

MIVRA_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(PhysicsManager, kConcreteClass, &PhysicsManager::InitializeClass,
                                            &PhysicsManager::CleanupClass)

namespace
{
constexpr TransferMetaFlags kPhysicsMetaFlag = 0x800;
// Passed for an infinite ray, so that the kit computes with a finite length.
constexpr float kLargestFloat = std::numeric_limits<float>::max();
// Much shorter than the ray limit, because a sweep's motion is the direction times this length and
// the hit fractions are multiplied by it again.
constexpr float kInfiniteSweep = 1000000.0f;
// One list for each depth in the hierarchy; bodies at depth 63 and below it share the last.
constexpr int kOrderingLists = 64;
// Pair flags of the contact-report groups 0, 1 and 2.
constexpr std::uint32_t kGroupReportFlags[3] = {0, kKitContactStart | kKitContactEnd,
                                                kKitContactStart | kKitContactEnd | kKitContactStay};

// The kit outlives every manager: it exists from class initialisation to cleanup.
struct PhysicsKitState
{
    // Declared first so that it is destroyed last: members go in reverse order, and the scenes
    // below are made by this SDK.
    std::unique_ptr<KitSDK> sdk;
    std::unique_ptr<KitScene> scene;
    std::unique_ptr<KitScene> inactiveScene;
    SkinnedClothScenes workerScenes;
};

// A local static is built on the first call, so code that runs during start-up can't meet it
// unconstructed.
PhysicsKitState& Kit()
{
    static PhysicsKitState state;
    return state;
}

// The clock until SetPhysicsTimeSource installs another: each call answers a default PhysicsTime.
PhysicsTime StandingClock()
{
    return PhysicsTime();
}

PhysicsTimeSource g_TimeSource = &StandingClock;

// Applied to each new main scene, at class initialisation and again from RecreateWorld; the
// inactive scene doesn't get these settings.
void ConfigureMainScene(KitScene& scene)
{
    scene.SetGravity(Vector3f(0.0f, -9.81f, 0.0f));
    // A pair reports what either group asks for: groups 0 and 2 give start, end and stay, 0 and 1
    // start and end, 0 and 0 nothing.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            scene.SetActorGroupPairFlags(i, j, kGroupReportFlags[i] | kGroupReportFlags[j]);
    // ApplyLayerCollisionMatrix later overwrites this with bit 3 of row 3, so it holds only until
    // a manager has loaded its settings.
    scene.SetGroupCollisionFlag(3, 3, false);
    // The description is reused, so the second material has zero friction values as well as the
    // flag.
    KitMaterialDesc plain;
    plain.dynamicFriction = plain.staticFriction = 0.0f;
    scene.CreateMaterial(plain);
    plain.flags = kKitMaterialDisableFriction;
    scene.CreateMaterial(plain);
}

void CreatePhysicsScenes()
{
    PhysicsKitState& kit = Kit();
    // Made once and then kept: RecreateWorld checks only the main and worker scenes for contents,
    // so this one may still be in use when the others are replaced.
    if (kit.inactiveScene == nullptr)
        kit.inactiveScene = kit.sdk->CreateScene();
    kit.scene = kit.sdk->CreateScene();
    ConfigureMainScene(*kit.scene);
    // hardware_concurrency may answer 0 when the count is unknown, which gives one slot.
    kit.workerScenes.Reset(WorkerSceneSlotCount(int(std::thread::hardware_concurrency())));
}

// Layers index the 32 rows of the matrix and shift a 32-bit mask, so a number outside this range
// must be turned away before either use.
bool ValidLayer(int layer)
{
    return layer >= 0 && layer < 32;
}

// Bit n of the mask lets group n through; a mask of -1 becomes 32 set bits and admits every layer.
// Raycasts set the ray flag, sweeps and overlaps clear it.
KitQueryFilter Filter(int layerMask, bool ray)
{
    KitQueryFilter filter;
    filter.groups = std::uint32_t(layerMask);
    filter.ray = ray;
    return filter;
}

// The length turns the kit's distance into world units. Raycasts pass 1 and keep the distance as
// it is; a sweep's distance is a fraction of its motion, so 0.25 of an 8 unit sweep becomes 2.
RaycastHit ToRaycastHit(const KitRaycastHit& kit, float length)
{
    RaycastHit hit;
    hit.point = kit.point;
    hit.normal = kit.normal;
    hit.faceIndex = kit.faceID;
    hit.distance = kit.distance * length;
    hit.barycentricCoordinate = kit.barycentric;
    hit.collider = kit.shape != nullptr ? static_cast<Collider*>(kit.shape->GetUserData()) : nullptr;
    return hit;
}

Collider* ColliderOf(const KitShape* shape)
{
    return shape != nullptr ? static_cast<Collider*>(shape->GetUserData()) : nullptr;
}

// Null for an actor without a Rigidbody in its user data; CollisionReceiver then falls back to the
// collider.
Rigidbody* BodyOf(const KitActor* actor)
{
    return actor != nullptr ? static_cast<Rigidbody*>(actor->GetUserData()) : nullptr;
}

// Queued events name only live components: a released shape's are dropped.
GameObject* GameObjectOf(Component* component)
{
    return component != nullptr ? component->GetGameObject() : nullptr;
}

// The first shape of the pair's points names the touching collider best.
Collider* TouchingCollider(const KitContactPair& pair, bool second)
{
    if (!pair.points.empty())
        return ColliderOf(second ? pair.points.front().shape1 : pair.points.front().shape0);
    // A pair without points still needs a collider, so the actor's first shape speaks for the
    // whole actor.
    const KitActor& actor = second ? *pair.actor1 : *pair.actor0;
    return actor.GetShapes().empty() ? nullptr : ColliderOf(actor.GetShapes()[0].get());
}

// The component whose game object receives one side's collision messages.
Component* CollisionReceiver(Rigidbody* body, Collider* collider)
{
    // A body takes the messages for all its colliders, also those on child objects. The cast gives
    // both branches the common base type, as neither class converts to the other.
    return body != nullptr ? static_cast<Component*>(body) : collider;
}

// Whether a component of the receiver's game object takes a message of
// the events; an inactive one's mask takes every message.
bool ListensToCollisions(Component* receiver, std::uint32_t events)
{
    // A null receiver ends here too, since GameObjectOf passes null through.
    const GameObject* gameObject = GameObjectOf(receiver);
    if (gameObject == nullptr)
        return false;
    const UInt32 mask = gameObject->GetSupportedMessageMask();
    // The events may hold several bits and one wanted bit is enough. Start and end share a mask
    // bit, while stay has its own.
    return ((events & kKitContactStay) != 0 && (mask & Component::kSupportsCollisionStay) != 0) ||
           ((events & (kKitContactStart | kKitContactEnd)) != 0 &&
            (mask & Component::kSupportsCollisionEnterExit) != 0);
}
} // namespace

void SetPhysicsTimeSource(PhysicsTimeSource source)
{
    // Null brings back the standing clock, so the pointer can be called without a check.
    g_TimeSource = source != nullptr ? source : &StandingClock;
}

KitSDK* GetPhysicsSDK()
{
    return Kit().sdk.get();
}

// Null until InitializeClass has succeeded and after CleanupClass, so callers check it before use.
KitScene* GetPhysicsScene()
{
    return Kit().scene.get();
}

KitScene* GetInactivePhysicsScene()
{
    return Kit().inactiveScene.get();
}

SkinnedClothScenes* GetSkinnedClothScenes()
{
    return Kit().sdk != nullptr ? &Kit().workerScenes : nullptr;
}

PhysicsManager* GetPhysicsManager()
{
    return GetManagerOfClass<PhysicsManager>(kPhysicsManagerSlot);
}

// Four slots a processor, between 1 and 32: 1 processor gives 1, 4 give 16, and 8 or more give 32.
int WorkerSceneSlotCount(int processors)
{
    return processors <= 1 ? 1 : std::min(4 * processors, 32);
}

void PhysicsManager::InitializeClass()
{
    // Settings saved under the misspelt name are read into the field that Transfer names
    // correctly.
    RegisterFieldRename("PhysicsManager", "m_BounceTreshold", "m_BounceThreshold");
    PhysicsKitState& kit = Kit();
    kit.sdk = CreateKitSDK();
    if (kit.sdk == nullptr)
    {
        // The SDK and scenes stay null and the program runs on without physics: setters, steps and
        // queries return early when they find no scene.
        ErrorString("Couldn't load physics");
        return;
    }
    CreatePhysicsScenes();
    CreateControllerManager();
}

void PhysicsManager::CleanupClass()
{
    PhysicsKitState& kit = Kit();
    if (kit.sdk == nullptr)
        return;
    // Teardown runs against the order of creation: what lives in the scenes goes first, then the
    // scenes, and the SDK last.
    ReleaseControllerManager();
    std::vector<Object*> materials;
    // Material objects may outlive this call, so they give up their kit materials while the scene
    // holding them still exists.
    Object::FindLoadedObjectsOfClass(PhysicMaterial::kClassID, &materials);
    for (Object* material : materials)
        static_cast<PhysicMaterial*>(material)->ReleaseKitMaterial();
    kit.workerScenes.Reset(0);
    kit.scene.reset();
    kit.inactiveScene.reset();
    kit.sdk.reset();
}

PhysicsManager::PhysicsManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : GlobalGameManager(allocator, mode)
{
    if (GetPhysicsSDK() == nullptr)
        return;
    // The skin width is stored only in the scene, so a new manager has to replace the value an
    // earlier one left there.
    GetPhysicsScene()->GetParameters().skinWidth = 0.01f;
    GetPhysicsScene()->ApplyParameters();
    ApplyDefaultMaterial();
    InstallSceneReports();
}

PhysicsManager::~PhysicsManager()
{
    // A newer manager may have taken over the reports; clearing them without this test would leave
    // it without events.
    if (KitScene* scene = GetPhysicsScene(); scene != nullptr && scene->GetReports() == this)
        scene->SetReports(nullptr);
    // The nodes belong to the bodies, so they are unlinked here before the list heads go away.
    m_Interpolated.Clear();
    for (IntrusiveList& list : m_Ordering)
        list.Clear();
}

void PhysicsManager::InstallSceneReports()
{
    if (KitScene* scene = GetPhysicsScene())
        scene->SetReports(this);
}

// Serves reading and writing alike. The locals start with the scene's current values, are
// transferred, and go back through the setters after a read, so a value absent from the data keeps
// its current setting. Gravity and the layer matrix reach the scene later, in OnAfterLoad.
template <class TransferFunction> void PhysicsManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    KitScene* scene = GetPhysicsScene();
    float bounce = scene != nullptr ? scene->GetParameters().bounceThreshold : 0.0f;
    float sleep = GetSleepVelocity();
    float sleepAngular = GetSleepAngularVelocity();
    float maxAngular = GetMaxAngularVelocity();
    float penetration = GetMinPenetrationForPenalty();
    // The kit holds the threshold as a negative number and files hold it positive: -2 in the scene
    // is saved as 2, and SetBounceThreshold(2) stores -2 again.
    bounce = -bounce;
    transfer.Transfer(m_Gravity, "m_Gravity", kPhysicsMetaFlag);
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial", kPhysicsMetaFlag);
    transfer.Transfer(bounce, "m_BounceThreshold");
    transfer.Transfer(sleep, "m_SleepVelocity");
    transfer.Transfer(sleepAngular, "m_SleepAngularVelocity");
    transfer.Transfer(maxAngular, "m_MaxAngularVelocity");
    transfer.Transfer(penetration, "m_MinPenetrationForPenalty");
    transfer.Transfer(m_SolverIterationCount, "m_SolverIterationCount");
    transfer.Transfer(m_RaycastsHitTriggers, "m_RaycastsHitTriggers");
    // The order of the transfers and this padding shape the stored data, so changing either
    // changes how saved settings are read.
    transfer.Align();
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix");
    // Without a scene there is nowhere to keep these values, and what was read is dropped.
    if (transfer.IsReading() && scene != nullptr)
    {
        SetBounceThreshold(bounce);
        SetSleepVelocity(sleep);
        SetSleepAngularVelocity(sleepAngular);
        SetMaxAngularVelocity(maxAngular);
        SetMinPenetrationForPenalty(penetration);
        // A file may hold any number, so it gets the same limits as in SetSolverIterationCount: 0
        // becomes 1 and 500 becomes 100.
        m_SolverIterationCount = std::clamp(m_SolverIterationCount, 1, 100);
    }
}

MIVRA_IMPLEMENT_SERIALIZE(PhysicsManager)

void PhysicsManager::ResetToDefaults()
{
    // Gravity and the layers change only in the fields here; OnAfterLoad carries them to the
    // scene.
    if (GetPhysicsSDK() == nullptr)
        return;
    m_DefaultMaterial = PPtr<PhysicMaterial>();
    m_Gravity = Vector3f(0.0f, -9.81f, 0.0f);
    m_LayerCollisionMatrix.resize(32, 0xFFFFFFFFu);
    m_SolverIterationCount = 6;
    GetPhysicsScene()->GetParameters().skinWidth = 0.01f;
    GetPhysicsScene()->ApplyParameters();
}

// Copies the loaded fields into the scene. RecreateWorld calls it as well, because a new scene
// knows none of them.
void PhysicsManager::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    KitScene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return;
    // A damaged file may hold any number of entries; the kit wants 32.
    m_LayerCollisionMatrix.resize(32, 0xFFFFFFFFu);
    // Loading writes the field directly, past the check in SetGravity, so the value is tested here
    // before it reaches the scene.
    if (!KitIsFinite(m_Gravity))
    {
        ErrorString("The physics settings hold a gravity that is not finite; (0, -9.81, 0) is used");
        m_Gravity = Vector3f(0.0f, -9.81f, 0.0f);
    }
    scene->SetGravity(m_Gravity);
    ApplyLayerCollisionMatrix();
    // Left out while no manager is registered in the slot; the scene's material 0 then keeps what
    // it had.
    if (GetManagerByIndex(kPhysicsManagerSlot) != nullptr)
        ApplyDefaultMaterial();
}

void PhysicsManager::ApplyDefaultMaterial()
{
    KitScene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return;
    PhysicMaterial* material = m_DefaultMaterial;
    // The ID is kept so that IsDefaultMaterial can compare numbers without resolving the pointer;
    // 0 means that there is none.
    m_CachedDefaultMaterial = material != nullptr ? material->GetInstanceID() : 0;
    // Material 0 of the scene is the default: it takes the chosen material's values, or the kit's
    // own when none is set.
    if (material != nullptr)
        material->CopyToDefaultKitMaterial();
    else
        scene->SetMaterial(0, KitMaterialDesc());
}

bool PhysicsManager::IsDefaultMaterial(const PhysicMaterial& material) const
{
    return m_CachedDefaultMaterial != 0 && m_CachedDefaultMaterial == material.GetInstanceID();
}

void PhysicsManager::SetGravity(const Vector3f& gravity)
{
    // A refused value leaves the field, the dirty state and the scene as they were.
    if (KitRefusesNonFinite(KitIsFinite(gravity), "gravity"))
        return;
    m_Gravity = gravity;
    SetDirty();
    if (KitScene* scene = GetPhysicsScene())
        scene->SetGravity(gravity);
}

float PhysicsManager::GetBounceThreshold() const
{
    const KitScene* scene = GetPhysicsScene();
    return scene != nullptr ? -const_cast<KitScene*>(scene)->GetParameters().bounceThreshold : 0.0f;
}

void PhysicsManager::SetBounceThreshold(float value)
{
    if (KitScene* scene = GetPhysicsScene())
    {
        scene->GetParameters().bounceThreshold = -value;
        scene->ApplyParameters();
        SetDirty();
    }
}

float PhysicsManager::GetSleepVelocity() const
{
    KitScene* scene = GetPhysicsScene();
    // The kit stores the square of the speed, so the getter takes the root.
    return scene != nullptr ? std::sqrt(scene->GetParameters().sleepLinearVelocitySquared) : 0.0f;
}

void PhysicsManager::SetSleepVelocity(float value)
{
    if (KitScene* scene = GetPhysicsScene())
    {
        // Squaring loses the sign: -0.2 is stored as 0.04 and read back as 0.2.
        scene->GetParameters().sleepLinearVelocitySquared = value * value;
        scene->ApplyParameters();
        SetDirty();
    }
}

float PhysicsManager::GetSleepAngularVelocity() const
{
    KitScene* scene = GetPhysicsScene();
    return scene != nullptr ? std::sqrt(scene->GetParameters().sleepAngularVelocitySquared) : 0.0f;
}

void PhysicsManager::SetSleepAngularVelocity(float value)
{
    if (KitScene* scene = GetPhysicsScene())
    {
        scene->GetParameters().sleepAngularVelocitySquared = value * value;
        scene->ApplyParameters();
        SetDirty();
    }
}

float PhysicsManager::GetMaxAngularVelocity() const
{
    KitScene* scene = GetPhysicsScene();
    return scene != nullptr ? scene->GetParameters().maxAngularVelocity : 0.0f;
}

void PhysicsManager::SetMaxAngularVelocity(float value)
{
    if (KitScene* scene = GetPhysicsScene())
    {
        scene->GetParameters().maxAngularVelocity = value;
        SetDirty();
    }
}

float PhysicsManager::GetMinPenetrationForPenalty() const
{
    KitScene* scene = GetPhysicsScene();
    // The penalty's least penetration is the kit's skin width. Without a scene the answer is 1,
    // not 0 as in the getters above.
    return scene != nullptr ? scene->GetParameters().skinWidth : 1.0f;
}

void PhysicsManager::SetMinPenetrationForPenalty(float value)
{
    if (KitScene* scene = GetPhysicsScene())
    {
        scene->GetParameters().skinWidth = value;
        scene->ApplyParameters();
        SetDirty();
    }
}

void PhysicsManager::SetSolverIterationCount(int count)
{
    if (GetPhysicsSDK() == nullptr)
        return;
    m_SolverIterationCount = std::clamp(count, 1, 100);
    SetDirty();
}

void PhysicsManager::IgnoreLayerCollision(int layer1, int layer2, bool ignore)
{
    if (!ValidLayer(layer1) || !ValidLayer(layer2))
    {
        ErrorString(FormatString("layer numbers must be between 0 and %d", 32));
        return;
    }
    // The scene's flag and the matrix change together: the flag acts at once, the matrix is what
    // gets saved.
    if (KitScene* scene = GetPhysicsScene())
        scene->SetGroupCollisionFlag(layer1, layer2, !ignore);
    if (ignore)
    {
        // Both halves of the matrix are kept equal. For layers 5 and 2 this clears bit 2 of row 5
        // and bit 5 of row 2; ApplyLayerCollisionMatrix reads only the second of these.
        m_LayerCollisionMatrix[std::size_t(layer1)] &= ~(1u << layer2);
        m_LayerCollisionMatrix[std::size_t(layer2)] &= ~(1u << layer1);
    }
    else
    {
        m_LayerCollisionMatrix[std::size_t(layer1)] |= 1u << layer2;
        m_LayerCollisionMatrix[std::size_t(layer2)] |= 1u << layer1;
    }
    SetDirty();
}

bool PhysicsManager::GetIgnoreLayerCollision(int layer1, int layer2) const
{
    if (!ValidLayer(layer1) || !ValidLayer(layer2))
    {
        ErrorString(FormatString("layer numbers must be between 0 and %d", 32));
        return false;
    }
    // Answered from the scene's flag, not the saved matrix; without a scene no layers count as
    // ignored.
    const KitScene* scene = GetPhysicsScene();
    return scene != nullptr && !scene->GetGroupCollisionFlag(layer1, layer2);
}

void PhysicsManager::IgnoreCollision(Collider& collider1, Collider& collider2, bool ignore)
{
    // The ignored pair is recorded between kit shapes, so both colliders must have theirs already.
    // The manager's saved settings hold nothing of it.
    KitShape* shape1 = collider1.GetShapeIfExists();
    KitShape* shape2 = collider2.GetShapeIfExists();
    if (shape1 == nullptr || shape2 == nullptr)
    {
        ErrorString(
            "Ignore collision failed. Both colliders need to be activated when calling this IgnoreCollision");
        return;
    }
    GetPhysicsScene()->SetShapePairIgnored(*shape1, *shape2, ignore);
}

void PhysicsManager::ApplyLayerCollisionMatrix()
{
    KitScene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return;
    // Reads only the half with j at or above i, diagonal included, so 528 pairs are set. For
    // layers 2 and 5 bit 5 of row 2 decides, whatever row 5 says. The matrix must have 32 rows by
    // now, which OnAfterLoad sees to.
    for (int i = 0; i < 32; ++i)
        for (int j = i; j < 32; ++j)
            scene->SetGroupCollisionFlag(i, j, (m_LayerCollisionMatrix[std::size_t(i)] >> j) & 1);
}

// Sorts bodies by depth so that WriteBackPoses reaches parents before their children.
void PhysicsManager::AddOrderedRigidbody(int depth, IntrusiveListNode& link)
{
    if (depth >= kOrderingLists - 1)
    {
        ErrorString(
            "Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange");
        depth = kOrderingLists - 1;
    }
    // A negative depth goes to the first list.
    m_Ordering[std::max(depth, 0)].PushBack(link);
}

void PhysicsManager::AddInterpolatedRigidbody(RigidbodyInterpolationInfo& info)
{
    m_Interpolated.PushBack(info.link);
}

// Replaces the main scene with a fresh one, but only when no actor, joint or cloth is left;
// otherwise nothing happens, as their components would hold pointers into the old scene.
void PhysicsManager::RecreateWorld()
{
    KitScene* scene = GetPhysicsScene();
    // Cloths live in the scenes too: their components would keep released kit cloths.
    if (scene == nullptr || scene->GetActorCount() != 0 || scene->GetJoints().GetJointCount() != 0 ||
        scene->GetCloths().GetCount() != 0 || Kit().workerScenes.HoldsCloths())
        return;
    std::vector<Object*> materials;
    Object::FindLoadedObjectsOfClass(PhysicMaterial::kClassID, &materials);
    // Kit materials go with their scene, so their descriptions are saved first. Entry i belongs to
    // material i, and the loop that creates them again relies on that order.
    std::vector<KitMaterialDesc> saved;
    for (Object* object : materials)
    {
        auto* material = static_cast<PhysicMaterial*>(object);
        saved.push_back(material->GetKitDesc());
        material->ReleaseKitMaterial();
    }
    // Detached first, so that the old scene reports nothing to the manager while it is destroyed.
    scene->SetReports(nullptr);
    Kit().scene.reset();
    CreatePhysicsScenes();
    InstallSceneReports();
    for (std::size_t i = 0; i < materials.size(); ++i)
        static_cast<PhysicMaterial*>(materials[i])->CreateKitMaterial(saved[i]);
    // Fills the new scene with gravity, layers and default material from the registered manager,
    // which need not be this one.
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->OnAfterLoad(0);
}

// ---------------------------------------------------------------------------
// The step

void PhysicsManager::OnTrigger(KitShape& trigger, KitShape& other, std::uint32_t status)
{
    // Colliders are stored, not shapes: a shape may be released before dispatch, and
    // ForgetComponent can find an event by its component.
    m_Triggers.push_back(TriggerEvent{status, ColliderOf(&trigger), ColliderOf(&other)});
}

// The reference holds only until the next record is queued, since growing the vector may move its
// elements.
CollisionRecord& PhysicsManager::QueueCollisionRecord()
{
    CollisionRecord& record = m_Collisions.emplace_back();
    // A pile's thousands of records a step keep their point lists' memory.
    if (!m_SpareCollisions.empty())
    {
        // A spare's list is empty but still has its memory; the record's own new list takes its
        // place and goes with the pop.
        record.contacts.swap(m_SpareCollisions.back().contacts);
        m_SpareCollisions.pop_back();
    }
    return record;
}

void PhysicsManager::OnContact(const KitContactPair& pair)
{
    Rigidbody* body0 = BodyOf(pair.actor0);
    Rigidbody* body1 = BodyOf(pair.actor1);
    Collider* collider0 = TouchingCollider(pair, false);
    Collider* collider1 = TouchingCollider(pair, true);
    // A pile's thousands of pairs a step mostly touch game objects without
    // a script: their points are not copied for nobody.
    if (!ListensToCollisions(CollisionReceiver(body0, collider0), pair.events) &&
        !ListensToCollisions(CollisionReceiver(body1, collider1), pair.events))
        return;
    // Taken only after the listener test, because every queued record is gone through at dispatch.
    CollisionRecord& record = QueueCollisionRecord();
    record.events = pair.events;
    record.body0 = body0;
    record.body1 = body1;
    record.collider0 = collider0;
    record.collider1 = collider1;
    record.sumNormalForce = pair.sumNormalForce;
    record.sumFrictionForce = pair.sumFrictionForce;
    record.relativeVelocity = pair.relativeVelocity;
    // The points are copied because the record is read later, in DispatchEvents, when the kit's
    // pair may be gone.
    record.contacts.reserve(pair.points.size());
    for (const KitContactPoint& point : pair.points)
        record.contacts.push_back(
            ContactPoint{ColliderOf(point.shape0), ColliderOf(point.shape1), point.point, point.normal});
}

// Removes a component that goes away from the queues, so that no later message names it. Events
// that have it as a trigger, body or main collider are dropped whole.
void PhysicsManager::ForgetComponent(const Component& component)
{
    std::erase_if(m_Triggers, [&component](const TriggerEvent& event)
                  { return event.trigger == &component || event.other == &component; });
    std::erase_if(m_Collisions,
                  [&component](const CollisionRecord& record)
                  {
                      return record.body0 == &component || record.body1 == &component ||
                             record.collider0 == &component || record.collider1 == &component;
                  });
    // The records left can still name the component in single points, as when a body touched with
    // several colliders; only those entries become null.
    for (CollisionRecord& record : m_Collisions)
        for (ContactPoint& point : record.contacts)
        {
            if (point.thisCollider == &component)
                point.thisCollider = nullptr;
            if (point.otherCollider == &component)
                point.otherCollider = nullptr;
        }
}

void PhysicsManager::AfterUpdate()
{
    UpdateCharacterControllers();
}

void PhysicsManager::StepWithoutTime()
{
    // What this step reports stays queued until the next DispatchEvents, as no messages are sent
    // here.
    if (KitScene* scene = GetPhysicsScene())
        scene->Simulate(0.0f);
}

KitScene* PhysicsManager::GetSkinnedClothScene()
{
    PhysicsKitState& kit = Kit();
    return kit.sdk != nullptr ? kit.workerScenes.Acquire(*kit.sdk) : nullptr;
}

void PhysicsManager::SyncAtFrameEnd()
{
    if (GetPhysicsSDK() == nullptr)
        return;
    const TimeManagerInterface* time = GetTimeManagerInterface();
    const float frameTime = time != nullptr ? time->GetDeltaTime() : 0.0f;
    // A running mean in which a new frame counts for 1%: with 0.02 so far, a frame of 0.12 gives
    // 0.021. Zero means that there is no mean yet, so the first frame time is taken whole.
    m_SmoothedFrameTime =
        m_SmoothedFrameTime == 0.0f ? frameTime : 0.01f * frameTime + 0.99f * m_SmoothedFrameTime;
    SkinnedMeshRenderer::PrepareAllSkinning(true);
    // The cloths step between the two halves of skinning, so these three calls must keep their
    // order.
    Kit().workerScenes.Step(m_Gravity, g_TimeSource().fixedDeltaTime, m_SmoothedFrameTime, GetJobScheduler());
    SkinnedMeshRenderer::FinishAllSkinning(true);
}

// AfterFixedSteps leaves interpolated transforms at the poses drawn, not the simulated ones. They
// go back here, so that the coming steps and their scripts see where the bodies really are.
void PhysicsManager::BeforeFixedSteps()
{
    for (IntrusiveListNode& node : m_Interpolated)
    {
        Rigidbody& body = *static_cast<ListNode<RigidbodyInterpolationInfo>&>(node).GetData()->body;
        KitActor* actor = body.GetActor();
        GameObject* gameObject = body.GetGameObject();
        if (actor == nullptr || actor->IsSleeping() || gameObject == nullptr)
            continue;
        const KitPose pose = actor->GetGlobalPose();
        // Set silently, because the pose comes from the actor and no component needs to hear of
        // it.
        if (Transform* transform = gameObject->QueryComponent<Transform>())
            transform->SetWorldPositionAndRotationSilently(pose.position, pose.rotation);
    }
}

void PhysicsManager::FixedStep()
{
    KitScene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return;
    for (IntrusiveListNode& node : m_Interpolated)
    {
        RigidbodyInterpolationInfo& info =
            *static_cast<ListNode<RigidbodyInterpolationInfo>&>(node).GetData();
        // Once a step has run, AfterFixedSteps may move the body again.
        info.skip = false;
        // Mode 1 draws between two poses and needs the one from before the step. With several
        // steps in a frame each overwrites the last, so the final step's start remains.
        if (info.body->GetInterpolation() == 1 && info.body->GetActor() != nullptr)
        {
            const KitPose pose = info.body->GetActor()->GetGlobalPose();
            info.position = pose.position;
            info.rotation = pose.rotation;
        }
    }
    scene->Simulate(g_TimeSource().fixedDeltaTime);
    // The transforms take poses from the kit; with messages on, the physics components would hear
    // of these moves as if someone else had made them.
    SetMessageEnabledForPhysicsClasses(false);
    WriteBackPoses();
    SetMessageEnabledForPhysicsClasses(true);
    // Handlers may destroy objects that later events of this dispatch still point to, so immediate
    // destruction is off until every message is sent.
    SetDisableImmediateDestruction(true);
    DispatchEvents();
    SetDisableImmediateDestruction(false);
}

// Goes through the lists from the shallowest depth down. Moving a parent carries its children
// along, so a child written first would be carried off its own pose; written after, it ends where
// the kit has it.
void PhysicsManager::WriteBackPoses()
{
    for (IntrusiveList& list : m_Ordering)
        for (IntrusiveListNode& node : list)
        {
            Rigidbody& body = *static_cast<ListNode<Rigidbody>&>(node).GetData();
            KitActor* actor = body.GetActor();
            // A kinematic body that follows its transform is led by it, so writing the pose back
            // would work against its mover.
            if (actor == nullptr || actor->IsSleeping() || body.GetKinematicFollowsTransform())
                continue;
            GameObject* gameObject = body.GetGameObject();
            Transform* transform = gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
            if (transform == nullptr)
                continue;
            const KitPose pose = actor->GetGlobalPose();
            transform->SetWorldPositionAndRotation(pose.position, pose.rotation);
        }
}

// Sends triggers first, then collisions, then broken joints. Reports that arrive while handlers
// run go into the emptied queues and wait for the next dispatch.
void PhysicsManager::DispatchEvents()
{
    // Handlers may query and step nothing, but they may destroy: work on copies.
    std::vector<TriggerEvent> triggers;
    triggers.swap(m_Triggers);
    for (const TriggerEvent& event : triggers)
    {
        GameObject* triggerObject = GameObjectOf(event.trigger);
        GameObject* otherObject = GameObjectOf(event.other);
        if (triggerObject == nullptr || otherObject == nullptr)
            continue;
        // The trigger's own object hears of the other collider; the other side hears of the
        // trigger through its body, if it has one.
        Component* receiver2 = event.other->GetAttachedRigidbody();
        if (receiver2 == nullptr)
            receiver2 = event.other;
        // A status that is neither enter nor leave is sent as stay.
        const MessageIdentifier& message = event.status == kKitTriggerEnter   ? kTriggerEnter
                                           : event.status == kKitTriggerLeave ? kTriggerExit
                                                                              : kTriggerStay;
        triggerObject->SendMessage(message, MessageData(event.other));
        // The object is looked up only now, since the first message's handler may have taken the
        // receiver off it.
        if (GameObject* second = GameObjectOf(receiver2))
            second->SendMessage(message, MessageData(event.trigger));
    }

    // A member vector, so its memory lasts between steps. It was cleared at the end of the last
    // dispatch, so the swap leaves an empty queue.
    std::vector<CollisionRecord>& collisions = m_DispatchedCollisions;
    collisions.swap(m_Collisions);
    // Message i belongs to bit i, so both arrays must keep the same order. A record with start and
    // stay sends enter first, then stay.
    const MessageIdentifier* messages[3] = {&kCollisionEnter, &kCollisionExit, &kCollisionStay};
    const std::uint32_t bits[3] = {kKitContactStart, kKitContactEnd, kKitContactStay};
    for (CollisionRecord& record : collisions)
    {
        // The message carries the record's address, good only while it is handled: the record is
        // recycled after the loop.
        const MessageData data(kMsgParamCollision, reinterpret_cast<std::intptr_t>(&record));
        Component* receivers[2] = {CollisionReceiver(record.body0, record.collider0),
                                   CollisionReceiver(record.body1, record.collider1)};
        for (int i = 0; i < 3; ++i)
        {
            if ((record.events & bits[i]) == 0)
                continue;
            // Read before each message: an earlier handler may have added or
            // removed the listener.
            for (int side = 0; side < 2; ++side)
                if (ListensToCollisions(receivers[side], bits[i]))
                {
                    // One record serves both receivers; the flag is true while the second side is
                    // being told.
                    record.flipped = side == 1;
                    GameObjectOf(receivers[side])->SendMessage(*messages[i], data);
                }
        }
    }
    // Recycled only once all messages are out. Clearing and moving a contact list keep its memory,
    // which QueueCollisionRecord hands out again.
    for (CollisionRecord& record : collisions)
    {
        record.contacts.clear();
        m_SpareCollisions.push_back(std::move(record));
    }
    collisions.clear();
    DispatchBrokenJoints();
}

void PhysicsManager::OnJointBreak(KitJoint& kitJoint, float impulse)
{
    auto* joint = static_cast<Joint*>(kitJoint.GetUserData());
    // The component lets go of the broken kit joint at once, though its message waits for the
    // dispatch.
    if (joint != nullptr)
        joint->ForgetKitJoint();
    // The instance ID is kept instead of a pointer, because the joint may be destroyed before its
    // turn; 0 marks a kit joint without a component.
    m_BrokenJoints.push_back(BrokenJointEvent{impulse, joint != nullptr ? joint->GetInstanceID() : 0});
}

void PhysicsManager::DispatchBrokenJoints()
{
    std::vector<BrokenJointEvent> broken;
    broken.swap(m_BrokenJoints);
    for (const BrokenJointEvent& event : broken)
    {
        if (event.joint == 0)
            continue;
        // A script may destroy the joint, or its game object, in the message.
        if (GameObject* gameObject = GameObjectOf(PPtr<Joint>(event.joint));
            gameObject != nullptr && gameObject->IsActive())
            gameObject->SendMessage(kJointBreak, MessageData(event.impulse));
        // Resolved again after the message: if the handler destroyed the joint, the ID now gives
        // null and nothing is removed twice.
        Joint* joint = PPtr<Joint>(event.joint);
        if (joint != nullptr && joint->GetGameObject() != nullptr)
        {
            // Taken off its game object before it is destroyed, so that the object doesn't keep a
            // dead component.
            joint->GetGameObject()->RemoveComponent(joint, kDeactivateNormally);
            DestroyObjectLocked(joint);
        }
    }
}

void PhysicsManager::AfterFixedSteps()
{
    if (GetPhysicsScene() == nullptr)
        return;
    const PhysicsTime time = g_TimeSource();
    const float elapsed = float(time.frameTime - time.fixedTime);
    // The share of a step that has passed since the last one: a step of 0.02 with the frame 0.01
    // past it gives 0.5. A step length of 0 gives 1, the newest pose.
    const float t = time.fixedDeltaTime > 0.0f ? std::clamp(elapsed / time.fixedDeltaTime, 0.0f, 1.0f) : 1.0f;
    // The poses set below are for drawing only, so the physics components must not take them for
    // real moves.
    SetMessageEnabledForPhysicsClasses(false);
    for (IntrusiveListNode& node : m_Interpolated)
    {
        RigidbodyInterpolationInfo& info =
            *static_cast<ListNode<RigidbodyInterpolationInfo>&>(node).GetData();
        KitActor* actor = info.body->GetActor();
        GameObject* gameObject = info.body->GetGameObject();
        Transform* transform = gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
        if (info.skip || actor == nullptr || actor->IsSleeping() || transform == nullptr)
            continue;
        const KitPose pose = actor->GetGlobalPose();
        Vector3f position = pose.position;
        Quaternionf rotation = pose.rotation;
        if (info.body->GetInterpolation() == 1)
        {
            // Draws between the last step's start and end, so the body trails the simulation by up
            // to one step but never runs ahead of it.
            position = info.position + (pose.position - info.position) * t;
            rotation = QuaternionSlerp(info.rotation, pose.rotation, t);
        }
        else if (info.body->GetInterpolation() == 2)
        {
            // Mode 2 carries the newest pose on by its velocity for the time since the step;
            // unlike t, that time has no upper limit.
            position = pose.position + actor->GetLinearVelocity() * elapsed;
            const Vector3f w = actor->GetAngularVelocity();
            const float length = Magnitude(w);
            // A body that hardly turns keeps its rotation, which also avoids dividing by a length
            // near 0.
            if (length > 1e-5f)
            {
                // A quaternion holds half the angle: turning at 2 radians a second for 0.01
                // seconds is an angle of 0.02 and a half of 0.01.
                const float half = length * elapsed * 0.5f;
                const Vector3f axis = w / length * std::sin(half);
                Quaternionf d(axis.x, axis.y, axis.z, std::cos(half));
                const float dLength = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z + d.w * d.w);
                // The turn is multiplied from the left because the angular velocity is in world
                // space, so it comes after the body's own rotation.
                if (dLength >= 1e-5f)
                    rotation = Normalize(d) * pose.rotation;
            }
        }
        transform->SetWorldPositionAndRotation(position, rotation);
    }
    SetMessageEnabledForPhysicsClasses(true);
}

// ---------------------------------------------------------------------------
// Queries

bool PhysicsManager::Raycast(const Ray& ray, float maxDistance, RaycastHit& hit, int layerMask)
{
    KitScene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return false;
    if (std::isinf(maxDistance))
        maxDistance = kLargestFloat;
    KitRaycastHit kitHit;
    // On a miss the caller's hit is left unchanged.
    if (!scene->RaycastClosest(ray.origin, ray.direction, maxDistance, Filter(layerMask, true), kitHit))
        return false;
    hit = ToRaycastHit(kitHit, 1.0f);
    return true;
}

bool PhysicsManager::RaycastTest(const Ray& ray, float maxDistance, int layerMask)
{
    RaycastHit hit;
    return Raycast(ray, maxDistance, hit, layerMask);
}

bool PhysicsManager::RaycastAny(const Ray& ray, float distance, int layerMask)
{
    return RaycastTest(ray, distance, layerMask);
}

const std::vector<RaycastHit>& PhysicsManager::RaycastAll(const Ray& ray, float maxDistance, int layerMask)
{
    // Callers get a reference to this vector, so they must copy the hits they want to keep past
    // the next RaycastAll.
    m_RaycastAllResults.clear();
    KitScene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return m_RaycastAllResults;
    if (std::isinf(maxDistance))
        maxDistance = kLargestFloat;
    std::vector<KitRaycastHit> hits;
    scene->RaycastAll(ray.origin, ray.direction, maxDistance, Filter(layerMask, true), hits);
    for (const KitRaycastHit& hit : hits)
        m_RaycastAllResults.push_back(ToRaycastHit(hit, 1.0f));
    return m_RaycastAllResults;
}

namespace
{
// Other lengths pass unchanged, and the same value must go into the motion and into
// AppendSweepHits.
float SweepLength(float distance)
{
    return distance == std::numeric_limits<float>::infinity() ? kInfiniteSweep : distance;
}

void AppendSweepHits(const std::vector<KitRaycastHit>& hits, float length, std::vector<RaycastHit>& results)
{
    for (const KitRaycastHit& hit : hits)
    {
        RaycastHit converted = ToRaycastHit(hit, length);
        // Barycentric coordinates are given for rays only, so a sweep's are set to zero whatever
        // the kit hit holds.
        converted.barycentricCoordinate = Vector2f(0.0f, 0.0f);
        results.push_back(converted);
    }
}

// The direction should have length 1. With (0, 0, 2) and a distance of 5 the capsule moves 10
// units, yet a hit at the very end is reported at 5.
void Sweep(const Vector3f& point1, const Vector3f& point2, float radius, const Vector3f& direction,
           float distance, int layerMask, std::size_t maxHits, std::vector<RaycastHit>& results)
{
    // Cleared before the scene check, so that without a scene the caller finds no hits from an
    // earlier sweep.
    results.clear();
    KitScene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return;
    const float length = SweepLength(distance);
    std::vector<KitRaycastHit> hits;
    scene->CapsuleSweep(point1, point2, radius, direction * length, Filter(layerMask, false), maxHits, hits);
    AppendSweepHits(hits, length, results);
}
} // namespace

// Sweeps an actor with the same scaling as the capsule sweep; it takes no layer mask.
void SweepActor(const KitActor& actor, const Vector3f& direction, float distance, std::size_t maxHits,
                std::vector<RaycastHit>& results)
{
    results.clear();
    const float length = SweepLength(distance);
    std::vector<KitRaycastHit> hits;
    actor.LinearSweep(direction * length, maxHits, hits);
    AppendSweepHits(hits, length, results);
}

bool PhysicsManager::CapsuleCast(const Vector3f& point1, const Vector3f& point2, float radius,
                                 const Vector3f& direction, float distance, RaycastHit& hit, int layerMask)
{
    std::vector<RaycastHit> results;
    Sweep(point1, point2, radius, direction, distance, layerMask, 1, results);
    if (results.empty())
        return false;
    // Written only on a hit; on a miss the caller's value stays.
    hit = results.front();
    return true;
}

const std::vector<RaycastHit>& PhysicsManager::CapsuleCastAll(const Vector3f& point1, const Vector3f& point2,
                                                              float radius, const Vector3f& direction,
                                                              float distance, int layerMask)
{
    // At most 128 hits are asked for; a sweep through more shapes doesn't report the rest.
    Sweep(point1, point2, radius, direction, distance, layerMask, 128, m_CapsuleCastAllResults);
    return m_CapsuleCastAllResults;
}

bool PhysicsManager::CheckSphere(const Vector3f& center, float radius, int layerMask)
{
    // Runs through OverlapSphere, so it overwrites the list that an earlier OverlapSphere call
    // returned by reference.
    return !OverlapSphere(center, radius, layerMask).empty();
}

bool PhysicsManager::CheckCapsule(const Vector3f& point1, const Vector3f& point2, float radius, int layerMask)
{
    KitScene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return false;
    // A local list, so unlike CheckSphere this leaves the shared results alone.
    std::vector<KitShape*> shapes;
    scene->OverlapCapsule(point1, point2, radius, Filter(layerMask, false), shapes);
    return !shapes.empty();
}

const std::vector<Collider*>& PhysicsManager::OverlapSphere(const Vector3f& center, float radius,
                                                            int layerMask)
{
    m_OverlapResults.clear();
    KitScene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return m_OverlapResults;
    std::vector<KitShape*> shapes;
    scene->OverlapSphere(center, radius, Filter(layerMask, false), shapes);
    for (KitShape* shape : shapes)
        m_OverlapResults.push_back(ColliderOf(shape));
    return m_OverlapResults;
}

// Blends the texture coordinates of the hit triangle's corners. Where there is nothing to blend,
// as with a collider that isn't a mesh, no mesh, a face it doesn't have or missing coordinates,
// the answer is (0, 0).
Vector2f CalculateRaycastTexCoord(const Collider* collider, const Vector2f& barycentric,
                                  const Vector3f& /*point*/, std::uint32_t face, int uvChannel)
{
    // Terrain colliders map the point itself; they come with the terrain.
    const auto* meshCollider = dynamic_cast<const MeshCollider*>(collider);
    const Mesh* mesh =
        meshCollider != nullptr ? static_cast<const Mesh*>(meshCollider->GetSharedMesh()) : nullptr;
    UInt32 triangle[3];
    if (mesh == nullptr || !mesh->GetTriangle(face, triangle))
        return Vector2f(0.0f, 0.0f);
    // The second channel is used only when asked for and present; otherwise the first takes its
    // place.
    const std::vector<Vector2f>& uv = uvChannel == 1 && !mesh->m_UV1.empty() ? mesh->m_UV1 : mesh->m_UV;
    // The coordinate array may be shorter than the mesh's vertex indices require, so the largest
    // corner index is tested before any is read.
    if (uv.empty() || std::max({triangle[0], triangle[1], triangle[2]}) >= uv.size())
        return Vector2f(0.0f, 0.0f);
    const float u = barycentric.x;
    const float v = barycentric.y;
    // x weighs the second corner, y the third, and the first gets what is left: (0.25, 0.25) gives
    // it 0.5.
    return uv[triangle[1]] * u + uv[triangle[2]] * v + uv[triangle[0]] * (1.0f - u - v);
}
