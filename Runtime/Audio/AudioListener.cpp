/*
 * Measures a game object's motion and passes it to the audio manager. AddToManager puts the
 * listener on the manager's list, and the manager then calls Update per frame and FixedUpdate per
 * fixed step. IsUpdateDue lets one of the two through, so the velocity is measured over the same
 * step in which the object moves. m_LastPosition carries the position from one measurement to the
 * next.
 */
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioFilter.h"

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/GameCode/TimeManagerInterface.h"

MIVRA_IMPLEMENT_OBJECT_CLASS(AudioBehaviour, kAbstractClass)
MIVRA_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(AudioListener, kConcreteClass, &AudioListener::InitializeClass,
                                            &AudioListener::CleanupClass)
MIVRA_IMPLEMENT_SERIALIZE(AudioListener)

namespace
{
constexpr float kSmallestLength = 0.00001f;

// Very short vectors give zero, which avoids dividing by a length near 0.
Vector3f UnitOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > kSmallestLength ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}
} // namespace

float AudioInverseDeltaTime()
{
    const TimeManagerInterface* time = GetTimeManagerInterface();
    const float delta = time != nullptr ? time->GetDeltaTime() : 0.0f;
    // A step of 0.02 s gives 50.
    return delta > kSmallestLength ? 1.0f / delta : 1.0f;
}

template <class TransferFunction> void AudioListener::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

AudioListener::AudioListener(BaseAllocator* allocator, ObjectCreationMode mode)
    : AudioBehaviour(allocator, mode)
{
}

void AudioListener::InitializeClass()
{
    // A filter added later must join the chain too, so each added component rebuilds it.
    RegisterMessageHandler<&AudioListener::ApplyFilters>(kDidAddComponent);
}

AudioListener::~AudioListener()
{
    m_Node.Unlink();
}

void AudioListener::AddToManager()
{
    // Taken before the first update, so the first velocity is not measured from the origin.
    if (const Transform* transform = GetGameObject()->QueryComponent<Transform>())
        m_LastPosition = transform->GetWorldPosition();
    GetAudioManager().AddListener(*this);
    ApplyFilters();
}

void AudioListener::ApplyFilters()
{
    if (GameObject* gameObject = GetGameObject())
        ApplyAudioFilters(*gameObject, GetAudioManager().GetWetGroup());
}

void AudioListener::RemoveFromManager()
{
    m_Node.Unlink();
}

bool AudioListener::IsUpdateDue(int mode)
{
    // The automatic mode is settled once, on the first update, and the answer is stored. A
    // rigidbody added later changes nothing unless the mode is set to 0 again.
    if (m_VelocityUpdateMode == 0)
        m_VelocityUpdateMode = AudioManager::IsMovedByPhysics(*GetGameObject());
    return m_VelocityUpdateMode == mode;
}

void AudioListener::Update()
{
    if (IsUpdateDue(2))
        UpdateListenerAttributes();
}

void AudioListener::FixedUpdate()
{
    if (IsUpdateDue(1))
        UpdateListenerAttributes();
}

void AudioListener::UpdateListenerAttributes()
{
    const Transform* transform = GetGameObject()->QueryComponent<Transform>();
    if (transform == nullptr)
        return;
    const Vector3f position = transform->GetWorldPosition();
    // Moving 0.5 units in a 0.02 s step gives 25 units per second.
    const Vector3f velocity = (position - m_LastPosition) * AudioInverseDeltaTime();
    const Vector3f forward = UnitOrZero(transform->RotateVectorToWorld(Vector3f(0.0f, 0.0f, 1.0f)));
    const Vector3f up = UnitOrZero(transform->RotateVectorToWorld(Vector3f(0.0f, 1.0f, 0.0f)));
    GetAudioManager().SetListenerAttributes(position, velocity, up, forward);
    // Stored last, as the velocity above needs the old position.
    m_LastPosition = position;
}
