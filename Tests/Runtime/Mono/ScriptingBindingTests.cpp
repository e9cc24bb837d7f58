// Managed twins of engine objects on the main thread: creation and binding,
// the way back from a twin to its engine object, detached twins, loading
// through the persistent manager, and twins of native records.

#include "BindingTestGame.h"

#include <mono/metadata/appdomain.h>

using namespace bindingtest;

namespace
{
::testing::Environment* const g_Environment = ::testing::AddGlobalTestEnvironment(new BindingTestEnvironment);

// The runtime's own metadata gives the offset, counted from the start of the object with its
// header included. A layout that GetScriptingObjectLayout caches can thus be checked against the
// loaded class and not against fixed numbers.
int FieldOffset(const char* className, const char* fieldName)
{
    return static_cast<int>(
        mono_field_get_offset(mono_class_get_field_from_name(EngineClass(className), fieldName)));
}

// What Resolve must return when the script side raises: the exception's type name and a bar, with
// nothing after it. A call that succeeds gives the instance ID in decimal instead, so both
// outcomes compare as plain strings.
std::string NullReference()
{
    return "System.NullReferenceException|";
}
} // namespace

TEST(ScriptingBinding, TwinIsMadeOnceAndCarriesTheObjectsIDAndAddress)
{
    ASSERT_TRUE(g_Game.started);
    // The cached offsets must match the loaded Object class, because a wrong one would make native
    // code read or write the ID and the address at the wrong place in a twin.
    const ScriptingObjectLayout& layout = GetScriptingObjectLayout();
    EXPECT_EQ(layout.instanceIDOffset, FieldOffset("Object", "m_InstanceID"));
    EXPECT_EQ(layout.nativePointerOffset, FieldOffset("Object", "m_CachedPtr"));
    EXPECT_EQ(layout.objectClass, EngineClass("Object"));

    Object* object = CreateObject(kTestComponentClassID);
    MonoObject* twin = GetOrCreateManagedWrapper(object);
    ASSERT_NE(twin, nullptr);
    // A second request must return the same twin. Two twins for one object would break reference
    // comparison in scripts.
    EXPECT_EQ(GetOrCreateManagedWrapper(object), twin);
    EXPECT_EQ(object->GetScriptingObject(), twin);
    // The object reaches its twin through a GC handle, so the handle's target and
    // GetScriptingObject must agree.
    EXPECT_EQ(mono_gchandle_get_target(object->GetScriptingHandle()), twin);
    EXPECT_EQ(ClassNameOf(twin), "Component");
    // The twin carries two ways back: the cached address for the quick path, and the instance ID
    // for when that address has been cleared.
    EXPECT_EQ(ReadField<int>(twin, "m_InstanceID"), object->GetInstanceID());
    EXPECT_EQ(ReadField<Object*>(twin, "m_CachedPtr"), object);
    EXPECT_EQ(GetScriptingInstanceIDUnchecked(twin), object->GetInstanceID());
    EXPECT_EQ(GetScriptingInstanceID(twin), object->GetInstanceID());
    EXPECT_EQ(Resolve(twin), std::to_string(object->GetInstanceID()));
    DestroyObjectLocked(object);
}

TEST(ScriptingBinding, TwinClassIsThatOfTheNearestScriptedClass)
{
    // For a class without a script class the nearest scripted base decides, so
    // kTestEllipsoidParticleEmitterClassID is expected to give "ParticleEmitter".
    const struct
    {
        int classID;
        const char* twinClass;
    } cases[] = {
        {kTestComponentClassID, "Component"},
        {kTestCameraClassID, "Camera"},
        {kTestGameObjectClassID, "GameObject"},
        // No script class of their own.
        {kTestEllipsoidParticleEmitterClassID, "ParticleEmitter"},
        // A behaviour's twin is its script instance, made by the behaviour.
        {kTestMonoBehaviourClassID, "(none)"},
    };
    for (const auto& c : cases)
    {
        Object* object = CreateObject(c.classID);
        EXPECT_EQ(ClassNameOf(GetOrCreateManagedWrapper(object)), c.twinClass) << c.classID;
        // This lookup starts from the ID but must end at the same class as the one by pointer,
        // including "(none)" for a behaviour that has no instance bound yet.
        EXPECT_EQ(ClassNameOf(InstanceIDToScriptingObject(object->GetInstanceID())), c.twinClass)
            << c.classID;
        DestroyObjectLocked(object);
    }
    EXPECT_EQ(GetOrCreateManagedWrapper(nullptr), nullptr);
    // With no engine object there is nothing to bind to, so both calls return null and do not
    // fail.
    EXPECT_EQ(BindManagedWrapper(nullptr, nullptr), nullptr);
}

