/*
 * Builds, links and tears down the mix's tree of channel groups, effect units and placed reverbs.
 * The system owns these objects through vectors of unique_ptr, while the links among groups and
 * units are raw pointers in both directions, so an object has to be unlinked before it is
 * destroyed. Links and settings change under the system's m_Mutex. Some calls made under that lock
 * take it again, as when a group's AddDSP calls the unit's Remove, so the mutex must let one
 * thread lock it twice.
 */
#include "Runtime/Audio/Kit/AudioKit.h"

#include "Runtime/Audio/Kit/AudioKitEffects.h"
#include "Runtime/Audio/Kit/AudioKitInternal.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

int AudioKitSystem::GetMasterChannelGroup(AudioKitChannelGroup** group)
{
    Lock lock(m_Mutex);
    *group = m_Master;
    return m_Initialized ? kAudioKitOK : kAudioKitErrUninitialized;
}

int AudioKitSystem::CreateChannelGroup(const char* name, AudioKitChannelGroup** group)
{
    Lock lock(m_Mutex);
    *group = nullptr;
    if (!m_Initialized)
        return kAudioKitErrUninitialized;
    // A null name becomes an empty one, since a std::string cannot be built from null. The
    // constructor is private, which rules out make_unique.
    m_Groups.push_back(
        std::unique_ptr<AudioKitChannelGroup>(new AudioKitChannelGroup(*this, name != nullptr ? name : "")));
    // Without a parent it mixes straight into the output.
    *group = m_Groups.back().get();
    return kAudioKitOK;
}

// The caller holds m_Mutex and must not pass m_Master, which inherits what the group leaves
// behind.
void AudioKitSystem::ReleaseGroup(AudioKitChannelGroup* group)
{
    for (const std::unique_ptr<AudioKitChannel>& channel : m_Channels)
    {
        if (channel->m_Group == group)
            channel->m_Group = nullptr;
    }
    // AddGroup erases the child from its old parent's list, which is what shrinks this one from
    // the back.
    while (!group->m_Children.empty())
        m_Master->AddGroup(group->m_Children.back());
    // The units outlive the group: they stay in m_DSPs and can be put on another group.
    for (AudioKitDSP* dsp : group->m_DSPs)
        dsp->m_Group = nullptr;
    // Tails still fading out go on in the group above.
    AudioKitChannelGroup& above = group->m_Parent != nullptr ? *group->m_Parent : *m_Master;
    std::vector<float>& pending = above.m_Pending;
    // With 4 samples pending above and 6 here, the list above grows to 6 with zeros at the end, so
    // no tail is cut short.
    if (pending.size() < group->m_Pending.size())
        pending.resize(group->m_Pending.size(), 0.0f);
    for (std::size_t i = 0; i < group->m_Pending.size(); ++i)
        pending[i] += group->m_Pending[i];
    if (group->m_Parent != nullptr)
        std::erase(group->m_Parent->m_Children, group);
    std::erase_if(m_Groups, [group](const auto& owned) { return owned.get() == group; });
}

int AudioKitSystem::AddDSP(std::unique_ptr<AudioKitDSP> unit, AudioKitDSP** dsp)
{
    Lock lock(m_Mutex);
    *dsp = nullptr;
    if (!m_Initialized)
        return kAudioKitErrUninitialized;
    if (unit == nullptr)
        return kAudioKitErrInvalidParam;
    // The unit's public methods lock through m_System, so it must be set before the caller gets
    // the pointer.
    unit->m_System = this;
    *dsp = unit.get();
    m_DSPs.push_back(std::move(unit));
    return kAudioKitOK;
}

int AudioKitSystem::CreateDSPByType(int type, AudioKitDSP** dsp)
{
    // Built before the lock is taken; AddDSP holds it just for the hand-over.
    std::unique_ptr<AudioKitDSP> unit = MakeAudioKitDSP(type);
    if (unit == nullptr)
    {
        *dsp = nullptr;
        return kAudioKitErrInvalidParam;
    }
    return AddDSP(std::move(unit), dsp);
}

