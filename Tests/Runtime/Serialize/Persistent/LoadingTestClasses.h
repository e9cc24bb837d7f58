#pragma once
// Stand-ins for the kinds of objects the awake queue orders (rigid bodies,
// components, script behaviours, terrain data, other assets) that record
// each thread-side wake-up, repair and after-load hook they get. The loading
// test game is built with them (LoadingGame/); game objects are the real
// class.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Tools/GameBuilder/SerializeTestAsset.h"

#include <vector>

// Adds the stand-ins and GameObject to the classes to register; before the
// game builder's classes are registered.
void AddLoadingTestClasses();

struct WakeEvent
{
    enum Kind
    {
        kThreadAwake,
        kRepair,
        kAfterLoad,
    };
    Kind kind;
    SInt32 instanceID;
    int classID;
    // Of the after-load hook.
    int mode;
    bool onMainThread;
    // Whether the instance-ID table held the object at the time.
    bool inTable;
    // After-load hooks only: whether the watched object was awake (its dirty
    // mark cleared) at the time.
    bool watchedAwake;
};

// Safe to use from any thread.
class WakeLog
{
public:
    static void Record(WakeEvent::Kind kind, Object& object, int mode);
    static std::vector<WakeEvent> Events();
    static void Clear();
    // An object whose wake-up cannot be recorded (a real game object); null
    // watches none. Main thread only.
    static void Watch(Object* object);
};

template <class Base> class WakeRecorder : public Base
{
public:
    using Base::Base;

    void OnAfterLoadThreaded() override
    {
        WakeLog::Record(WakeEvent::kThreadAwake, *this, 0);
        Base::OnAfterLoadThreaded();
    }
    void CheckConsistency() override
    {
        WakeLog::Record(WakeEvent::kRepair, *this, 0);
        Base::CheckConsistency();
    }
    void OnAfterLoad(int mode) override
    {
        WakeLog::Record(WakeEvent::kAfterLoad, *this, mode);
        Base::OnAfterLoad(mode);
    }
};

// An asset that loads what its m_Reference names in its thread-side wake-up
// when its m_Flag is set, and what its first m_References entry names in its
// after-load hook when its m_Byte is 1, as objects that need another object
// early do.
class LoadingTestAsset : public WakeRecorder<SerializeTestAsset>
{
    MIVRA_DECLARE_OBJECT_CLASS(LoadingTestAsset, SerializeTestAsset, 197)

    using WakeRecorder::WakeRecorder;
    void OnAfterLoadThreaded() override;
    void OnAfterLoad(int mode) override;
};

// An asset that looks up what its m_Reference names while it is being read,
// as a script field does, and keeps what the lookup found.
class LoadingTestReferrer : public SerializeTestAsset
{
    MIVRA_DECLARE_OBJECT_CLASS(LoadingTestReferrer, SerializeTestAsset, 199)

    using SerializeTestAsset::SerializeTestAsset;
    void DoStreamReadTransfer(StreamReadTransfer& transfer) override;

    // Not serialized.
    Object* foundWhileRead = nullptr;
};

class LoadingTestRigidbody : public WakeRecorder<Component>
{
    MIVRA_DECLARE_OBJECT_CLASS(LoadingTestRigidbody, Component, 54)

    using WakeRecorder::WakeRecorder;
};

class LoadingTestComponent : public WakeRecorder<Component>
{
    MIVRA_DECLARE_OBJECT_CLASS(LoadingTestComponent, Component, 198)

    using WakeRecorder::WakeRecorder;
};

class LoadingTestBehaviour : public WakeRecorder<Component>
{
    MIVRA_DECLARE_OBJECT_CLASS(LoadingTestBehaviour, Component, 114)

    using WakeRecorder::WakeRecorder;
};

class LoadingTestTerrainData : public WakeRecorder<NamedObject>
{
    MIVRA_DECLARE_OBJECT_CLASS(LoadingTestTerrainData, NamedObject, 156)

    using WakeRecorder::WakeRecorder;
};