TEST(ScriptingBinding, ScriptInstanceBoundByItsOwnerIsKeptAgainstLaterTwins)
{
    Object* behaviour = CreateObject(kTestMonoBehaviourClassID);
    MonoObject* instance = mono_object_new(mono_domain_get(), TestClass("PlayerScript"));
    // BindManagedWrapper returns the twin that is bound in the end, which need not be the one
    // passed in. Callers must go on with the result.
    EXPECT_EQ(BindManagedWrapper(instance, behaviour), instance);
    MonoObject* late = mono_object_new(mono_domain_get(), TestClass("PlayerScript"));
    // The first binding wins: the late instance is refused and the earlier one comes back.
    EXPECT_EQ(BindManagedWrapper(late, behaviour), instance);
    // The refused instance was not written to, so its ID is still 0 and it cannot be mistaken for
    // the behaviour's twin.
    EXPECT_EQ(GetScriptingInstanceIDUnchecked(late), 0);
    // Once an instance is bound, the lookups that gave nothing for a bare behaviour return that
    // instance.
    EXPECT_EQ(GetOrCreateManagedWrapper(behaviour), instance);
    EXPECT_EQ(InstanceIDToScriptingObject(behaviour->GetInstanceID()), instance);
    EXPECT_EQ(Resolve(instance), std::to_string(behaviour->GetInstanceID()));
    DestroyObjectLocked(behaviour);
}

TEST(ScriptingBinding, DestroyedObjectLeavesADetachedTwinThatRaisesNullReference)
{
    Object* object = CreateObject(kTestComponentClassID);
    const int instanceID = object->GetInstanceID();
    MonoObject* twin = GetOrCreateManagedWrapper(object);
    // A pinned handle keeps the twin alive and at its address. The test reads it through a raw
    // pointer after the engine object, and with it the object's own handle, is gone.
    const std::uint32_t holder = mono_gchandle_new(twin, true);
    DestroyObjectLocked(object);

    EXPECT_EQ(ReadField<Object*>(twin, "m_CachedPtr"), nullptr);
    // Destruction clears the address but leaves the ID, which later lookups need to search for the
    // object again.
    EXPECT_EQ(ReadField<int>(twin, "m_InstanceID"), instanceID);
    EXPECT_EQ(Resolve(twin), NullReference());
    // A run-time object that is gone is never looked for in files.
    EXPECT_EQ(g_Game.files->mainThreadReads, 0);
    mono_gchandle_free(holder);

    EXPECT_EQ(Resolve(nullptr), NullReference());
    // A twin that was never bound ends in the same exception as a null reference or a destroyed
    // object.
    EXPECT_EQ(Resolve(InvokeBindingTests("NewUnboundObject", nullptr)), NullReference());
}

TEST(ScriptingBinding, DetachedTwinFindsItsLiveObjectByInstanceID)
{
    Object* object = CreateObject(kTestComponentClassID);
    MonoObject* twin = GetOrCreateManagedWrapper(object);
    const std::uint32_t holder = mono_gchandle_new(twin, true);
    // Detaches the twin while the engine object stays alive, so that only the instance ID still
    // leads from one to the other.
    object->SetScriptingObject(nullptr);
    EXPECT_EQ(ReadField<Object*>(twin, "m_CachedPtr"), nullptr);

    // The address is null, so this answer can come only from a lookup by ID. The object is in
    // memory, hence no file read is expected below.
    EXPECT_EQ(Resolve(twin), std::to_string(object->GetInstanceID()));
    // The way back is not written into the twin, and the object has no twin.
    EXPECT_EQ(ReadField<Object*>(twin, "m_CachedPtr"), nullptr);
    EXPECT_EQ(object->GetScriptingObject(), nullptr);
    EXPECT_EQ(g_Game.files->mainThreadReads, 0);
    mono_gchandle_free(holder);
    DestroyObjectLocked(object);
}

