#include "Tests/Runtime/Serialize/Persistent/LoadingTestClasses.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Utilities/MainThread.h"

#include <mutex>

MIVRA_IMPLEMENT_OBJECT_CLASS(LoadingTestAsset, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(LoadingTestReferrer, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(LoadingTestRigidbody, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(LoadingTestComponent, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(LoadingTestBehaviour, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(LoadingTestTerrainData, kConcreteClass)

namespace
{
std::mutex g_LogMutex;
std::vector<WakeEvent> g_Events;
Object* g_Watched = nullptr;

} // namespace

void AddLoadingTestClasses()
{
    GameObject::AddClassCallbacks();
    LoadingTestAsset::AddClassCallbacks();
    LoadingTestReferrer::AddClassCallbacks();
    LoadingTestRigidbody::AddClassCallbacks();
    LoadingTestComponent::AddClassCallbacks();
    LoadingTestBehaviour::AddClassCallbacks();
    LoadingTestTerrainData::AddClassCallbacks();
}

void WakeLog::Record(WakeEvent::Kind kind, Object& object, int mode)
{
    // Compares pointers, so another object under the same ID counts as not in the table.
    const bool inTable = Object::LookupInstanceIDLocked(object.GetInstanceID()) == &object;
    // The kind is tested first, so a thread-side wake-up never reads g_Watched, which g_LogMutex
    // does not guard.
    const bool watchedAwake = kind == WakeEvent::kAfterLoad && g_Watched != nullptr && !g_Watched->IsDirty();
    std::lock_guard<std::mutex> lock(g_LogMutex);
    g_Events.push_back(
        {kind, object.GetInstanceID(), object.GetClassID(), mode, IsMainThread(), inTable, watchedAwake});
}

std::vector<WakeEvent> WakeLog::Events()
{
    std::lock_guard<std::mutex> lock(g_LogMutex);
    return g_Events;
}

void WakeLog::Clear()
{
    std::lock_guard<std::mutex> lock(g_LogMutex);
    g_Events.clear();
}

void WakeLog::Watch(Object* object)
{
    g_Watched = object;
}

void LoadingTestAsset::OnAfterLoadThreaded()
{
    // Recorded before the load below, so this object's event precedes that of the object it pulls
    // in.
    WakeRecorder::OnAfterLoadThreaded();
    if (m_Flag)
        Object::GetOrLoadObjectByInstanceID(m_Reference.GetInstanceID());
}

void LoadingTestAsset::OnAfterLoad(int mode)
{
    WakeRecorder::OnAfterLoad(mode);
    if (m_Byte == 1 && !m_References.empty())
        static_cast<void>(static_cast<Object*>(m_References[0]));
}

void LoadingTestReferrer::DoStreamReadTransfer(StreamReadTransfer& transfer)
{
    // The base has to read m_Reference first, or the lookup would use the ID held before reading.
    // The object found may itself be only partly read, as when 1 names 2 and 2 names 1.
    SerializeTestAsset::DoStreamReadTransfer(transfer);
    foundWhileRead = Object::GetOrLoadObjectByInstanceID(m_Reference.GetInstanceID());
}
