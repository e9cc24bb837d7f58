// libFuzzer target over an AudioClip made of any bytes as each kind of sound
// data it may hold, stored or streamed, then played on its own channel
// through the kit's loopback output: looped or not, at a rate the input
// picks, moved and played backwards. Nothing may read outside its buffers,
// crash, hang or grow without bound, and the clip's frequency is never
// negative.
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/BaseClassesRegistration.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ObjectModelStartUp.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Graphics/GraphicsRegistration.h"
#include "Runtime/Utilities/MainThread.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Reports are expected by the thousand here; they are counted, not printed.
static std::size_t g_Reports = 0;

void ReportLogMessage(const char*, int, const char*, int, int, int, int)
{
    g_Reports++;
}

void ReportLogMessageString(const std::string&, int, const char*, int, int, int, int)
{
    g_Reports++;
}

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

AudioManager& Manager()
{
    static AudioManager* const manager = []
    {
        RecordMainThread();
        InitializeObjectModel(&RegisterClasses);
        AudioManager* made = NewObject<AudioManager>();
        auto system = std::make_unique<AudioKitSystem>();
        system->SetOutputLoopback(48000);
        made->AdoptKitSystem(std::move(system));
        made->OnAfterLoad(0);
        SetManagerInSlot(kAudioManagerSlot, made);
        return made;
    }();
    return *manager;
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