TEST(ScriptingBinding, UnloadedPersistentObjectIsLoadedThroughItsTwin)
{
    const int instanceID = 1002;
    // The fake files map an instance ID to a class ID. While this entry exists, the ID can be read
    // again after its object is destroyed.
    g_Game.files->stored[instanceID] = kTestComponentClassID;
    Object* object = g_Game.files->ReadAndActivateObject(instanceID);
    MonoObject* twin = GetOrCreateManagedWrapper(object);
    const std::uint32_t holder = mono_gchandle_new(twin, true);
    // Unloading destroys the object; its file still provides it.
    DestroyObjectLocked(object);
    // The count starts from zero here so that the read which made the object above does not enter
    // into the exact numbers below.
    g_Game.files->mainThreadReads = 0;

    EXPECT_EQ(Resolve(twin), std::to_string(instanceID));
    // One read shows that the object was missing from memory and came back through the persistent
    // manager.
    EXPECT_EQ(g_Game.files->mainThreadReads, 1);
    Object* reloaded = Object::LookupInstanceIDNoLock(instanceID);
    ASSERT_NE(reloaded, nullptr);
    // Loading does not rebind the old twin, so it goes on finding the new object by ID.
    EXPECT_EQ(ReadField<Object*>(twin, "m_CachedPtr"), nullptr);
    // Found in the table from now on.
    EXPECT_EQ(Resolve(twin), std::to_string(instanceID));
    EXPECT_EQ(g_Game.files->mainThreadReads, 1);
    mono_gchandle_free(holder);
    DestroyObjectLocked(reloaded);

    // An ID that no file provides any more.
    g_Game.files->stored.erase(instanceID);
    EXPECT_EQ(Resolve(twin), NullReference());
}

TEST(ScriptingBinding, InstanceIDsGiveTwinsOfLiveAndStoredObjects)
{
    // The counter lives in the shared g_Game and keeps its value between tests, so a test that
    // checks exact counts sets it first.
    g_Game.files->mainThreadReads = 0;
    g_Game.files->stored[2004] = kTestCameraClassID;
    Object* live = CreateObject(kTestComponentClassID);

    EXPECT_EQ(InstanceIDToScriptingObject(0), nullptr);
    EXPECT_EQ(InstanceIDToScriptingObject(live->GetInstanceID()), GetOrCreateManagedWrapper(live));
    // The object is not in memory, so this one call both loads it and makes its twin.
    MonoObject* stored = InstanceIDToScriptingObject(2004);
    EXPECT_EQ(ClassNameOf(stored), "Camera");
    EXPECT_EQ(g_Game.files->mainThreadReads, 1);
    ASSERT_NE(Object::LookupInstanceIDNoLock(2004), nullptr);
    EXPECT_EQ(Object::LookupInstanceIDNoLock(2004)->GetScriptingObject(), stored);
    // Neither in the table nor in a file; run-time IDs are never loaded.
    EXPECT_EQ(InstanceIDToScriptingObject(2006), nullptr);
    EXPECT_EQ(InstanceIDToScriptingObject(-1234), nullptr);
    // Two reads in all: one for 2004, which was found, and one for 2006, which was not. The
    // negative ID -1234 adds none.
    EXPECT_EQ(g_Game.files->mainThreadReads, 2);

    DestroyObjectLocked(live);
    DestroyObjectLocked(Object::LookupInstanceIDNoLock(2004));
}

TEST(ScriptingBinding, WeakenedTwinIsHeldAgainWhenStrengthened)
{
    Object* object = CreateObject(kTestComponentClassID);
    MonoObject* twin = GetOrCreateManagedWrapper(object);
    // A script still holds it.
    const std::uint32_t script = mono_gchandle_new(twin, true);
    // Weakening cuts the tie in both directions, as the next two checks show, yet the handle
    // itself still finds the twin while something else keeps it alive.
    object->WeakenScriptingHandle();
    EXPECT_EQ(object->GetScriptingObject(), nullptr);
    EXPECT_EQ(ReadField<Object*>(twin, "m_CachedPtr"), nullptr);
    EXPECT_EQ(mono_gchandle_get_target(object->GetScriptingHandle()), twin);
    // This succeeds because the script's handle kept the twin from being collected. The object
    // gets back the same twin, not a new one.
    EXPECT_TRUE(object->StrengthenScriptingHandle());
    EXPECT_EQ(object->GetScriptingObject(), twin);
    mono_gchandle_free(script);
    DestroyObjectLocked(object);
}

