#pragma once
// A test double of the audio kit's sound system: it records the start-up and
// sound-creation calls made of it, in order, answers the result a test
// scripts for a call, and otherwise runs the real kit underneath.

#include "Runtime/Audio/Kit/AudioKit.h"

#include <map>
#include <string>
#include <thread>
#include <vector>

class ScriptedAudioKit : public AudioKitSystem
{
public:
    // What the kit reports of the machine.
    int drivers = 1;
    int driverSpeakerMode = 2;
    // Call name -> the result it answers instead of running.
    std::map<std::string, int> failures;
    std::vector<std::string> calls;
    std::vector<int> speakerModesSet;
    std::vector<std::thread::id> soundThreads;
    // The calls of the settings a load applies, which a restart leaves alone.
    int settingsApplied = 0;
    unsigned streamBufferSize = 0;
    AudioKitTimeUnit streamBufferUnit = kAudioKitTimePCM;
    std::vector<int> driversSet;

    int GetNumDrivers(int* count) override
    {
        *count = drivers;
        return Called("GetNumDrivers");
    }
    int SetOutputNoSound() override
    {
        return Called("SetOutputNoSound", [&] { return AudioKitSystem::SetOutputNoSound(); });
    }
    int GetDriverSpeakerMode(int* mode) override
    {
        *mode = driverSpeakerMode;
        return Called("GetDriverSpeakerMode");
    }
    int SetSpeakerMode(int mode) override
    {
        speakerModesSet.push_back(mode);
        return Called("SetSpeakerMode",
                      [&]
                      {
                          const int result = AudioKitSystem::SetSpeakerMode(mode);
                          if (result == kAudioKitOK)
                              m_SpeakerMode = mode;
                          return result;
                      });
    }
    int GetSpeakerMode(int* mode) override
    {
        *mode = m_SpeakerMode;
        return kAudioKitOK;
    }
    int Init(int maxChannels) override
    {
        return Called("Init", [&] { return AudioKitSystem::Init(maxChannels); });
    }
    int SetStreamBufferSize(unsigned size, AudioKitTimeUnit unit) override
    {
        streamBufferSize = size;
        streamBufferUnit = unit;
        return Called("SetStreamBufferSize", [&] { return AudioKitSystem::SetStreamBufferSize(size, unit); });
    }
    int SetCallback(AudioKitSystemCallback callback) override
    {
        return Called("SetCallback", [&] { return AudioKitSystem::SetCallback(callback); });
    }
    // Answers success without opening a device unless a test scripts another result.
    int SetDriver(int driver) override
    {
        driversSet.push_back(driver);
        return Called("SetDriver");
    }
    int Set3DRolloffCallback(AudioKitRolloffCallback callback) override
    {
        return Called("Set3DRolloffCallback", [&] { return AudioKitSystem::Set3DRolloffCallback(callback); });
    }
    int GetMasterChannelGroup(AudioKitChannelGroup** group) override
    {
        *group = nullptr;
        return Called("GetMasterChannelGroup", [&] { return AudioKitSystem::GetMasterChannelGroup(group); });
    }
    int CreateChannelGroup(const char* name, AudioKitChannelGroup** group) override
    {
        *group = nullptr;
        return Called("CreateChannelGroup", [&] { return AudioKitSystem::CreateChannelGroup(name, group); });
    }
    int Set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale) override
    {
        ++settingsApplied;
        return AudioKitSystem::Set3DSettings(dopplerScale, distanceFactor, rolloffScale);
    }
    int CreateSound(const void* name, unsigned mode, const AudioKitSoundInfo& info,
                    AudioKitSound** sound) override
    {
        *sound = nullptr;
        soundThreads.push_back(std::this_thread::get_id());
        return Called("CreateSound", [&] { return AudioKitSystem::CreateSound(name, mode, info, sound); });
    }

private:
    template <class Run = int (*)()>
    int Called(
        const std::string& name, Run run = [] { return int(kAudioKitOK); })
    {
        calls.push_back(name);
        const auto failure = failures.find(name);
        return failure != failures.end() ? failure->second : run();
    }

    int m_SpeakerMode = 2;
};