int AudioKitSystem::CreateReverb(AudioKitReverb3D** reverb)
{
    Lock lock(m_Mutex);
    *reverb = nullptr;
    if (!m_Initialized)
        return kAudioKitErrUninitialized;
    std::unique_ptr<AudioKitDSP> room = MakeAudioKitDSP(kAudioKitDSPReverb);
    // This unit belongs to its reverb and does not enter m_DSPs.
    room->m_System = this;
    // The room alone: the dry mix passes beside it.
    room->StoreParameter(0, -10000.0f);
    m_Reverbs.push_back(std::unique_ptr<AudioKitReverb3D>(new AudioKitReverb3D(*this, std::move(room))));
    *reverb = m_Reverbs.back().get();
    return kAudioKitOK;
}

AudioKitReverb3D::AudioKitReverb3D(AudioKitSystem& system, std::unique_ptr<AudioKitDSP> room)
    : m_System(system), m_Room(std::move(room))
{
}

int AudioKitReverb3D::Set3DAttributes(const AudioKitVector& position, float minDistance, float maxDistance)
{
    Lock lock(m_System.m_Mutex);
    // Comparisons with NaN are false, so the range tests alone would let it through. Equal
    // distances are accepted, and a refused call leaves the old placement whole.
    if (!IsFinite(position.x) || !IsFinite(position.y) || !IsFinite(position.z) || !IsFinite(minDistance) ||
        !IsFinite(maxDistance) || minDistance < 0.0f || maxDistance < minDistance)
        return kAudioKitErrInvalidParam;
    m_Position = position;
    m_MinDistance = minDistance;
    m_MaxDistance = maxDistance;
    return kAudioKitOK;
}

int AudioKitReverb3D::SetProperties(const AudioKitReverbProperties& properties)
{
    // In the reverb unit's parameter order, after its dry level.
    const float parameters[] = {
        float(properties.room),      float(properties.roomHF), properties.roomRolloffFactor,
        properties.decayTime,        properties.decayHFRatio,  float(properties.reflections),
        properties.reflectionsDelay, float(properties.reverb), properties.reverbDelay,
        properties.diffusion,        properties.density,       properties.hfReference,
        float(properties.roomLF),    properties.lfReference};
    Lock lock(m_System.m_Mutex);
    int result = kAudioKitOK;
    // Index 0, the dry level, is skipped and keeps the silence CreateReverb gave it. A bad value
    // is passed over while the others are still stored, so an error can leave the properties
    // partly changed.
    for (int i = 0; i < int(std::size(parameters)); ++i)
        if (!IsFinite(parameters[i]) || !m_Room->StoreParameter(i + 1, parameters[i]))
            result = kAudioKitErrInvalidParam;
    return result;
}

int AudioKitReverb3D::SetActive(bool active)
{
    Lock lock(m_System.m_Mutex);
    m_Active = active;
    return kAudioKitOK;
}

int AudioKitReverb3D::Release()
{
    AudioKitSystem& system = m_System;
    Lock lock(system.m_Mutex);
    // The predicate compares addresses only, because this object may already be destroyed while
    // the erase is still running.
    std::erase_if(system.m_Reverbs, [this](const auto& owned) { return owned.get() == this; });
    return kAudioKitOK;
}

float AudioKitReverb3D::Weight(const AudioKitVector& listener) const
{
    const float dx = listener.x - m_Position.x, dy = listener.y - m_Position.y,
                dz = listener.z - m_Position.z;
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (distance <= m_MinDistance)
        return 1.0f;
    if (distance >= m_MaxDistance)
        return 0.0f;
    // The tests above leave only distances strictly between the two limits, so equal limits cannot
    // divide by zero. With limits 2 and 10, a distance of 4 gives 6 / 8 = 0.75.
    return (m_MaxDistance - distance) / (m_MaxDistance - m_MinDistance);
}

void AudioKitSystem::ReleaseDSP(AudioKitDSP* dsp)
{
    if (dsp->m_Group != nullptr)
        std::erase(dsp->m_Group->m_DSPs, dsp);
    std::erase_if(m_DSPs, [dsp](const auto& owned) { return owned.get() == dsp; });
}