TEST(ScriptingBinding, NativeRecordKeepsItsTwinThroughItsHandle)
{
    struct Record
    {
        // The handle must stay the first member: the twin stores the address of the handle, and
        // the m_Record check compares it with the address of the whole record.
        ScriptingHandle handle = 0;
        int payload = 0;
    };
    for (const char* className : {"RecordTwin", "DerivedRecordTwin"})
    {
        Record record;
        MonoObject* twin = GetOrCreateHandleBoundManagedObject(&record.handle, TestClass(className));
        ASSERT_NE(twin, nullptr) << className;
        EXPECT_EQ(ClassNameOf(twin), className);
        EXPECT_NE(record.handle, 0u);
        EXPECT_EQ(ReadField<void*>(twin, "m_Record"), &record);
        EXPECT_EQ(GetOrCreateHandleBoundManagedObject(&record.handle, TestClass(className)), twin);

        // The record's handle is about to be released, so another one must keep the twin alive for
        // the read after it.
        const std::uint32_t script = mono_gchandle_new(twin, true);
        // Releasing also clears the address inside the twin. A script that still holds the twin
        // would otherwise point at a record that has gone out of scope.
        ReleaseHandleBoundManagedObject(&record.handle);
        EXPECT_EQ(record.handle, 0u);
        EXPECT_EQ(ReadField<void*>(twin, "m_Record"), nullptr);
        mono_gchandle_free(script);
        // The handle is already 0 here, so a repeated release has to be accepted.
        ReleaseHandleBoundManagedObject(&record.handle);
    }

    EXPECT_EQ(GetOrCreateHandleBoundManagedObject(nullptr, TestClass("RecordTwin")), nullptr);
    // Made before the calls that are expected to report, so that their message is caught.
    ReportRecorder reports;
    Record record;
    EXPECT_EQ(GetOrCreateHandleBoundManagedObject(&record.handle, TestClass("NoRecordField")), nullptr);
    EXPECT_EQ(GetOrCreateHandleBoundManagedObject(&record.handle, nullptr), nullptr);
    // A refused request must leave the handle at 0, or the record would seem to have a twin.
    EXPECT_EQ(record.handle, 0u);
    EXPECT_NE(reports.Find("NoRecordField has no first field for the address of its native record"), nullptr);
}

// Object arguments: what cannot be had, or is of another class, reads as null.
TEST(ScriptingBinding, ObjectArgumentsResolveToNullInsteadOfRaising)
{
    Object* camera = CreateObject(kTestCameraClassID);
    Object* component = CreateObject(kTestComponentClassID);
    MonoObject* cameraTwin = GetOrCreateManagedWrapper(camera);
    MonoObject* componentTwin = GetOrCreateManagedWrapper(component);
    // Needed because the component lets go of its twin below and is then destroyed. The camera
    // keeps its own twin until the last line.
    const std::uint32_t holder = mono_gchandle_new(componentTwin, true);

    EXPECT_EQ(ScriptingObjectToNativeOrNull(nullptr, kTestComponentClassID), nullptr);
    EXPECT_EQ(
        ScriptingObjectToNativeOrNull(InvokeBindingTests("NewUnboundObject", nullptr), kTestComponentClassID),
        nullptr);
    // A request for the base class accepts an object of a derived one, so the camera is returned
    // for the component class.
    EXPECT_EQ(ScriptingObjectToNativeOrNull(cameraTwin, kTestComponentClassID), camera);
    // Found by its ID, the object must be of the class asked for.
    component->SetScriptingObject(nullptr);
    EXPECT_EQ(ScriptingObjectToNativeOrNull(componentTwin, kTestComponentClassID), component);
    EXPECT_EQ(ScriptingObjectToNativeOrNull(componentTwin, kTestCameraClassID), nullptr);
    DestroyObjectLocked(component);
    // With the object destroyed the ID leads nowhere. The result is null, where Resolve would
    // raise.
    EXPECT_EQ(ScriptingObjectToNativeOrNull(componentTwin, kTestComponentClassID), nullptr);
    mono_gchandle_free(holder);
    DestroyObjectLocked(camera);
}
