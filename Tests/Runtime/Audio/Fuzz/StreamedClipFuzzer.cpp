// libFuzzer target over a streamed AudioClip of any bytes, played by an
// AudioSource through the player's own output: the kit's output thread mixes
// and pumps the stream on its own, while the main thread moves the source's
// time, loops it and stops it as the input asks. Nothing may crash, read
// outside its buffers or stall the output thread.
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Tests/Runtime/Audio/Fuzz/AudioFuzzerSupport.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"

#include <ogg/ogg.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
// The manager opens the output as the player's does (OpenAL Soft's null
// device under the test environment), so its own thread mixes.
AudioManager& Manager()
{
    static AudioManager& manager = []() -> AudioManager&
    {
        AudioManager& started = StartAudioManager(nullptr);
        if (started.GetKitSystem() == nullptr)
            __builtin_trap();
        // The output device closes before OpenAL Soft's own clean-up at exit.
        std::atexit([] { Manager().CloseAudio(); });
        return started;
    }();
    return manager;
}

// Until the output thread has mixed the given number of blocks more; one
// that makes no progress for a minute, however loaded the machine, is
// stalled.
void WaitForMixedBlocks(AudioKitSystem& system, unsigned blocks)
{
    std::uint64_t last = 0;
    if (system.GetDSPClock(&last) != kAudioKitOK)
        return;
    const std::uint64_t target = last + std::uint64_t(blocks) * AudioKitSystem::kBlockFrames;
    constexpr auto kStalled = std::chrono::seconds(60);
    auto lastProgress = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - lastProgress < kStalled)
    {
        std::uint64_t now = 0;
        if (system.GetDSPClock(&now) != kAudioKitOK || now >= target)
            return;
        if (now != last)
        {
            last = now;
            lastProgress = std::chrono::steady_clock::now();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    __builtin_trap();
}

// Sets the checksum of every whole Ogg page again, so that damage inside a
// page reaches the decoders instead of the page check.
void SetOggPageChecksums(std::vector<std::uint8_t>& bytes)
{
    constexpr std::size_t kHeader = 27;
    for (std::size_t at = 0; at + kHeader <= bytes.size(); ++at)
    {
        if (std::memcmp(bytes.data() + at, "OggS", 4) != 0)
            continue;
        const std::size_t segments = bytes[at + 26];
        if (at + kHeader + segments > bytes.size())
            return;
        std::size_t body = 0;
        for (std::size_t i = 0; i < segments; ++i)
            body += bytes[at + kHeader + i];
        const std::size_t headerLength = kHeader + segments;
        if (at + headerLength + body > bytes.size())
            return;
        ogg_page page{bytes.data() + at, long(headerLength), bytes.data() + at + headerLength, long(body)};
        ogg_page_checksum_set(&page);
        at += headerLength + body - 1;
    }
}

float SecondsOf(std::uint8_t byte)
{
    return float(byte) / 50.0f;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    AudioManager& manager = Manager();
    AudioKitSystem& system = *manager.GetKitSystem();
    // The first byte picks the type (the last one is left to the data's
    // content), the second the flags, the third the pitch and the fourth
    // the times the source moves to. Flag 16 keeps the Ogg page checksums
    // as they are.
    constexpr int kTypes[] = {kAudioKitTypeUnknown, kAudioKitTypeOggVorbis, kAudioKitTypeWav, 13};
    const int type = kTypes[data[0] % 4];
    const bool threeD = (data[1] & 4) != 0;
    const bool loop = (data[1] & 8) != 0;
    const float pitch = float(int(data[2]) - 128) / 32.0f;

    std::vector<std::uint8_t> bytes(data + 4, data + size);
    if ((data[1] & 16) == 0)
        SetOggPageChecksums(bytes);

    AudioClip* clip = NewObject<AudioClip>();
    clip->SetAudioData(bytes.data(), unsigned(bytes.size()), threeD, false, true, false, type,
                       kAudioKitFormatPCM16);
    GameObject* player = CreateGameObjectWithComponents("Player", {"Transform", "AudioSource"});
    AudioSource& source = *player->QueryComponent<AudioSource>();
    source.SetClip(clip);
    source.SetLoop(loop);
    source.SetPitch(pitch);
    source.Play(0);
    WaitForMixedBlocks(system, 3);
    source.SetTime(SecondsOf(data[3]));
    manager.Update();
    WaitForMixedBlocks(system, 2);
    source.SetTime(SecondsOf(std::uint8_t(data[3] * 7)));
    source.SetLoop(!loop);
    manager.Update();
    WaitForMixedBlocks(system, 2);
    source.Stop();
    DestroyObjectLocked(player);
    DestroyObjectLocked(clip);
    WaitForMixedBlocks(system, 1);
    return 0;
}
