// The unused-asset pass over objects made in memory, and the phases in
// which shut-down frees every object.
#include "External/shaderlang/Library/GrabPass.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Filters/Mesh/MeshRegistration.h"
#include "Runtime/Graphics/GraphicsRegistration.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Misc/Levels/LevelLoading.h"
#include "Runtime/Misc/Levels/UnloadUnusedAssets.h"
#include "Runtime/Misc/Player/PoolScreenGrabber.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Tests/Runtime/Misc/Player/PlayerManagerClasses.h"
#include "Tests/TestSupport/ConsoleCapture.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace levelloading
{
// What each recording object saw as it was freed.
std::vector<std::string> g_Freed;

// Called from destructors, so it describes the moment of freeing. The name gets one suffix if a
// game object is still loaded and another if slot 0 is already empty; a plain name therefore means
// that the game objects were gone and the slot was still filled.
void RecordFreed(const std::string& name)
{
    std::vector<Object*> gameObjects;
    Object::FindLoadedObjectsOfClass(GameObject::kClassID, &gameObjects);
    g_Freed.push_back(name + (gameObjects.empty() ? "" : " before game objects") +
                      (GetManagerTable().managers[kPlayerSettingsSlot] != nullptr ? "" : " after slot 0"));
}

// An asset that refers to another one.
class LinkedAsset : public NamedObject
{
    MIVRA_DECLARE_OBJECT_CLASS(LinkedAsset, NamedObject, 196)
    MIVRA_DECLARE_SERIALIZE()
    LinkedAsset(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode) {}
    ~LinkedAsset() override
    {
        // What it owns is freed before this object records itself, so the owned name comes first
        // in g_Freed. The expected order in the table-order test is built on this.
        if (freesNext)
            FreeObjectMemory(Object::LookupInstanceIDNoLock(next.GetInstanceID()));
        // Assets without a name leave no record, which keeps the big chain and the helper objects
        // out of the list.
        if (!name.empty())
            RecordFreed(name);
    }

    PPtr<Object> next;
    // Recorded on freeing; empty means that the asset is freed silently.
    std::string name;
    // Takes the next asset along when freed.
    bool freesNext = false;
};

// Like a mesh or a texture: what it refers to is not kept by it.
class UntrackedAsset : public LinkedAsset
{
    MIVRA_DECLARE_OBJECT_CLASS(UntrackedAsset, LinkedAsset, 197)
    UntrackedAsset(BaseAllocator* allocator, ObjectCreationMode mode) : LinkedAsset(allocator, mode) {}
    // With true here the pass keeps this object when it is reached but does not go on to what next
    // refers to.
    bool HasNoTrackedReferences() const override { return true; }
};

// A component that refers to an asset.
class AssetUser : public Component
{
    MIVRA_DECLARE_OBJECT_CLASS(AssetUser, Component, 198)
    MIVRA_DECLARE_SERIALIZE()
    AssetUser(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}

    // The reference that makes an asset used: the scene helper sets it, and the pass has to follow
    // it from the component.
    PPtr<Object> asset;
};

// A component that holds a temporary render texture until it goes.
class PoolUser : public Component
{
    MIVRA_DECLARE_OBJECT_CLASS(PoolUser, Component, 195)
    PoolUser(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}
    ~PoolUser() override
    {
        // The count is recorded before the texture is given back, so the texture held here is
        // still part of it: one user with one texture records 1.
        RenderBufferManager& pool = GetRenderBufferManager();
        g_Freed.push_back("pool user with " + std::to_string(pool.GetTakenCount()) + " taken");
        pool.ReleaseTempBuffer(held);
    }

    // Borrowed from the pool by the test and given back by the destructor, so the pool must
    // outlive this component.
    RenderTexture* held = nullptr;
};

class RecordingManager : public GlobalGameManager
{
    MIVRA_DECLARE_OBJECT_CLASS(RecordingManager, GlobalGameManager, 199)
    RecordingManager(BaseAllocator* allocator, ObjectCreationMode mode) : GlobalGameManager(allocator, mode)
    {
    }
    // Slot 0's own manager records no "after slot 0" only if its slot is still filled while its
    // destructor runs.
    ~RecordingManager() override { RecordFreed(name); }

    std::string name;
};

template <class TransferFunction> void LinkedAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Lists the reference next to the base class's fields. Without it, a walk over transferred
    // fields would not see what this asset refers to.
    transfer.Transfer(next, "next");
}

template <class TransferFunction> void AssetUser::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(asset, "asset");
}

