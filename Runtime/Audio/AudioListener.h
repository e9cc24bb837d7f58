#pragma once
// The ear of the 3D mix: it hands its game object's position, velocity and
// orientation to the kit's one 3D listener, per frame or per fixed step.

#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/IntrusiveList.h"

class AudioListener : public AudioBehaviour
{
    MIVRA_DECLARE_OBJECT_CLASS(AudioListener, AudioBehaviour, 81)
    MIVRA_DECLARE_SERIALIZE()

    AudioListener(BaseAllocator* allocator, ObjectCreationMode mode);
    ~AudioListener() override;

    static void InitializeClass();
    static void CleanupClass() {}

    void Update() override;
    void FixedUpdate() override;
    void UpdateListenerAttributes();
    // Rebuilds the chain of the manager's wet group from the game object's filters.
    void ApplyFilters();

    // 0 automatic, 1 fixed step, 2 per frame; other values update nothing.
    int GetVelocityUpdateMode() const { return m_VelocityUpdateMode; }
    void SetVelocityUpdateMode(int mode) { m_VelocityUpdateMode = mode; }
    const Vector3f& GetLastPosition() const { return m_LastPosition; }
    ListNode<AudioListener>& GetListNode() { return m_Node; }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    // Replaces an automatic mode by 1 or 2; true when `mode` is due now.
    bool IsUpdateDue(int mode);

    Vector3f m_LastPosition = Vector3f(0.0f, 0.0f, 0.0f);
    int m_VelocityUpdateMode = 0;
    ListNode<AudioListener> m_Node{this};
};

// The time manager's 1 / delta time, or 1 for a step of at most 0.00001 s.
float AudioInverseDeltaTime();
