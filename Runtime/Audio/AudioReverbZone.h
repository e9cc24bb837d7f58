#pragma once
// A place of reverberation in the world: the zone owns one kit reverb at its
// position, which the kit applies fully while the listener is within the
// minimum distance and fades out to the maximum. Its room is a preset or,
// past the presets, the zone's own fourteen settings.

#include "Runtime/Audio/Kit/AudioKitTypes.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Utilities/IntrusiveList.h"

class AudioReverbZone : public Behaviour
{
    MIVRA_DECLARE_OBJECT_CLASS(AudioReverbZone, Behaviour, 167)
    MIVRA_DECLARE_SERIALIZE()

    AudioReverbZone(BaseAllocator* allocator, ObjectCreationMode mode);
    ~AudioReverbZone() override;

    void OnAfterLoad(int mode) override;
    void CheckConsistency() override;
    // Hands the zone's world position and distances to the reverb.
    void Update() override;

    void CreateReverb();
    void ReleaseReverb();
    void ApplyReverbProperties();
    void ClampProperties();
    // Copies the preset into the settings; the reverb gets it at the next push.
    void SetReverbPreset(int preset);
    int GetReverbPreset() const { return m_ReverbPreset; }

    // A script's setter: stores, clamps, pushes.
    template <class T> void SetFromScript(T& field, T value)
    {
        field = value;
        ClampProperties();
        ApplyReverbProperties();
        SetDirty();
    }

    float m_MinDistance = 10.0f;
    float m_MaxDistance = 15.0f;
    // The fourteen settings; the constructor gives preset 1's.
    AudioKitReverbProperties m_Settings;

    AudioKitReverb3D* GetReverb() const { return m_Reverb3D; }
    ListNode<AudioReverbZone>& GetListNode() { return m_Node; }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    AudioKitReverbProperties BuildProperties() const;
    // For a preset, its values; for the user preset the settings stay.
    void CopyPresetIntoSettings();
    void PushPlacement();

    ListNode<AudioReverbZone> m_Node{this};
    int m_ReverbPreset;
    AudioKitReverb3D* m_Reverb3D = nullptr;
};