MIVRA_IMPLEMENT_OBJECT_CLASS(LinkedAsset, kConcreteClass)
MIVRA_IMPLEMENT_SERIALIZE(LinkedAsset)
MIVRA_IMPLEMENT_OBJECT_CLASS(UntrackedAsset, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(AssetUser, kConcreteClass)
MIVRA_IMPLEMENT_SERIALIZE(AssetUser)
MIVRA_IMPLEMENT_OBJECT_CLASS(RecordingManager, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(PoolUser, kConcreteClass)

void RegisterClasses()
{
    // Handed to StartObjectModelWith as its callback. The engine classes are attached before
    // RegisterAllClasses, and this file's own classes are added after it.
    AttachPlayerManagerTestClasses();
    AttachGraphicsClasses();
    AttachMeshClasses();
    RegisterAllClasses();
    LinkedAsset::AddClassCallbacks();
    UntrackedAsset::AddClassCallbacks();
    AssetUser::AddClassCallbacks();
    RecordingManager::AddClassCallbacks();
    PoolUser::AddClassCallbacks();
}

// Works for types that have a next member, here LinkedAsset and UntrackedAsset. Chains are built
// from the far end, as the asset referred to must exist first.
template <class T> T* NewAsset(Object* next = nullptr)
{
    T* asset = NewObject<T>();
    asset->next = next;
    return asset;
}

// Makes a game object whose one component refers to the asset, or to nothing when null is passed.
// The pass treats such an object as part of the scene, and so as a root, until it is marked
// persistent.
GameObject* NewSceneGameObject(Object* asset)
{
    GameObject* gameObject = NewObject<GameObject>();
    AssetUser* user = NewObject<AssetUser>();
    user->asset = asset;
    gameObject->AddComponentInternal(user);
    return gameObject;
}

// Asks by instance ID, since a pointer to an object that may have been freed must not be used.
bool IsLoaded(int instanceID)
{
    return Object::LookupInstanceIDNoLock(instanceID) != nullptr;
}

// Runs the pass, which must print how many objects it freed.
void UnloadAndExpectCount(int freed)
{
    // With a null list the call only counts. The count is taken before the pass because the
    // message gives the number left: 20 loaded and 3 freed must print 17.
    const int before = Object::FindLoadedObjectsOfClass(Object::kClassID, nullptr);
    ConsoleCapture console;
    UnloadUnusedAssets();
    const std::string printed = console.Finish();
    // The line break and the words around the number are part of the search, so 3 does not match a
    // message about 13.
    EXPECT_NE(printed.find("\nUnloading " + std::to_string(freed) +
                           " unused Assets to reduce memory usage. Loaded Objects now: " +
                           std::to_string(before - freed) + ".\n"),
              std::string::npos)
        << printed;
}

// Starts the object model for each test and afterwards destroys whatever the test left, so that
// counts and freed names do not carry over.
class UnusedAssetPass : public ::testing::Test
{
protected:
    void SetUp() override { StartObjectModelWith(&RegisterClasses); }
    // Game objects first: they take their components along.
    void TearDown() override
    {
        // The IDs are collected anew in each round. The second round asks for the base class,
        // which takes in all that is left, and by then the components that went with their game
        // objects are no longer listed.
        for (const int classID : {GameObject::kClassID, Object::kClassID})
        {
            std::vector<int> left;
            Object::CollectLoadedObjectsOfClass(classID, &left);
            for (const int instanceID : left)
                DestroyObjectLocked(Object::LookupInstanceIDNoLock(instanceID));
        }
    }
};

TEST_F(UnusedAssetPass, FreesWhatNothingReachesAndPrintsTheCount)
{
    // The scene reaches a material-like asset that reaches a texture-like
    // one; a second pair hangs only from an untracked asset.
    LinkedAsset* usedTexture = NewAsset<LinkedAsset>();
    // The asset given is the one referred to: the component reaches the material, and the material
    // reaches the texture.
    LinkedAsset* usedMaterial = NewAsset<LinkedAsset>(usedTexture);
    NewSceneGameObject(usedMaterial);
    LinkedAsset* droppedTexture = NewAsset<LinkedAsset>();
    LinkedAsset* droppedMaterial = NewAsset<LinkedAsset>(droppedTexture);
    LinkedAsset* behindUntracked = NewAsset<LinkedAsset>();
    // The untracked asset is itself reached from the scene and stays, while the asset behind it
    // has no other referrer and must go.
    UntrackedAsset* untracked = NewAsset<UntrackedAsset>(behindUntracked);
    NewSceneGameObject(untracked);
    LinkedAsset* kept = NewAsset<LinkedAsset>();
    // Nothing refers to this one; the flag alone has to keep it.
    kept->SetHideFlags(kHideFlagKeepLoaded);
    // The IDs are read before the pass, because the pointers to freed assets are not valid after
    // it.
    const int freed[] = {droppedTexture->GetInstanceID(), droppedMaterial->GetInstanceID(),
                         behindUntracked->GetInstanceID()};
    const int alive[] = {usedTexture->GetInstanceID(), usedMaterial->GetInstanceID(),
                         untracked->GetInstanceID(), kept->GetInstanceID()};

    // The three are the dropped texture, the dropped material and the asset behind the untracked
    // one.
    UnloadAndExpectCount(3);

    for (const int instanceID : freed)
        EXPECT_FALSE(IsLoaded(instanceID)) << instanceID;
    for (const int instanceID : alive)
        EXPECT_TRUE(IsLoaded(instanceID)) << instanceID;
}

TEST_F(UnusedAssetPass, ManagersAndKeptObjectsAreRootsAndChainsAreWalkedWithoutRecursion)
{
    // Deep enough to overflow the thread's stack if each link recursed.
    const int kLinks = 300000;
    // Each new asset refers to the one made before it, so the last one made is the head and
    // reaches all 300000.
    LinkedAsset* head = nullptr;
    for (int i = 0; i < kLinks; ++i)
        head = NewAsset<LinkedAsset>(head);
    // No object refers to this manager, so only its place in the manager table can keep it.
    GetManagerTable().managers[kAudioManagerSlot] = NewObject<RecordingManager>();
    // This component belongs to no game object. The flag makes it a root, and the whole chain
    // hangs from it.
    AssetUser* owner = NewObject<AssetUser>();
    owner->asset = head;
    owner->SetHideFlags(kHideFlagKeepLoaded);
    const int before = Object::FindLoadedObjectsOfClass(Object::kClassID, nullptr);

    ConsoleCapture console;
    UnloadUnusedAssets();
    console.Finish();

    // An unchanged count means that neither the manager nor any link of the chain was freed.
    EXPECT_EQ(Object::FindLoadedObjectsOfClass(Object::kClassID, nullptr), before);
}

// The pass frees in the table's order, also once a stored game object and
// its components went first, and an asset freed along with another is not
// freed again.
TEST_F(UnusedAssetPass, FreesInTableOrderAfterStoredGameObjectsAndObjectsFreedAlong)
{
    g_Freed.clear();
    std::vector<LinkedAsset*> dropped;
    for (int i = 0; i < 12; ++i)
    {
        dropped.push_back(NewAsset<LinkedAsset>());
        dropped.back()->name = "dropped " + std::to_string(i);
    }
    // One owner was made before the asset it owns (3 and 8) and one after it (9 and 1), so both
    // directions are covered if the table follows creation.
    for (const auto& [owner, owned] : {std::pair{3, 8}, std::pair{9, 1}})
    {
        dropped[owner]->next = dropped[owned];
        dropped[owner]->freesNext = true;
    }
    // Marked persistent, the game object is no longer a root, so asset 5 is dropped as well
    // although a component refers to it.
    GameObject* stored = NewSceneGameObject(dropped[5]);
    stored->SetIsPersistent(true);
    const int storedIDs[] = {stored->GetInstanceID(), stored->GetComponentAtIndex(0)->GetInstanceID()};

    // Each owner's own destructor frees what it owns before it records itself.
    const std::string tail =
        GetManagerTable().managers[kPlayerSettingsSlot] != nullptr ? "" : " after slot 0";
    // The expected order is worked out before the pass, while the assets and their next references
    // can still be read.
    std::vector<Object*> tableOrder;
    Object::FindLoadedObjectsOfClass(LinkedAsset::kClassID, &tableOrder);
    std::vector<std::string> expected;
    // Skips a name that is already listed. If the table ran from 0 to 11, asset 8 would be listed
    // just before 3 and add nothing at its own turn, and 1 would not be repeated before 9.
    auto record = [&](const LinkedAsset& asset)
    {
        if (std::find(expected.begin(), expected.end(), asset.name + tail) == expected.end())
            expected.push_back(asset.name + tail);
    };
    for (Object* object : tableOrder)
    {
        const auto& asset = static_cast<const LinkedAsset&>(*object);
        if (asset.freesNext)
            record(static_cast<const LinkedAsset&>(*asset.next));
        record(asset);
    }

    // Twelve assets, the stored game object and its component make 14; the two assets freed by
    // their owners count too.
    UnloadAndExpectCount(14);

    EXPECT_EQ(g_Freed, expected);
    for (const int instanceID : storedIDs)
        EXPECT_FALSE(IsLoaded(instanceID)) << instanceID;
}

// An additive level's lightmaps join the running scene's list, and its own
// settings object goes.
TEST_F(UnusedAssetPass, AnAdditiveLevelsLightmapsAreAppended)
{
    PathNamePersistentManager persistentManager(2);
    // The slots' class IDs are filled in before SetManagerInSlot is asked to accept a manager.
    FillManagerClassIDs(GetManagerTable());
    LightmapSettings* running = NewObject<LightmapSettings>();
    ASSERT_TRUE(SetManagerInSlot(kLightmapSettingsSlot, running));
    Texture2D* texture = NewObject<Texture2D>();
    std::vector<LightmapData> lightmaps(2);
    lightmaps[0].m_Lightmap = texture;
    running->SetLightmaps(lightmaps);
    LightmapSettings* incoming = NewObject<LightmapSettings>();
    // Growing the list keeps its first entry, so the incoming level has the texture at 0 and 2 and
    // nothing at 1.
    lightmaps.resize(3);
    lightmaps[2].m_Lightmap = texture;
    incoming->SetLightmaps(lightmaps);
    const int incomingID = incoming->GetInstanceID();

    LoadLevelAdditiveFinish("additive level", {texture->GetInstanceID(), incomingID});
    EXPECT_FALSE(IsLoaded(incomingID));
    // Two running lightmaps and three incoming ones make five. The incoming ones start at 2, so
    // their entries 0 and 2 are found at 2 and 4.
    ASSERT_EQ(running->GetLightmaps().size(), 5u);
    EXPECT_EQ(running->GetLightmaps()[2].m_Lightmap.GetInstanceID(), texture->GetInstanceID());
    EXPECT_EQ(running->GetLightmaps()[4].m_Lightmap.GetInstanceID(), texture->GetInstanceID());
    // The texture IDs are kept in a list of their own, which must have grown along with the
    // lightmaps.
    EXPECT_EQ(running->GetLightmapTextureIDs()[4].lightmap, texture->GetTextureID());
    // Empties the slot before TearDown destroys the object, so the table does not keep a pointer
    // to it.
    SetManagerInSlot(kLightmapSettingsSlot, nullptr);
}

// Global because the hook is a lambda without captures, which can count only in something of
// static lifetime.
int g_QualityApplied = 0;

TEST_F(UnusedAssetPass, ALevelSwitchAndTheFirstLevelApplyTheQualitySettingsAgain)
{
    PathNamePersistentManager persistentManager(2);
    FillManagerClassIDs(GetManagerTable());
    g_QualityApplied = 0;
    SetApplyQualityAfterLoad([] { ++g_QualityApplied; });
    ConsoleCapture console;
    // Both ways of loading must call the hook exactly once: the count goes to 1 here and to 2
    // after the first level's finish.
    LoadLevelSwitch(1, "level one", {});
    EXPECT_EQ(g_QualityApplied, 1);
    LoadFirstLevelFinish({});
    console.Finish();
    EXPECT_EQ(g_QualityApplied, 2);
    // The hook stays set beyond the test unless it is cleared.
    SetApplyQualityAfterLoad(nullptr);
}

TEST(DestroyAllObjects, FreesGameObjectsFirstThenObjectsThenManagersWithSlotZeroLast)
{
    StartObjectModelWith(&RegisterClasses);
    g_Freed.clear();
    NewSceneGameObject(nullptr);
    // The keep flag protects from the unused-asset pass only; shut-down has to free this object as
    // well.
    NewSceneGameObject(nullptr)->SetHideFlags(kHideFlagKeepLoaded);
    NewAsset<LinkedAsset>()->name = "asset";
    LinkedAsset* keptAsset = NewAsset<LinkedAsset>();
    keptAsset->name = "kept asset";
    keptAsset->SetHideFlags(kHideFlagKeepLoaded);
    RecordingManager* first = NewObject<RecordingManager>();
    first->name = "slot 0 manager";
    RecordingManager* other = NewObject<RecordingManager>();
    other->name = "slot 3 manager";
    // The managers are written straight into the table, so the test needs no class IDs filled in
    // for the slots.
    GetManagerTable().managers[kPlayerSettingsSlot] = first;
    GetManagerTable().managers[kAudioManagerSlot] = other;

    DestroyAllObjects();

    EXPECT_EQ(Object::FindLoadedObjectsOfClass(Object::kClassID, nullptr), 0);
    // None of the names has a suffix: by the time the first asset went no game object was left,
    // and slot 0 was still filled for all four.
    const std::vector<std::string> expected = {"asset", "kept asset", "slot 3 manager", "slot 0 manager"};
    EXPECT_EQ(g_Freed, expected);
}

TEST(DestroyAllObjects, EmptiesTheTemporaryPool)
{
    StartObjectModelWith(&RegisterClasses);
    InitializeRenderBufferManager();
    RenderBufferManager& pool = GetRenderBufferManager();
    // One texture stays taken and the other is given back at once, so the pool has one of each
    // kind to lose.
    pool.GetTempBuffer(16, 16, kDepthFormat16, kRTFormatARGB32, false, false);
    pool.ReleaseTempBuffer(pool.GetTempBuffer(32, 32, kDepthFormat16, kRTFormatARGB32, false, false));

    DestroyAllObjects();

    // The pool object itself survives DestroyAllObjects and can still be asked; only its textures
    // are gone. It ends with the clean-up below.
    EXPECT_EQ(0, pool.GetTakenCount());
    EXPECT_EQ(0, pool.GetFreeCount());
    EXPECT_EQ(0, RenderTexture::GetRenderTextureCount());
    CleanupRenderBufferManager();
}

// The pool is emptied after the game objects, so that a component gives
// back what it holds into a pool that still has it.
TEST(DestroyAllObjects, ComponentsGiveBackTheirTemporaryTexturesBeforeThePoolGoes)
{
    StartObjectModelWith(&RegisterClasses);
    InitializeRenderBufferManager();
    RenderBufferManager& pool = GetRenderBufferManager();
    g_Freed.clear();
    GameObject* gameObject = NewObject<GameObject>();
    PoolUser* user = NewObject<PoolUser>();
    // The component takes over the duty to give this texture back, and does so in its destructor.
    user->held = pool.GetTempBuffer(16, 16, kDepthFormat16, kRTFormatARGB32, false, false);
    gameObject->AddComponentInternal(user);

    DestroyAllObjects();

    // One taken means that the pool still knew the texture when the component went. Had the pool
    // been emptied first, the record would say 0.
    EXPECT_EQ(g_Freed, std::vector<std::string>{"pool user with 1 taken"});
    EXPECT_EQ(0, pool.GetTakenCount());
    EXPECT_EQ(0, pool.GetFreeCount());
    EXPECT_EQ(0, RenderTexture::GetRenderTextureCount());
    CleanupRenderBufferManager();
    EXPECT_EQ(nullptr, GetRenderBufferManagerPtr());
}
TEST(DestroyAllObjects, GrabPassesTakeFromThePoolAndForgetTheirTextureWithIt)
{
    StartObjectModelWith(&RegisterClasses);
    InitializeRenderBufferManager();
    RenderBufferManager& pool = GetRenderBufferManager();
    PoolScreenGrabber grabber;
    // The grabber is a local object registered by address, so it has to be unregistered before the
    // test returns.
    ShaderLang::SetScreenGrabber(&grabber);
    SetGrabCameraProvider(
        [](ShaderLang::GrabCamera& camera)
        {
            // An 8 by 8 camera is enough; returning true tells the grab that there is a camera to
            // use.
            camera.renderRect = Rectf(0.0f, 0.0f, 8.0f, 8.0f);
            camera.screenViewportWidth = 8.0f;
            camera.screenViewportHeight = 8.0f;
            return true;
        });
    // Each grab gives the last texture back before taking one.
    ShaderLang::ApplyGrabPass();
    ShaderLang::ApplyGrabPass();
    // The second grab gave the first texture back and took one again, which leaves one taken and
    // no spare.
    EXPECT_EQ(1, pool.GetTakenCount());
    EXPECT_EQ(0, pool.GetFreeCount());

    DestroyAllObjects();
    EXPECT_EQ(0, pool.GetTakenCount());
    // The destroyed texture is not handed back: the next grab only takes.
    ConsoleCapture console;
    // A grab that still held the destroyed texture would try to give it back first. The test
    // expects nothing printed and exactly one texture taken.
    ShaderLang::ApplyGrabPass();
    EXPECT_EQ("", console.Finish());
    EXPECT_EQ(1, pool.GetTakenCount());

    // Frees the texture of the last grab while the pool still exists.
    DestroyAllObjects();
    SetGrabCameraProvider(nullptr);
    ShaderLang::SetScreenGrabber(nullptr);
    CleanupRenderBufferManager();
}
} // namespace levelloading
