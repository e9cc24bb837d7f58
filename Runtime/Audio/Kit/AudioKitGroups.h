#pragma once
// The mix's tree: channel groups, the effect units on them and the reverbs
// placed in the world.

#include "Runtime/Audio/Kit/AudioKitTypes.h"

#include <memory>
#include <string>
#include <vector>

// An effect unit on a channel group: it processes the group's interleaved
// stereo mix in place, on the mixer thread.
class AudioKitDSP
{
public:
    virtual ~AudioKitDSP() = default;
    int SetBypass(bool bypass);
    int GetBypass(bool* bypass);
    int SetParameter(int index, float value);
    int GetParameter(int index, float* value);
    // Takes the unit out of the group it is on.
    int Remove();
    int Release();

protected:
    virtual void Process(float* stereo, unsigned frames, int rate) = 0;
    // False for an index the unit does not have.
    virtual bool StoreParameter(int index, float value) = 0;
    virtual bool LoadParameter(int index, float* value) const = 0;

private:
    friend class AudioKitSystem;
    friend class AudioKitChannelGroup;
    friend class AudioKitReverb3D;
    AudioKitSystem* m_System = nullptr;
    AudioKitChannelGroup* m_Group = nullptr;
    bool m_Bypass = false;
};

// A unit that scales the signal by its parameter 0.
class AudioKitGainDSP final : public AudioKitDSP
{
public:
    explicit AudioKitGainDSP(float gain) : m_Gain(gain) {}

private:
    void Process(float* stereo, unsigned frames, int rate) override;
    bool StoreParameter(int index, float value) override;
    bool LoadParameter(int index, float* value) const override;
    float m_Gain;
};

// A reverb at a place in the world: while active it adds its room to the
// whole mix, fully while the listener is within the minimum distance and
// fading to nothing at the maximum.
class AudioKitReverb3D
{
public:
    int Set3DAttributes(const AudioKitVector& position, float minDistance, float maxDistance);
    int SetProperties(const AudioKitReverbProperties& properties);
    int SetActive(bool active);
    int Release();

private:
    friend class AudioKitSystem;
    AudioKitReverb3D(AudioKitSystem& system, std::unique_ptr<AudioKitDSP> room);
    // 1 within the minimum distance of the listener, 0 from the maximum on.
    float Weight(const AudioKitVector& listener) const;

    AudioKitSystem& m_System;
    std::unique_ptr<AudioKitDSP> m_Room;
    AudioKitVector m_Position;
    float m_MinDistance = 1.0f;
    float m_MaxDistance = 1.0f;
    bool m_Active = false;
    std::vector<float> m_Buffer;
};

class AudioKitChannelGroup
{
public:
    int SetVolume(float volume);
    int GetVolume(float* volume);
    // Moves the child out of its parent into this group.
    int AddGroup(AudioKitChannelGroup* child);
    // Units process in the order they were added.
    int AddDSP(AudioKitDSP* dsp);
    // Its channels and child groups move to the master group.
    int Release();
    const std::string& GetName() const { return m_Name; }

private:
    friend class AudioKitSystem;
    friend class AudioKitChannel;
    friend class AudioKitDSP;
    AudioKitChannelGroup(AudioKitSystem& system, const char* name) : m_System(system), m_Name(name) {}

    AudioKitSystem& m_System;
    std::string m_Name;
    float m_Volume = 1.0f;
    // The volume its last output ended at.
    float m_AppliedVolume = 1.0f;
    AudioKitChannelGroup* m_Parent = nullptr;
    std::vector<AudioKitChannelGroup*> m_Children;
    std::vector<AudioKitDSP*> m_DSPs;
    std::vector<float> m_Buffer;
    // The faded tails of its channels, interleaved stereo, added to its next output.
    std::vector<float> m_Pending;
};
