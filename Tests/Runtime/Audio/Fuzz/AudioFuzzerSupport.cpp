/*
 * Starts the object model with a callback that attaches the class groups and then registers them,
 * then builds an audio manager on it and puts it in its slot.
 */
#include "Tests/Runtime/Audio/Fuzz/AudioFuzzerSupport.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/Kit/AudioKit.h"
#include "Runtime/BaseClasses/BaseClassesRegistration.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ObjectModelStartUp.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Graphics/GraphicsRegistration.h"
#include "Runtime/Utilities/MainThread.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"

// No game object here has a rigid body, and the physics library is not linked.
Vector3f Rigidbody::GetVelocity() const
{
    return Vector3f(0.0f, 0.0f, 0.0f);
}

namespace
{
void RegisterClasses()
{
    AttachBaseClassesClasses();
    AttachGraphicsClasses();
    AttachAudioClasses();
    RegisterAllClasses();
}
} // namespace

// Takes ownership of the system. Nothing here guards against a second call, so callers keep the
// result in a function-local static.
AudioManager& StartAudioManager(std::unique_ptr<AudioKitSystem> system)
{
    RecordMainThread();
    InitializeObjectModel(&RegisterClasses);
    AudioManager* manager = NewObject<AudioManager>();
    // Adopted before OnAfterLoad runs; on null the manager is loaded with no system handed to it.
    if (system != nullptr)
        manager->AdoptKitSystem(std::move(system));
    manager->OnAfterLoad(0);
    SetManagerInSlot(kAudioManagerSlot, manager);
    return *manager;
}