int AudioKitDSP::SetBypass(bool bypass)
{
    Lock lock(m_System->m_Mutex);
    m_Bypass = bypass;
    return kAudioKitOK;
}

int AudioKitDSP::GetBypass(bool* bypass)
{
    Lock lock(m_System->m_Mutex);
    *bypass = m_Bypass;
    return kAudioKitOK;
}

int AudioKitDSP::SetParameter(int index, float value)
{
    Lock lock(m_System->m_Mutex);
    // NaN must be stopped first, as std::clamp would pass it on. A finite value out of range still
    // succeeds: a low-pass cutoff of 30000 is stored as 22000.
    return IsFinite(value) && StoreParameter(index, value) ? kAudioKitOK : kAudioKitErrInvalidParam;
}

int AudioKitDSP::GetParameter(int index, float* value)
{
    Lock lock(m_System->m_Mutex);
    return LoadParameter(index, value) ? kAudioKitOK : kAudioKitErrInvalidParam;
}

int AudioKitDSP::Remove()
{
    Lock lock(m_System->m_Mutex);
    if (m_Group != nullptr)
        std::erase(m_Group->m_DSPs, this);
    m_Group = nullptr;
    return kAudioKitOK;
}

int AudioKitDSP::Release()
{
    AudioKitSystem& system = *m_System;
    Lock lock(system.m_Mutex);
    // Destroys this unit, so no member may be used afterwards; the lock is on the system's mutex,
    // which lives on.
    system.ReleaseDSP(this);
    return kAudioKitOK;
}

void AudioKitGainDSP::Process(float* stereo, unsigned frames, int /*rate*/)
{
    for (std::size_t i = 0; i < std::size_t(frames) * 2; ++i)
        stereo[i] *= m_Gain;
}

bool AudioKitGainDSP::StoreParameter(int index, float value)
{
    if (index != 0)
        return false;
    // Kept without a range: a negative gain inverts the signal and one above 1 amplifies it.
    m_Gain = value;
    return true;
}

bool AudioKitGainDSP::LoadParameter(int index, float* value) const
{
    if (index != 0)
        return false;
    *value = m_Gain;
    return true;
}

int AudioKitChannelGroup::SetVolume(float volume)
{
    Lock lock(m_System.m_Mutex);
    if (!IsFinite(volume))
        return kAudioKitErrInvalidParam;
    m_Volume = volume;
    return kAudioKitOK;
}

int AudioKitChannelGroup::GetVolume(float* volume)
{
    Lock lock(m_System.m_Mutex);
    *volume = m_Volume;
    return kAudioKitOK;
}

int AudioKitChannelGroup::AddGroup(AudioKitChannelGroup* child)
{
    Lock lock(m_System.m_Mutex);
    if (child == nullptr || &child->m_System != &m_System)
        return kAudioKitErrInvalidHandle;
    // A group under itself would mix forever.
    for (AudioKitChannelGroup* above = this; above != nullptr; above = above->m_Parent)
    {
        // The walk starts at this group, so adding a group to itself is refused too. With B under
        // A, adding A to B visits B, then A, and stops there.
        if (above == child)
            return kAudioKitErrInvalidParam;
    }
    if (child->m_Parent != nullptr)
        std::erase(child->m_Parent->m_Children, child);
    child->m_Parent = this;
    m_Children.push_back(child);
    return kAudioKitOK;
}

int AudioKitChannelGroup::AddDSP(AudioKitDSP* dsp)
{
    Lock lock(m_System.m_Mutex);
    if (dsp == nullptr || dsp->m_System != &m_System)
        return kAudioKitErrInvalidHandle;
    // A unit has a single m_Group, so it must leave the old list before joining this one. Adding
    // it to the same group again moves it to the end of the processing order.
    dsp->Remove();
    dsp->m_Group = this;
    m_DSPs.push_back(dsp);
    return kAudioKitOK;
}

int AudioKitChannelGroup::Release()
{
    AudioKitSystem& system = m_System;
    Lock lock(system.m_Mutex);
    if (this == system.m_Master)
        return kAudioKitErrInvalidParam;
    system.ReleaseGroup(this);
    return kAudioKitOK;
}
