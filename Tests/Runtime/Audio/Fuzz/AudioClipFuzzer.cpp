// libFuzzer target over an AudioClip made of any bytes as each kind of sound
// data it may hold, stored or streamed, then played on its own channel
// through the kit's loopback output: looped or not, at a rate the input
// picks, moved and played backwards. Nothing may read outside its buffers,
// crash, hang or grow without bound, and the clip's frequency is never
// negative.
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/Kit/AudioKit.h"
#include "Tests/Runtime/Audio/Fuzz/AudioFuzzerSupport.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
AudioManager& Manager()
{
    static AudioManager& manager = []() -> AudioManager&
    {
        auto system = std::make_unique<AudioKitSystem>();
        system->SetOutputLoopback(48000);
        return StartAudioManager(std::move(system));
    }();
    return manager;
}

void Render(AudioKitSystem& system, unsigned frames)
{
    std::vector<float> stereo(std::size_t(frames) * 2);
    system.RenderLoopback(stereo.data(), frames);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    AudioManager& manager = Manager();
    AudioKitSystem& system = *manager.GetKitSystem();
    // The first byte picks the type (the last one is left to the data's
    // content), the second the flags, the third the rate and the fourth
    // where the channel moves to.
    constexpr int kTypes[] = {kAudioKitTypeUnknown, kAudioKitTypeOggVorbis, kAudioKitTypeWav,
                              kAudioKitTypeRaw, 13};
    const int type = kTypes[data[0] % 5];
    const int format = (data[1] & 1) != 0 ? kAudioKitFormatPCM8 : kAudioKitFormatPCM16;
    const bool stream = (data[1] & 2) != 0;
    const bool threeD = (data[1] & 4) != 0;
    const bool loop = (data[1] & 8) != 0;
    const float pitch = float(int(data[2]) - 128) / 32.0f;
    const unsigned moveTo = unsigned(data[3]) * 50u;

    AudioClip* clip = NewObject<AudioClip>();
    clip->SetAudioData(data + 4, unsigned(size - 4), threeD, false, stream, false, type, format);
    if (clip->GetFrequency() < 0)
        __builtin_trap();
    clip->GetLength();
    clip->GetSampleCount();
    if (AudioKitChannel* channel = clip->CreateChannel())
    {
        const float frequency = float(clip->GetFrequency()) * pitch;
        channel->SetLoop(loop);
        channel->SetFrequency(frequency);
        channel->SetPaused(false);
        Render(system, 4096);
        channel->SetPosition(moveTo, kAudioKitTimeMilliseconds);
        Render(system, 4096);
        channel->SetFrequency(-frequency);
        Render(system, 4096);
        channel->Stop();
        Render(system, 512);
    }
    DestroyObjectLocked(clip);
    return 0;
}
