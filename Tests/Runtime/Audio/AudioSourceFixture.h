/*
 * Lets a test step the audio mixer by an exact number of frames and read back what it mixed. The
 * suite registers its classes once; each test then gets a fresh manager with a loopback kit and
 * one clip of constant level, so an expected sample is that level times the gains in force.
 * MakeSource gives out sources that already hold the clip, and Render moves the mix on and splits
 * it into its two sides. Teardown goes from users to used: game objects, then the clip, then the
 * manager.
 */
#pragma once
// Sources on an audio manager whose kit renders into a loopback output on
// demand, with wave clips made from sample functions.

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Graphics/GraphicsRegistration.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace audiotest
{
constexpr int kRate = 48000;

void PutLittleEndian(std::vector<std::uint8_t>& out, unsigned value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(std::uint8_t(value >> (8 * i)));
}

// A mono 16-bit RIFF WAVE image at the mixer's rate of the values of `at`.
template <class Value> std::vector<std::uint8_t> MakeWave(unsigned frames, Value at)
{
    std::vector<std::uint8_t> out = {'R', 'I', 'F', 'F'};
    // The RIFF size counts what follows this field: 36 more header bytes and two per sample, so 64
    // frames give 164 in an image of 172 bytes.
    PutLittleEndian(out, frames * 2 + 36, 4);
    for (char c : std::string("WAVEfmt "))
        out.push_back(std::uint8_t(c));
    for (const auto& [value32, bytes] : std::vector<std::pair<unsigned, int>>{
             {16, 4}, {1, 2}, {1, 2}, {unsigned(kRate), 4}, {unsigned(kRate) * 2, 4}, {2, 2}, {16, 2}})
        PutLittleEndian(out, value32, bytes);
    for (char c : std::string("data"))
        out.push_back(std::uint8_t(c));
    PutLittleEndian(out, frames * 2, 4);
    // A value of 0.5 is stored as 16384. Values must stay within -1 to 1, because the cast to 16
    // bits wraps a larger one instead of clipping it.
    for (unsigned i = 0; i < frames; ++i)
        PutLittleEndian(out, unsigned(std::int16_t(std::lrint(at(i) * 32767.0f))) & 0xffffu, 2);
    return out;
}

// The object model with the audio classes and the graphics ones they use.
inline void StartAudioObjectModel()
{
    StartObjectModelWith(
        []
        {
            AttachGraphicsClasses();
            AttachAudioClasses();
            RegisterAllClasses();
        });
}

struct Output
{
    std::vector<float> left, right;
};

// Sources on a manager whose kit renders into a loopback output on demand.
class AudioSourceTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { StartAudioObjectModel(); }

    void SetUp() override
    {
        m_Manager = NewObject<AudioManager>();
        auto system = std::make_unique<AudioKitSystem>();
        ASSERT_EQ(system->SetOutputLoopback(kRate), kAudioKitOK);
        m_Manager->AdoptKitSystem(std::move(system));
        m_Manager->OnAfterLoad(0);
        ASSERT_TRUE(SetManagerInSlot(kAudioManagerSlot, m_Manager));
        // One second at level 0.5, so a test can read the gain from whichever frame it likes: at
        // volume 0.25 the mix holds 0.125.
        m_Clip = MakeClip(MakeWave(kRate, [](unsigned) { return 0.5f; }));
    }

    // TearDown destroys m_Clip alone, so a test that makes a further clip has to destroy it.
    AudioClip* MakeClip(const std::vector<std::uint8_t>& wave, bool threeD = false)
    {
        AudioClip* clip = NewObject<AudioClip>();
        EXPECT_TRUE(clip->SetAudioData(wave.data(), unsigned(wave.size()), threeD, false, false, false,
                                       kAudioKitTypeWav, kAudioKitFormatPCM16))
            << m_Manager->GetLastErrorString();
        return clip;
    }

    void TearDown() override
    {
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectLocked(gameObject);
        DestroyObjectLocked(m_Clip);
        DestroyObjectLocked(m_Manager);
    }

    // The component list must name AudioSource, as the lookup below is dereferenced unchecked. The
    // game object owns the source, so the reference holds until TearDown.
    AudioSource& MakeSource(float pan = 0.0f,
                            std::initializer_list<const char*> components = {"Transform", "AudioSource"})
    {
        GameObject* gameObject = CreateGameObjectWithComponents("Speaker", components);
        m_GameObjects.push_back(gameObject);
        AudioSource& source = *gameObject->QueryComponent<AudioSource>();
        source.SetClip(m_Clip);
        source.SetPan(pan);
        return source;
    }

    Output Render(unsigned frames)
    {
        std::vector<float> stereo(std::size_t(frames) * 2);
        EXPECT_EQ(m_Manager->GetKitSystem()->RenderLoopback(stereo.data(), frames), kAudioKitOK);
        Output out;
        for (unsigned i = 0; i < frames; ++i)
        {
            out.left.push_back(stereo[std::size_t(i) * 2]);
            out.right.push_back(stereo[std::size_t(i) * 2 + 1]);
        }
        return out;
    }

    // Mixes past the ramp that a change of gain starts and the fade of a stop.
    void Settle() { Render(AudioKitSystem::kBlockFrames); }

    // Silence gives the buffer's length, so after Render(100) a result of 100 means that no sample
    // rose above the threshold.
    static std::size_t FirstSound(const std::vector<float>& samples)
    {
        for (std::size_t i = 0; i < samples.size(); ++i)
            if (std::fabs(samples[i]) > 1e-4f)
                return i;
        return samples.size();
    }

    AudioManager* m_Manager = nullptr;
    AudioClip* m_Clip = nullptr;
    std::vector<GameObject*> m_GameObjects;
};
} // namespace audiotest
